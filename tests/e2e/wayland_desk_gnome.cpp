// SPDX-License-Identifier: Zlib
// GNOME Shell: mutter's remote desktop input, the shell's Screenshot, and
// its Eval for the windows and the pointer.
#include "desktop_desks.h"
#include "gnomeharness.h"

namespace {

bool StartG(TKelvorSession& S, std::string& Error, bool& Skip) {
    std::string Missing;
    GnomeToolsMissing(Missing);
    if (!StartDesktopDesk(S, Error, Skip, Missing, StartGnome)) return false;
    // libdecor's GTK plugin (Debian 13's choice) would look for the
    // accessibility bus, which the shell's private session lacks, and
    // warn of it on standard error.
    S.Env.push_back("NO_AT_BRIDGE=1");
    return true;
}
void GKey(TKelvorSession& S, unsigned long Keysym, bool Down) {
    GnomePressKey(S.Desktop, static_cast<uint32_t>(Keysym), Down);
}
void GButton(TKelvorSession& S, unsigned int Button, bool Down) { GnomePressButton(S.Desktop, Button, Down); }
// The shell may still move a self-decorated window after it was found
// (GNOME 48 under load places it late): where it is now.
void GWhereNow(TKelvorSession& S) {
    const std::vector<TDesktopWindow> Found = GnomeFindWindows(S.Desktop, "kelvor");
    if (Found.size() != 1) return;
    S.Win.X = Found[0].X;
    S.Win.Y = Found[0].Y;
}
void GMoveTo(TKelvorSession& S, int X, int Y) {
    GWhereNow(S);
    GnomeMovePointer(S.Desktop, S.Win.X + X, S.Win.Y + Y);
}
void GMoveBy(TKelvorSession& S, int DX, int DY) { GnomeMovePointerBy(S.Desktop, DX, DY); }

// Where the window was last found, and since when.
TDesktopWindow LastSeen;
int64_t SeenSince = 0;

bool GFind(TKelvorSession& S, TGeometry& G) {
    const std::vector<TDesktopWindow> Found = GnomeFindWindows(S.Desktop, "kelvor");
    if (Found.size() != 1 || !GnomeFocusWindow(S.Desktop, "kelvor")) return false;
    const TDesktopWindow& W = Found[0];
    // A window that draws its own frame is shown once before the shell
    // places it (GNOME 48 with libdecor's GTK plugin at the top left, for
    // a while under load): it has its place once it stays there. Timed
    // across calls, so the program's output is read meanwhile.
    if (SeenSince == 0 || W.X != LastSeen.X || W.Y != LastSeen.Y || W.Pid != LastSeen.Pid) {
        LastSeen = W;
        SeenSince = NowMs();
        return false;
    }
    if (NowMs() - SeenSince < 300) return false;
    if (!S.Painted && !(S.Painted = PaintedOnDesktop(GnomeReadScreen(S.Desktop, S.Desktop.Width - 1, S.Desktop.Height - 1, 1, 1),
                                                    GnomeReadScreen(S.Desktop, W.X, W.Y, W.Width, W.Height))))
        return false;
    G = {W.X, W.Y, W.Width, W.Height, true};
    return true;
}

TPixels GRead(TKelvorSession& S) {
    GWhereNow(S);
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
