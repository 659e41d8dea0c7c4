// SPDX-License-Identifier: Zlib
// The window's frame drawn by libdecor, for compositors that draw none.
// libdecor is opened by name like the other Wayland libraries; it and its
// plugin call the real libwayland on our connection, and its events arrive
// on the default queue that the event pump already dispatches.
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>

#include <cstdlib>
#include <cstring>

#include "wayland_decor.h"
#include "wayland_platform.h"
#include "wayland_scale.h"

// After our protocol headers, whose include guards its own use.
#include <libdecor.h>

namespace kelvor_shell {

TWaylandFrame WlFrame;

namespace {

#define DECOR_FUNCTIONS(X)                                                                                      \
    X(libdecor_new) X(libdecor_unref) X(libdecor_decorate) X(libdecor_frame_unref) X(libdecor_frame_set_title) \
    X(libdecor_frame_set_app_id) X(libdecor_frame_set_min_content_size) X(libdecor_frame_set_max_content_size) \
    X(libdecor_frame_unset_capabilities) X(libdecor_frame_map) X(libdecor_frame_commit) X(libdecor_state_new)   \
    X(libdecor_state_free)

#define DECOR_SLOT(Name) decltype(&::Name) Name = nullptr;
struct TDecorFunctions {
    DECOR_FUNCTIONS(DECOR_SLOT)
};
#undef DECOR_SLOT
TDecorFunctions Decor;

// A compositor libdecor cannot work with, found as it starts, leaves the
// window bare; once the window is up, it would be left without its
// toplevel.
void FrameError(libdecor*, libdecor_error, const char* Message) {
    if (!WlFrame.Configured) {
        WlFrame.Failed = true;
        return;
    }
    WriteStderrLine(ErrorLine(std::string("the window's frame failed: ") + (Message ? Message : "")));
    std::exit(1);
}

// Whatever the compositor proposes, the content keeps its fixed size.
void FrameConfigure(libdecor_frame* Frame, libdecor_configuration* Configuration, void*) {
    libdecor_state* State = Decor.libdecor_state_new(ScreenWidth, ScreenHeight);
    Decor.libdecor_frame_commit(Frame, State, Configuration);
    Decor.libdecor_state_free(State);
    WlFrame.Configured = true;
}
// The close button, or the compositor's close: as on X11, a close request.
void FrameClose(libdecor_frame*, void*) { Quit = true; }
// The frame's parts are synchronised subsurfaces: they show with our commit.
void FrameCommit(libdecor_frame*, void*) { wl_surface_commit(Wayland.AppSurface); }
void FrameDismissPopup(libdecor_frame*, const char*, void*) {}

// The tables' reserved slots stay empty.
libdecor_interface FrameInterface() {
    libdecor_interface I = {};
    I.error = FrameError;
    return I;
}
libdecor_frame_interface FrameListenerOf() {
    libdecor_frame_interface I = {};
    I.configure = FrameConfigure;
    I.close = FrameClose;
    I.commit = FrameCommit;
    I.dismiss_popup = FrameDismissPopup;
    return I;
}
// libdecor keeps pointers to them for as long as it runs.
libdecor_interface ContextListener = FrameInterface();
libdecor_frame_interface FrameListener = FrameListenerOf();

bool LoadFrameLibrary() {
    void* Library = OpenLibrary("libdecor-0.so.0");
    if (!Library) return false;
#define DECOR_ENTRY(Name)                                                                         \
    Decor.Name = reinterpret_cast<decltype(&::Name)>(LibrarySymbol(Library, #Name));              \
    if (!Decor.Name) return false;
    DECOR_FUNCTIONS(DECOR_ENTRY)
#undef DECOR_ENTRY
    WlFrame.Library = Library;
    return true;
}

// What the plugin draws with: without them libdecor's cairo plugin fails
// (and crashes reporting it), so the window stays bare instead.
struct TFrameNeeds {
    bool Shm = false, Subcompositor = false;
};
void NeedsGlobal(void* Data, wl_registry*, uint32_t, const char* Interface, uint32_t) {
    TFrameNeeds& N = *static_cast<TFrameNeeds*>(Data);
    if (std::strcmp(Interface, "wl_shm") == 0) N.Shm = true;
    if (std::strcmp(Interface, "wl_subcompositor") == 0) N.Subcompositor = true;
}
void NeedsGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener NeedsListener = {NeedsGlobal, NeedsGlobalRemove};

bool CompositorFitsFrame() {
    TFrameNeeds N;
    wl_registry* R = wl_display_get_registry(Wayland.WaylandDisplay);
    wl_registry_add_listener(R, &NeedsListener, &N);
    const bool Answered = Wayland.Lib.wl_display_roundtrip(Wayland.WaylandDisplay) >= 0;
    wl_registry_destroy(R);
    return Answered && N.Shm && N.Subcompositor;
}

// libdecor's own place for its plugins, beside the library.
std::string DefaultPluginDir() {
    char Origin[PATH_MAX] = "";
    if (dlinfo(WlFrame.Library, RTLD_DI_ORIGIN, Origin) != 0) return "";
    return std::string(Origin) + "/libdecor/plugins-1";
}

}  // namespace

bool PluginPresent(const char* EnvDir, const std::string& Default) {
    const std::string Dir = EnvDir ? EnvDir : Default;
    DIR* D = Dir.empty() ? nullptr : opendir(Dir.c_str());
    if (!D) return false;
    bool Found = false;
    while (dirent* E = readdir(D)) {
        const size_t Len = std::strlen(E->d_name);
        if (Len > 3 && std::strcmp(E->d_name + Len - 3, ".so") == 0) Found = true;
    }
    closedir(D);
    return Found;
}

// Without a plugin libdecor would say so on standard error and draw
// nothing: the window is left bare without it, as before.
bool FrameAvailable() {
    if (WlFrame.Context) return true;
    if (WlFrame.Unavailable) return false;
    WlFrame.Unavailable = true;
    if (!WlFrame.Library && !LoadFrameLibrary()) return false;
    if (!PluginPresent(std::getenv("LIBDECOR_PLUGIN_DIR"), DefaultPluginDir())) return false;
    if (!CompositorFitsFrame()) return false;
    WlFrame.Context = Decor.libdecor_new(Wayland.WaylandDisplay, &ContextListener);
    // libdecor judges the compositor's globals once it has heard of them all.
    if (WlFrame.Context && Wayland.Lib.wl_display_roundtrip(Wayland.WaylandDisplay) < 0) WlFrame.Failed = true;
    if (WlFrame.Context && WlFrame.Failed) Decor.libdecor_unref(WlFrame.Context);
    if (!WlFrame.Context || WlFrame.Failed) {
        WlFrame.Context = nullptr;
        return false;
    }
    WlFrame.Unavailable = false;
    return true;
}

bool FrameAppSurface(wl_surface* Surface) {
    WlFrame.Frame = Decor.libdecor_decorate(WlFrame.Context, Surface, &FrameListener, nullptr);
    if (!WlFrame.Frame) return false;
    Decor.libdecor_frame_set_title(WlFrame.Frame, WindowCaption);
    Decor.libdecor_frame_set_app_id(WlFrame.Frame, WindowCaption);
    Decor.libdecor_frame_set_min_content_size(WlFrame.Frame, ScreenWidth, ScreenHeight);
    Decor.libdecor_frame_set_max_content_size(WlFrame.Frame, ScreenWidth, ScreenHeight);
    // A fixed size: no resize handles, no maximise or full screen.
    Decor.libdecor_frame_unset_capabilities(
        WlFrame.Frame, static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN));
    Decor.libdecor_frame_map(WlFrame.Frame);
    // No buffer may be attached before the first configure has been acked.
    while (!WlFrame.Configured && !WlFrame.Failed)
        if (Wayland.Lib.wl_display_dispatch(Wayland.WaylandDisplay) < 0) return false;
    return !WlFrame.Failed;
}

// The toplevel made for server-side decorations goes, and a new surface,
// still without a role, takes libdecor's frame.
bool ReframeAppSurface() {
    zxdg_toplevel_decoration_v1_destroy(Wayland.AppDecoration);
    xdg_toplevel_destroy(Wayland.AppToplevel);
    xdg_surface_destroy(Wayland.AppXdgSurface);
    wl_surface_destroy(Wayland.AppSurface);
    Wayland.AppDecoration = nullptr;
    Wayland.AppToplevel = nullptr;
    Wayland.AppXdgSurface = nullptr;
    Wayland.AppSurface = wl_compositor_create_surface(Wayland.Compositor);
    WatchSurfaceScale(Wayland.AppSurface);
    return FrameAppSurface(Wayland.AppSurface);
}

void ReleaseFrame() {
    if (WlFrame.Frame) Decor.libdecor_frame_unref(WlFrame.Frame);
    if (WlFrame.Context) Decor.libdecor_unref(WlFrame.Context);
    void* Library = WlFrame.Library;
    WlFrame = TWaylandFrame();
    WlFrame.Library = Library;
}

void PointerEntered(wl_surface* Surface) { WlFrame.PointerOnFrame = WlFrame.Frame && Surface != Wayland.AppSurface; }

}  // namespace kelvor_shell
