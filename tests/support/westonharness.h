// SPDX-License-Identifier: Zlib
// weston 10 for tests: its headless back end with the pixman or the GL
// renderer and the desktop shell, pixels through weston-screenshooter.
// The headless back end has no seat, so there is no input.
#pragma once

#include "deskharness.h"

// The programs it needs, or the first one missing.
bool WestonToolsMissing(std::string& Missing);
// Starts weston with an output of D.Width x D.Height, no panel, so that a
// window as large as the output lies at its origin. False with the reason.
bool StartWeston(TDesktop& D, bool Gl, std::string& Error);
// What the output shows in a rectangle; empty on failure.
TPixels WestonReadScreen(const TDesktop& D, int X, int Y, int Width, int Height);
