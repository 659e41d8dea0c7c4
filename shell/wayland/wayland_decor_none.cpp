// SPDX-License-Identifier: Zlib
// A program built without libdecor's header: no frame of its own, the
// window bare where the compositor draws none.
#include "wayland_decor.h"
#include "wayland_platform.h"

namespace kelvor_shell {

TWaylandFrame WlFrame;

bool FrameAvailable() { return false; }
bool FrameAppSurface(wl_surface*) { return false; }
bool ReframeAppSurface() { return false; }
void ReleaseFrame() {
    WlFrame = TWaylandFrame();
}
bool PluginPresent(const char*, const std::string&) { return false; }
void PointerEntered(wl_surface*) { WlFrame.PointerOnFrame = false; }

}  // namespace kelvor_shell
