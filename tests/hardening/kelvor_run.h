// The real kelvor in a private Xvfb, for the hardening tests: its mouse
// lines checked as they come, and the usual ways of waiting and ending it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "xharness.h"

// The program under test, with its gfx/ beside it.
extern const std::string Program;

// Mouse lines (carriage returns) written so far.
size_t LineCount(const std::string& Out);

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

// Until the window exists and Frames mouse lines have been written; false
// when the program ended first or TimeoutMs passed.
bool WaitForFrames(const TXServer& Server, TChild& Child, size_t Frames, int TimeoutMs);

// Until More further lines have been written (or the program ended).
bool WaitFrames(TChild& Child, size_t More, int TimeoutMs);

// Reads the program's output for Ms, so its pipe never fills.
void PumpFor(TChild& Child, int Ms);

// Holds Escape (with the pointer over the window) until the program ends;
// false if it did not within TimeoutMs (it is killed then).
bool EndWithEscape(const TXServer& Server, TChild& Child, int TimeoutMs);

// A fresh directory under the system's temporary one.
std::string MakeTempDir(const std::string& Prefix);

// A private X server and the program under test; whatever a test leaves
// running is ended afterwards.
class KelvorRun : public ::testing::Test {
  protected:
    TXServer Server;
    TChild Child;
    std::string Temp;  // removed afterwards when set

    void StartServer() {
        std::string Error;
        ASSERT_TRUE(StartXServer(Server, Error)) << Error;
    }
    void TearDown() override;
};
