// SPDX-License-Identifier: Zlib
// The other Wayland desktops as desks of the end-to-end tests: weston with
// either renderer, KWin and GNOME Shell. What a desk cannot do is a null
// entry of its TDesk (weston has no input, no close request); a test that
// needs it skips, saying why.
#pragma once

#include <string>

#include "kelvor_session.h"

extern const TDesk WestonPixmanDesk;
extern const TDesk WestonGlDesk;
extern const TDesk KWinDesk;
extern const TDesk GnomeDesk;
// KWin with its output at scale 1.5.
extern const TDesk KWinAtOneAndAHalfDesk;

// Where the compositor's own cursor is, in output pixels; false where the
// desk cannot tell.
bool CompositorCursor(TKelvorSession& S, int& X, int& Y);

// Shared by the desks' files.
bool StartDesktopDesk(TKelvorSession& S, std::string& Error, bool& Skip, const std::string& Missing,
                      bool (*Start)(TDesktop&, std::string&));
void StopDesktopDesk(TKelvorSession& S);
std::string NoDesktopDisplay(const TKelvorSession& S);
void PrepareForDesktop(const TKelvorSession& S, const std::string& Dir);
std::string PlaceForDesktop(TKelvorSession& S, const std::string& Path);
void LoseDesktop(TKelvorSession& S, int Signal);
// The window the compositor shows, once its first picture is there: some
// pixel of it is not the background, which a corner of the output shows.
bool PaintedOnDesktop(const TPixels& Corner, const TPixels& Area);
