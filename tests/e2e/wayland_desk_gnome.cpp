// SPDX-License-Identifier: Zlib
// GNOME Shell: mutter's remote desktop input, the shell's Screenshot, and
// its Eval for the windows and the pointer.
#include "desktop_desks.h"
#include "gnomeharness.h"

namespace {

bool StartG(TKelvorSession& S, std::string& Error, bool& Skip) {
    std::string Missing;
    GnomeToolsMissing(Missing);
    return StartDesktopDesk(S, Error, Skip, Missing, StartGnome);
}
void GKey(TKelvorSession& S, unsigned long Keysym, bool Down) {
    GnomePressKey(S.Desktop, static_cast<uint32_t>(Keysym), Down);
}
void GButton(TKelvorSession& S, unsigned int Button, bool Down) { GnomePressButton(S.Desktop, Button, Down); }
void GMoveTo(TKelvorSession& S, int X, int Y) { GnomeMovePointer(S.Desktop, S.Win.X + X, S.Win.Y + Y); }
void GMoveBy(TKelvorSession& S, int DX, int DY) { GnomeMovePointerBy(S.Desktop, DX, DY); }

bool GFind(TKelvorSession& S, TGeometry& G) {
    const std::vector<TDesktopWindow> Found = GnomeFindWindows(S.Desktop, "kelvor");
    if (Found.size() != 1 || !GnomeFocusWindow(S.Desktop, "kelvor")) return false;
    const TDesktopWindow& W = Found[0];
    // A window that draws its own frame is shown once before the shell
    // places it: it has its place once it stays there.
    SleepMs(100);
    const std::vector<TDesktopWindow> Again = GnomeFindWindows(S.Desktop, "kelvor");
    if (Again.size() != 1 || Again[0].X != W.X || Again[0].Y != W.Y) return false;
    if (!S.Painted && !(S.Painted = PaintedOnDesktop(GnomeReadScreen(S.Desktop, S.Desktop.Width - 1, S.Desktop.Height - 1, 1, 1),
                                                    GnomeReadScreen(S.Desktop, W.X, W.Y, W.Width, W.Height))))
        return false;
    G = {W.X, W.Y, W.Width, W.Height, true};
    return true;
}

TPixels GRead(TKelvorSession& S) {
    TPixels P = GnomeReadScreen(S.Desktop, S.Win.X, S.Win.Y, 640, 480);
    P.X0 = P.Y0 = 0;
    if (P.Data.empty() || P.Width != 640 || P.Height != 480) ADD_FAILURE() << "the shell's Screenshot read nothing";
    return P;
}

bool GClose(TKelvorSession& S) { return GnomeCloseWindow(S.Desktop, "kelvor"); }

}  // namespace

const TDesk GnomeDesk = {"GNOME",  StartG,  StopDesktopDesk, NoDesktopDisplay, PrepareForDesktop, PlaceForDesktop, GKey,
                         GButton,  GMoveTo, GMoveBy,         GFind,            GRead,             GClose,          LoseDesktop,
                         KELVOR_WAYLAND_LOST_LINE};

bool GnomeCursorOf(TKelvorSession& S, int& X, int& Y) { return GnomeCursor(S.Desktop, X, Y); }
