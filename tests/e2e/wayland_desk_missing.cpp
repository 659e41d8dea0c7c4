// SPDX-License-Identifier: Zlib
// The Wayland desk of a build without the Wayland test harness: every test
// on it skips, naming what is missing.
#include "kelvor_session.h"

namespace {

bool Missing(TKelvorSession&, std::string& Error, bool& Skip) {
    Skip = true;
    Error = KELVOR_WAYLAND_SKIP;
    return false;
}
void Nothing(TKelvorSession&) {}

}  // namespace

const TDesk WaylandDesk = {"Wayland", Missing, Nothing, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr,   nullptr, nullptr, nullptr, nullptr, nullptr, ""};
