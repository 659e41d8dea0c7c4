// SPDX-License-Identifier: Zlib
// The other desktops' desks in a build without their harness: every test
// on them skips, naming what is missing.
#include "desktop_desks.h"

namespace {

bool Missing(TKelvorSession&, std::string& Error, bool& Skip) {
    Skip = true;
    Error = KELVOR_WAYLAND_SKIP;
    if (Error.empty()) Error = KELVOR_DESKHARNESS_SKIP;
    return false;
}
void Nothing(TKelvorSession&) {}

}  // namespace

#define KELVOR_MISSING_DESK(Name) \
    {Name, Missing, Nothing, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ""}
const TDesk WestonPixmanDesk = KELVOR_MISSING_DESK("WestonPixman");
const TDesk WestonGlDesk = KELVOR_MISSING_DESK("WestonGl");
const TDesk KWinDesk = KELVOR_MISSING_DESK("KWin");
const TDesk GnomeDesk = KELVOR_MISSING_DESK("GNOME");

bool CompositorCursor(TKelvorSession&, int&, int&) { return false; }
