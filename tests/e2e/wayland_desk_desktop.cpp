// SPDX-License-Identifier: Zlib
// What the desks of weston, KWin and GNOME Shell share: the program run as
// the desktop's user from a copy of itself and its images, DISPLAY unset.
#include <signal.h>

#include <filesystem>
#include <system_error>

#include "desktop_desks.h"

namespace fs = std::filesystem;

// The first reason found wins: the Wayland skip, the harness skip, then a missing tool. Only these
// set Skip. When Start itself fails, the function returns false with Skip untouched, so the caller
// can tell a broken desktop from an absent one.
bool StartDesktopDesk(TKelvorSession& S, std::string& Error, bool& Skip, const std::string& Missing,
                      bool (*Start)(TDesktop&, std::string&)) {
    std::string Why = KELVOR_WAYLAND_SKIP;
    if (Why.empty()) Why = KELVOR_DESKHARNESS_SKIP;
    if (Why.empty() && !Missing.empty()) Why = Missing + " is not installed (scripts/deps.sh test installs it)";
    if (!Why.empty()) {
        Skip = true;
        Error = Why;
        return false;
    }
    if (!Start(S.Desktop, Error)) {
        StopDesktop(S.Desktop);
        return false;
    }
    S.Runner = AsDesktopUser(S.Desktop);
    S.Env = DesktopEnv(S.Desktop);
    // Appended after the assignment above, which replaces whatever S.Env held before.
    for (const std::string& E : SanitizersIn(S.Desktop.Dir, S.Reports)) S.Env.push_back(E);
    return true;
}

void StopDesktopDesk(TKelvorSession& S) {
    BringReportsBack(S.Reports);
    StopDesktop(S.Desktop);
    // What was learned of this desktop's screen must not carry over to the next one started in the
    // same session.
    S.Painted = false;
    S.Unreadable.clear();
}

std::string NoDesktopDisplay(const TKelvorSession&) { return ""; }

void PrepareForDesktop(const TKelvorSession& S, const std::string& Dir) { GiveToDesktopUser(S.Desktop, Dir); }

std::string PlaceForDesktop(TKelvorSession& S, const std::string& Path) {
    const fs::path From(Path), Dir = fs::path(S.Desktop.Dir) / "program";
    std::error_code Ec;
    fs::create_directories(Dir, Ec);
    fs::copy_file(From, Dir / From.filename(), fs::copy_options::overwrite_existing, Ec);
    if (fs::exists(From.parent_path() / "gfx"))
        fs::copy(From.parent_path() / "gfx", Dir / "gfx",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, Ec);
    if (Ec) ADD_FAILURE() << "cannot copy " << Path << " for the desktop's user: " << Ec.message();
    GiveToDesktopUser(S.Desktop, Dir.string());
    return (Dir / From.filename()).string();
}

void LoseDesktop(TKelvorSession& S, int Signal) { kill(S.Desktop.Pid, Signal); }

// Corner's first pixel stands for the background, and one pixel of Area differing in one channel
// is enough: (0, 34, 69) over (0, 34, 68) counts as painted. An empty picture counts as not
// painted, so a finder simply tries again.
bool PaintedOnDesktop(const TPixels& Corner, const TPixels& Area) {
    if (Corner.Data.empty() || Area.Data.empty()) return false;
    const TRGB Bg = Corner.Data[0];
    for (const TRGB& C : Area.Data)
        if (C.R != Bg.R || C.G != Bg.G || C.B != Bg.B) return true;
    return false;
}

bool KWinCursorOf(TKelvorSession& S, int& X, int& Y);
bool GnomeCursorOf(TKelvorSession& S, int& X, int& Y);

// Desks are told apart by address, not by name. Any other desk, KWinAtOneAndAHalfDesk included,
// gets false with X and Y left as they were.
bool CompositorCursor(TKelvorSession& S, int& X, int& Y) {
    if (S.Desk == &KWinDesk) return KWinCursorOf(S, X, Y);
    if (S.Desk == &GnomeDesk) return GnomeCursorOf(S, X, Y);
    return false;
}
