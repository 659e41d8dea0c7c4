// SPDX-License-Identifier: Zlib
// KWin: fake input, its scripts for the windows and the cursor, ScreenShot2
// for the pixels.
#include "desktop_desks.h"
#include "kwinharness.h"

namespace {

// A KWin that cannot show its pixels (KWin 6 compositing with QPainter)
// still gives input, its windows and their close: only the checks of
// pixels skip there, with why.
bool StartKWinDesk(TKelvorSession& S, std::string& Error, bool& Skip, bool (*Start)(TDesktop&, std::string&)) {
    std::string Missing;
    // The result can be ignored because StartDesktopDesk goes by Missing alone, and takes an empty
    // string to mean that nothing is lacking.
    KWinToolsMissing(Missing);
    if (!StartDesktopDesk(S, Error, Skip, Missing, Start)) return false;
    // Asked only once the desktop is up. A non-empty answer makes KFind accept the window without
    // looking at pixels, and makes KRead fail the test.
    S.Unreadable = KWinScreenUnreadable(S.Desktop);
    return true;
}
bool StartK(TKelvorSession& S, std::string& Error, bool& Skip) { return StartKWinDesk(S, Error, Skip, StartKWin); }
// Binds the scale so that the function fits the two-argument Start pointer that StartDesktopDesk
// calls.
bool StartKWinAtOneAndAHalf(TDesktop& D, std::string& Error) { return StartKWinAtScale(D, "1.5", Error); }
bool StartK15(TKelvorSession& S, std::string& Error, bool& Skip) {
    return StartKWinDesk(S, Error, Skip, StartKWinAtOneAndAHalf);
}
void KKey(TKelvorSession& S, unsigned long Keysym, bool Down) {
    KWinPressKey(S.Desktop, static_cast<uint32_t>(Keysym), Down);
}
void KButton(TKelvorSession& S, unsigned int Button, bool Down) { KWinPressButton(S.Desktop, Button, Down); }
// X and Y count from the window's corner: with the window found at (100, 50), a move to (10, 20)
// sends the pointer to (110, 70). S.Win must therefore be current.
void KMoveTo(TKelvorSession& S, int X, int Y) { KWinMovePointer(S.Desktop, S.Win.X + X, S.Win.Y + Y); }
void KMoveBy(TKelvorSession& S, int DX, int DY) { KWinMovePointerBy(S.Desktop, DX, DY); }

bool KFind(TKelvorSession& S, TGeometry& G) {
    const std::vector<TDesktopWindow> Found = KWinFindWindows(S.Desktop, "kelvor");
    if (Found.size() != 1) return false;
    const TDesktopWindow& W = Found[0];
    // The two screenshots are taken only until the window has been seen painted once; S.Painted
    // then spares later calls the cost. The output's bottom-right pixel serves as the background,
    // so the window must not cover it.
    if (!S.Painted && S.Unreadable.empty() && !(S.Painted = PaintedOnDesktop(KWinReadScreen(S.Desktop, S.Desktop.Width - 1, S.Desktop.Height - 1, 1, 1),
                                                    KWinReadScreen(S.Desktop, W.X, W.Y, W.Width, W.Height))))
        return false;
    G = {W.X, W.Y, W.Width, W.Height, true};
    return true;
}

TPixels KRead(TKelvorSession& S) {
    if (!S.Unreadable.empty()) {
        ADD_FAILURE() << "a check of pixels did not skip where they cannot be read: " << S.Unreadable;
        return TPixels();
    }
    TPixels P = KWinReadScreen(S.Desktop, S.Win.X, S.Win.Y, 640, 480);
    // The origin is reset so that the picture is addressed from the window's corner, not from its
    // place on the output.
    P.X0 = P.Y0 = 0;
    if (P.Data.empty()) ADD_FAILURE() << "KWin's ScreenShot2 read nothing";
    return P;
}

bool KClose(TKelvorSession& S) { return KWinCloseWindow(S.Desktop, "kelvor"); }

}  // namespace

const TDesk KWinDesk = {"KWin",  StartK,  StopDesktopDesk, NoDesktopDisplay, PrepareForDesktop, PlaceForDesktop, KKey,
                        KButton, KMoveTo, KMoveBy,         KFind,            KRead,             KClose,          LoseDesktop,
                        KELVOR_WAYLAND_LOST_LINE};

// Differs from KWinDesk only in its name and its start function.
const TDesk KWinAtOneAndAHalfDesk = {"KWinAtOneAndAHalf", StartK15, StopDesktopDesk, NoDesktopDisplay, PrepareForDesktop,
                                     PlaceForDesktop, KKey,     KButton,         KMoveTo,          KMoveBy,
                                     KFind,           KRead,    KClose,          LoseDesktop,      KELVOR_WAYLAND_LOST_LINE};

// Kept outside the unnamed namespace because CompositorCursor, in another source file, links to
// it.
bool KWinCursorOf(TKelvorSession& S, int& X, int& Y) { return KWinCursor(S.Desktop, X, Y); }
