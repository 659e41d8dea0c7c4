// SPDX-License-Identifier: Zlib
// The real kelvor in a private Xvfb, for the hardening tests: its mouse
// lines checked as they come, and ending it; the waiting is kelvor_session's.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "kelvor_session.h"

// The program under test, with its gfx/ beside it.
extern const std::string Program;

// Checks the mouse lines of Out from From on, each up to its carriage
// return; the first starts at the first "Mouse position". Each must be
// exactly "Mouse position X: " X " Y: " Y "\r", each number in decimal,
// right-aligned in a field of at least 3. Leaves From after the last line
// checked and adds the lines to Count, so a caller can check as output
// arrives; on a bad line returns false with it in Bad. Finished: the
// program has ended, so text after the last line is a bad line too.
struct TLineCheck {
    size_t From = std::string::npos;  // npos: the first line is still to be found
    size_t Count = 0;
    std::string Bad;
};
bool CheckMouseLines(const std::string& Out, TLineCheck& Check, bool Finished = false);

// Holds Escape, with the pointer over the window, until the program ends;
// false if it did not within the session's LimitMs (it is killed then).
bool EscapeOverTheWindowEnds(TKelvorSession& S);

// A private X server and the program under test; whatever a test leaves
// running is ended afterwards.
using KelvorRun = KelvorSessionTest;
