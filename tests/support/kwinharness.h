// SPDX-License-Identifier: Zlib
// KWin 5.27 for tests: kwin_wayland's virtual back end run from a plain
// copy of the binary (the installed one carries a file capability that may
// not be executable here), input through org_kde_kwin_fake_input, which it
// gives without asking when KWIN_WAYLAND_NO_PERMISSION_CHECKS is set,
// KWin's own view of its cursor and windows through scripts loaded over
// D-Bus, pixels through its ScreenShot2 D-Bus interface.
#pragma once

#include "deskharness.h"

bool KWinToolsMissing(std::string& Missing);
// Starts KWin with one output of D.Width x D.Height, its own session bus,
// and the fake input device. False with the reason.
bool StartKWin(TDesktop& D, std::string& Error);
// The same with the output at Scale (KWin's --scale, which may be
// fractional); the output is D.Width x D.Height pixels, Scale times fewer
// logical ones.
bool StartKWinAtScale(TDesktop& D, const std::string& Scale, std::string& Error);

// Real input; each returns once KWin has handled it. Keys by keysym,
// buttons by X number, positions in output pixels.
void KWinPressKey(TDesktop& D, uint32_t Keysym, bool Down);
void KWinPressButton(TDesktop& D, unsigned int Button, bool Down);
void KWinMovePointer(TDesktop& D, int X, int Y);
void KWinMovePointerBy(TDesktop& D, int DX, int DY);

// Runs a KWin script (JavaScript) and returns what it printed, one print
// a line; false when it did not run.
bool KWinScript(TDesktop& D, const std::string& Code, std::vector<std::string>& Printed);
// KWin's cursor (workspace.cursorPos).
bool KWinCursor(TDesktop& D, int& X, int& Y);
// The windows whose caption is Title, by their buffers.
std::vector<TDesktopWindow> KWinFindWindows(TDesktop& D, const std::string& Title);
// KWin's close request to the windows titled Title; false if there is none.
bool KWinCloseWindow(TDesktop& D, const std::string& Title);
// What the output shows in a rectangle of logical pixels, without the
// cursor; empty on failure. At Scale 0 the image is of the rectangle's
// size (KWin scales it down from a scaled output); otherwise it is the
// output's own pixels, which must be Scale times as many each way.
TPixels KWinReadScreen(TDesktop& D, int X, int Y, int Width, int Height, double Scale = 0);
// KWin's version ("6.3.6"; "?" if it does not say).
std::string KWinVersion(TDesktop& D);
// Why a running KWin cannot show the tests its screen (empty if it can):
// KWin 6 offers ScreenShot2 only while it composites with OpenGL, and
// without a render node it composites with QPainter.
std::string KWinScreenUnreadable(TDesktop& D);
