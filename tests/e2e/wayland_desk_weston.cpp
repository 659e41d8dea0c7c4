// SPDX-License-Identifier: Zlib
// weston, with its pixman or its GL renderer: an output as large as the
// window, which the desktop shell puts at its origin; no input.
#include "desktop_desks.h"
#include "westonharness.h"

namespace {

bool Pixman(TDesktop& D, std::string& Error) { return StartWeston(D, false, Error); }
bool Gl(TDesktop& D, std::string& Error) { return StartWeston(D, true, Error); }

bool StartWith(TKelvorSession& S, std::string& Error, bool& Skip, bool (*Start)(TDesktop&, std::string&)) {
    std::string Missing;
    WestonToolsMissing(Missing);
    S.Desktop.Width = 640;
    S.Desktop.Height = 480;
    return StartDesktopDesk(S, Error, Skip, Missing, Start);
}
bool StartPixman(TKelvorSession& S, std::string& Error, bool& Skip) { return StartWith(S, Error, Skip, Pixman); }
bool StartGl(TKelvorSession& S, std::string& Error, bool& Skip) { return StartWith(S, Error, Skip, Gl); }

// weston tells nothing of its windows: the window is there once the output
// shows more than the background.
bool WestonFind(TKelvorSession& S, TGeometry& G) {
    const TPixels All = WestonReadScreen(S.Desktop, 0, 0, 640, 480);
    // The background colour of the shell's configuration.
    TPixels Bg;
    Bg.Width = Bg.Height = 1;
    Bg.Data = {{0x00, 0x22, 0x44}};
    if (!PaintedOnDesktop(Bg, All)) return false;
    G = {0, 0, 640, 480, true};
    return true;
}

TPixels WestonRead(TKelvorSession& S) {
    TPixels P = WestonReadScreen(S.Desktop, 0, 0, 640, 480);
    if (P.Data.empty()) ADD_FAILURE() << "weston-screenshooter read nothing";
    return P;
}

}  // namespace

const TDesk WestonPixmanDesk = {"WestonPixman", StartPixman, StopDesktopDesk, NoDesktopDisplay, PrepareForDesktop,
                                PlaceForDesktop, nullptr,     nullptr,         nullptr,          nullptr,
                                WestonFind,      WestonRead,  nullptr,         LoseDesktop,      KELVOR_WAYLAND_LOST_LINE};
const TDesk WestonGlDesk = {"WestonGl",      StartGl,    StopDesktopDesk, NoDesktopDisplay, PrepareForDesktop,
                            PlaceForDesktop, nullptr,    nullptr,         nullptr,          nullptr,
                            WestonFind,      WestonRead, nullptr,         LoseDesktop,      KELVOR_WAYLAND_LOST_LINE};
