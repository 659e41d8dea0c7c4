// SPDX-License-Identifier: Zlib
// GNOME Shell (43 to 48) for tests: mutter's headless back end with one virtual
// monitor, a private session bus and a second one standing in for the
// system bus. Input through mutter's RemoteDesktop D-Bus API, pixels
// through the shell's Screenshot API (which answers a caller owning
// org.gnome.Screenshot), the monitor's scale through DisplayConfig. The
// shell's own view of its pointer and windows comes from its Eval, which
// a small extension of the harness's (enabled through a key file of
// settings) opens by putting the shell in its unsafe mode for tests.
#pragma once

#include "deskharness.h"

bool GnomeToolsMissing(std::string& Missing);
// Starts the shell on a monitor of D.Width x D.Height, out of the overview
// it starts in, with a remote desktop session for input. False with the
// reason.
bool StartGnome(TDesktop& D, std::string& Error);

// Real input. Keys by keysym, buttons by X number, positions in monitor
// pixels. Each returns once the shell
// has taken it, which is not yet once a client has it.
void GnomePressKey(TDesktop& D, uint32_t Keysym, bool Down);
// A key by its evdev code, whatever the keymap makes of it.
void GnomePressKeyCode(TDesktop& D, uint32_t Code, bool Down);
// A new keymap of one xkb layout ("fr"), which the shell sends its clients.
bool GnomeSetLayout(TDesktop& D, const std::string& Layout);
void GnomePressButton(TDesktop& D, unsigned int Button, bool Down);
void GnomeMovePointer(TDesktop& D, int X, int Y);
void GnomeMovePointerBy(TDesktop& D, int DX, int DY);

// Runs JavaScript in the shell; its value as JSON in Result.
bool GnomeEval(TDesktop& D, const std::string& Code, std::string& Result);
// The shell's pointer.
bool GnomeCursor(TDesktop& D, int& X, int& Y);
// The windows titled Title: their buffers (content and any frame the
// client draws) in X, Y, Width, Height.
std::vector<TDesktopWindow> GnomeFindWindows(TDesktop& D, const std::string& Title);
// Their frames as the shell sees them (the window geometry, a frame the
// client draws included, its shadow not).
std::vector<TDesktopWindow> GnomeWindowFrames(TDesktop& D, const std::string& Title);
// Gives the window titled Title the keyboard, as a click would where the
// shell kept it from a new window; true once it has it.
bool GnomeFocusWindow(TDesktop& D, const std::string& Title);
// Has the shell ping the window titled Title; a second later (the
// timeout the harness sets) GnomeWindowAlive tells whether it answered: 1
// if so, 0 if the shell marked it not responding, -1 on failure.
bool GnomePingWindow(TDesktop& D, const std::string& Title);
int GnomeWindowAlive(TDesktop& D, const std::string& Title);
// The shell's close request to the windows titled Title.
bool GnomeCloseWindow(TDesktop& D, const std::string& Title);
// What the monitor shows in a rectangle of its pixels, without the cursor
// (at a scale of 2, edges and sides even); empty on failure.
TPixels GnomeReadScreen(TDesktop& D, int X, int Y, int Width, int Height);
// Puts the monitor at Scale (1 or 2; 2 needs a monitor of 2048 x 1536 or
// so), through DisplayConfig.ApplyMonitorsConfig. False with the reason.
bool GnomeSetScale(TDesktop& D, int Scale, std::string& Error);
