// SPDX-License-Identifier: Zlib
// The window's frame where the compositor draws none (no xdg-decoration,
// or one that answers client-side): libdecor, opened by name when needed,
// decorates the surface; without libdecor or a plugin of it the window
// stays bare, as on a compositor that draws no frame.
#pragma once

#include <cstdint>
#include <string>

struct wl_surface;
struct libdecor;
struct libdecor_frame;

namespace kelvor_shell {

struct TWaylandFrame {
    void* Library = nullptr;  // libdecor, once opened; kept for the process
    bool Unavailable = false;  // tried, and libdecor or its plugin is missing
    bool Failed = false;       // libdecor found the compositor unfit
    libdecor* Context = nullptr;
    libdecor_frame* Frame = nullptr;
    bool Configured = false;
    // The xdg-decoration answer to our request for server-side decorations.
    uint32_t AnsweredMode = 0;
    // The pointer is over the frame's surfaces, not the content.
    bool PointerOnFrame = false;
};
extern TWaylandFrame WlFrame;

// Whether libdecor and a plugin are there, and a libdecor context could be
// made on the connection; tried once.
bool FrameAvailable();
// Decorates Surface (which has no role yet) with the title, a fixed content
// size of ScreenWidth x ScreenHeight and the close request, maps it and
// waits for the first configure; false when the connection failed.
bool FrameAppSurface(wl_surface* Surface);
// After a client-side answer to our request for server-side decorations:
// the toplevel made for them goes, and a new surface takes the frame.
bool ReframeAppSurface();
// The frame and the context, whichever exist; the library stays loaded.
void ReleaseFrame();

// Whether a plugin file lies in the directory libdecor takes its plugins
// from: LIBDECOR_PLUGIN_DIR, else Default.
bool PluginPresent(const char* EnvDir, const std::string& Default);

// Pointer focus: entering Surface, which is the content or a frame part.
void PointerEntered(wl_surface* Surface);

}  // namespace kelvor_shell
