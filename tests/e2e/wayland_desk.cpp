// SPDX-License-Identifier: Zlib
// The Wayland desk: headless sway, with the program run as sway's user
// from a copy of itself and its images that user can read, DISPLAY unset
// so that nothing can reach an X server by mistake.
#include <signal.h>

#include <filesystem>
#include <system_error>

#include "kelvor_session.h"
#include "wlharness.h"

namespace fs = std::filesystem;

namespace {

bool StartWl(TKelvorSession& S, std::string& Error, bool& Skip) {
    std::string Missing = KELVOR_WAYLAND_SKIP;
    if (!Missing.empty()) {
        Skip = true;
        Error = Missing;
        return false;
    }
    if (WaylandToolsMissing(Missing)) {
        Skip = true;
        Error = Missing + " is not installed (scripts/deps.sh test installs it)";
        return false;
    }
    if (!StartWayland(S.Wl, Error, S.Floating)) return false;
    S.Runner = AsDesktopUser(S.Wl);
    S.Env = DesktopEnv(S.Wl);
    // sway's user may not reach the sanitizers' files where the options
    // name them (a build tree in a home of mode 700).
    for (const std::string& E : SanitizersIn(S.Wl.Dir, S.Reports)) S.Env.push_back(E);
    return true;
}

void StopWl(TKelvorSession& S) {
    BringReportsBack(S.Reports);
    StopWayland(S.Wl);
    S.Painted = false;
}
std::string NoDisplay(const TKelvorSession&) { return ""; }
void PrepareWl(const TKelvorSession& S, const std::string& Dir) { GiveToDesktopUser(S.Wl, Dir); }

// A copy in sway's scratch directory, which goes with it: a build tree may
// be closed to sway's user.
std::string PlaceWl(TKelvorSession& S, const std::string& Path) {
    const fs::path From(Path), Dir = fs::path(S.Wl.Dir) / "program";
    std::error_code Ec;
    fs::create_directories(Dir, Ec);
    fs::copy_file(From, Dir / From.filename(), Ec);
    if (fs::exists(From.parent_path() / "gfx"))
        fs::copy(From.parent_path() / "gfx", Dir / "gfx", fs::copy_options::recursive, Ec);
    if (Ec) ADD_FAILURE() << "cannot copy " << Path << " for sway's user: " << Ec.message();
    GiveToDesktopUser(S.Wl, Dir.string());
    return (Dir / From.filename()).string();
}
void WlKey(TKelvorSession& S, unsigned long Keysym, bool Down) {
    WlPressKey(S.Wl, static_cast<uint32_t>(Keysym), Down);
}
void WlButton(TKelvorSession& S, unsigned int Button, bool Down) { WlPressButton(S.Wl, Button, Down); }
void WlMoveTo(TKelvorSession& S, int X, int Y) { WlMovePointer(S.Wl, S.Win.X + X, S.Win.Y + Y); }
void WlMoveBy(TKelvorSession& S, int DX, int DY) { WlMovePointerBy(S.Wl, DX, DY); }

// sway's tree shows a new window before its first picture reaches the
// output; until then the window's place shows the background, as does the
// output's top-right corner, where no test puts the pointer.
bool Painted(const TKelvorSession& S, const TWlWindow& W) {
    const TPixels Corner = WlReadScreen(S.Wl, S.Wl.Width - 1, 0, 1, 1);
    const TPixels Area = WlReadScreen(S.Wl, W.X, W.Y, W.Width, W.Height);
    if (Corner.Data.empty() || Area.Data.empty()) return false;
    const TRGB Bg = Corner.Data[0];
    for (const TRGB& C : Area.Data)
        if (C.R != Bg.R || C.G != Bg.G || C.B != Bg.B) return true;
    return false;
}

bool WlFind(TKelvorSession& S, TGeometry& G) {
    const std::vector<TWlWindow> Found = WlFindWindows(S.Wl, "kelvor");
    if (Found.size() != 1 || !Found[0].Visible) return false;
    // A window of another shell would have come through X.
    EXPECT_EQ(Found[0].Shell, "xdg_shell");
    if (!S.Painted && !(S.Painted = Painted(S, Found[0]))) return false;
    G = {Found[0].X, Found[0].Y, Found[0].Width, Found[0].Height, true};
    return true;
}

TPixels WlRead(TKelvorSession& S) {
    // grim shows the compositor's cursor, drawn in software here: it waits
    // in the output's far corner, outside the window, while the picture is
    // taken.
    WlMovePointer(S.Wl, S.Wl.Width - 1, S.Wl.Height - 1);
    TPixels P = WlReadScreen(S.Wl, S.Win.X, S.Win.Y, 640, 480);
    P.X0 = 0;
    P.Y0 = 0;
    if (P.Data.empty()) ADD_FAILURE() << "grim read nothing";
    return P;
}

bool WlClose(TKelvorSession& S) {
    const std::vector<TWlWindow> Found = WlFindWindows(S.Wl, "kelvor");
    return Found.size() == 1 && WlCommand(S.Wl, "[con_id=" + std::to_string(Found[0].Id) + "] kill");
}

void WlLose(TKelvorSession& S, int Signal) { kill(S.Wl.Pid, Signal); }

}  // namespace

const TDesk WaylandDesk = {"Wayland", StartWl, StopWl, NoDisplay, PrepareWl, PlaceWl, WlKey,   WlButton,
                           WlMoveTo,  WlMoveBy, WlFind, WlRead,   WlClose,   WlLose,  KELVOR_WAYLAND_LOST_LINE};
