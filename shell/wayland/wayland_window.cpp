// SPDX-License-Identifier: Zlib
// The window side of the Wayland window system: connection, globals, an
// xdg toplevel of fixed size, and an EGL context on it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "wayland_decor.h"
#include "wayland_platform.h"
#include "wayland_scale.h"

namespace kelvor_shell {
namespace {

// Words for the connection error, which tell a variable that is not set from one that names a
// display.
std::string DisplayName() {
    const char* Name = std::getenv("WAYLAND_DISPLAY");
    return Name ? "WAYLAND_DISPLAY=\"" + std::string(Name) + "\"" : std::string("WAYLAND_DISPLAY is not set");
}

// Binds a global at the lower of the version offered and the one our
// listeners are written for, never at the interface table's: that follows
// the libwayland the program was built with, whose newer events our
// listeners would not have.
template <typename T>
T* BindGlobal(wl_registry* R, uint32_t Name, const wl_interface& Interface, uint32_t Offered, uint32_t Ours) {
    return static_cast<T*>(wl_registry_bind(R, Name, &Interface, std::min(Offered, Ours)));
}

// The compositor has no events; of its surfaces' we listen to enter and
// leave (version 1, wayland_scale.cpp), and version 4 gives EGL
// damage_buffer and the buffer scale (3).
const uint32_t CompositorVersion = 4;

void Ping(void*, xdg_wm_base* Base, uint32_t Serial) { xdg_wm_base_pong(Base, Serial); }
const xdg_wm_base_listener WmBaseListener = {Ping};
// Of version 5: the toplevel listener has its bounds and capabilities.
const uint32_t WmBaseVersion = 5;
// No events; their toplevel decorations' one listener of version 1.
const uint32_t DecorationManagerVersion = 1;
// No events; the locked pointer's listener is of version 1.
const uint32_t PointerConstraintsVersion = 1;

void Global(void*, wl_registry* R, uint32_t Name, const char* Interface, uint32_t Version) {
    if (std::strcmp(Interface, wl_compositor_interface.name) == 0 && !Wayland.Compositor) {
        Wayland.Compositor = BindGlobal<wl_compositor>(R, Name, wl_compositor_interface, Version, CompositorVersion);
    } else if (std::strcmp(Interface, xdg_wm_base_interface.name) == 0 && !Wayland.WmBase) {
        // Listened to at once: a ping left unanswered marks the client hung.
        Wayland.WmBase = BindGlobal<xdg_wm_base>(R, Name, xdg_wm_base_interface, Version, WmBaseVersion);
        xdg_wm_base_add_listener(Wayland.WmBase, &WmBaseListener, nullptr);
    } else if (std::strcmp(Interface, wl_seat_interface.name) == 0 && !Wayland.Seat) {
        BindSeat(R, Name, Version);
    } else if (std::strcmp(Interface, zxdg_decoration_manager_v1_interface.name) == 0 && !Wayland.DecorationManager) {
        Wayland.DecorationManager = BindGlobal<zxdg_decoration_manager_v1>(
            R, Name, zxdg_decoration_manager_v1_interface, Version, DecorationManagerVersion);
    } else if (std::strcmp(Interface, zwp_pointer_constraints_v1_interface.name) == 0 && !Wayland.PointerConstraints) {
        Wayland.PointerConstraints = BindGlobal<zwp_pointer_constraints_v1>(
            R, Name, zwp_pointer_constraints_v1_interface, Version, PointerConstraintsVersion);
    } else if (std::strcmp(Interface, wl_output_interface.name) == 0) {
        BindOutput(R, Name, Version);
    } else {
        BindScaleGlobal(R, Name, Interface, Version);
    }
}
void GlobalRemove(void*, wl_registry*, uint32_t Name) { ForgetOutput(Name); }

// The size is ours whatever the compositor proposes: the window is fixed.
void SurfaceConfigure(void*, xdg_surface* Surface, uint32_t Serial) {
    xdg_surface_ack_configure(Surface, Serial);
    Wayland.Configured = true;
}
const xdg_surface_listener XdgSurfaceListener = {SurfaceConfigure};

void ToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
// Only raises the flag; the window and its context stay usable until WaylandDestroyAppWindow.
void ToplevelClose(void*, xdg_toplevel*) { Quit = true; }
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

void DecorationConfigure(void*, zxdg_toplevel_decoration_v1*, uint32_t Mode) { WlFrame.AnsweredMode = Mode; }
const zxdg_toplevel_decoration_v1_listener DecorationListener = {DecorationConfigure};

std::string EglError(const char* What) {
    char Code[16];
    std::snprintf(Code, sizeof Code, "0x%04X", static_cast<unsigned>(Wayland.Lib.eglGetError()));
    return std::string(What) + " (EGL error " + Code + ")";
}

// The context, its surface and the EGL window, whichever exist.
void ReleaseEglWindow() {
    if (Wayland.EglDisplay != EGL_NO_DISPLAY) {
        Wayland.Lib.eglMakeCurrent(Wayland.EglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (Wayland.EglSurface != EGL_NO_SURFACE) Wayland.Lib.eglDestroySurface(Wayland.EglDisplay, Wayland.EglSurface);
        if (Wayland.EglContext != EGL_NO_CONTEXT) Wayland.Lib.eglDestroyContext(Wayland.EglDisplay, Wayland.EglContext);
    }
    if (Wayland.EglWindow) Wayland.Lib.wl_egl_window_destroy(Wayland.EglWindow);
    Wayland.EglContext = EGL_NO_CONTEXT;
    Wayland.EglSurface = EGL_NO_SURFACE;
    Wayland.EglWindow = nullptr;
}

// A start that failed after connecting leaves nothing behind, so that the
// X11 window system can be tried in a clean process.
bool Fail(const std::string& Reason) {
    ReleaseEglWindow();
    if (Wayland.EglDisplay != EGL_NO_DISPLAY) Wayland.Lib.eglTerminate(Wayland.EglDisplay);
    ReleaseSeat();
    ReleaseFrame();
    ReleaseOutputs();
    if (Wayland.WaylandDisplay) Wayland.Lib.wl_display_disconnect(Wayland.WaylandDisplay);
    Wayland = TWayland();
    return GiveUp(Reason);
}

// Sizes are minimums to eglChooseConfig, which lists deeper configs first:
// the first opaque one is often 10 bits a channel, whose XRGB2101010
// buffers a compositor must convert every frame (and some show empty).
// Exactly 8 bits of red, green and blue and none of alpha make XRGB8888;
// with alpha, the clear colour's alpha of 0 would show through the window.
bool ChooseConfig(EGLConfig& Config) {
    const EGLint Attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                                 EGL_BLUE_SIZE,    8,              EGL_ALPHA_SIZE,      0,
                                 EGL_DEPTH_SIZE,   24,             EGL_NONE};
    EGLConfig Configs[64];
    EGLint Count = 0;
    if (!Wayland.Lib.eglChooseConfig(Wayland.EglDisplay, Attributes, Configs, 64, &Count)) return false;
    for (EGLint I = 0; I < Count; ++I) {
        EGLint Red = -1, Green = -1, Blue = -1, Alpha = -1;
        Wayland.Lib.eglGetConfigAttrib(Wayland.EglDisplay, Configs[I], EGL_RED_SIZE, &Red);
        Wayland.Lib.eglGetConfigAttrib(Wayland.EglDisplay, Configs[I], EGL_GREEN_SIZE, &Green);
        Wayland.Lib.eglGetConfigAttrib(Wayland.EglDisplay, Configs[I], EGL_BLUE_SIZE, &Blue);
        Wayland.Lib.eglGetConfigAttrib(Wayland.EglDisplay, Configs[I], EGL_ALPHA_SIZE, &Alpha);
        if (Red == 8 && Green == 8 && Blue == 8 && Alpha == 0) {
            Config = Configs[I];
            return true;
        }
    }
    return false;
}

bool WaylandNamed() { return std::getenv("WAYLAND_DISPLAY") || std::getenv("WAYLAND_SOCKET"); }

// The default socket, which a connection without WAYLAND_DISPLAY uses.
bool WaylandDefault() {
    const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat St;
    return Runtime && stat((std::string(Runtime) + "/wayland-0").c_str(), &St) == 0;
}

bool WaylandCreateAppWindowSteps() {
    std::string Reason;
    if (!LoadWaylandLibraries(Reason)) return GiveUp(Reason);

    Wayland.WaylandDisplay = Wayland.Lib.wl_display_connect(nullptr);
    if (!Wayland.WaylandDisplay)
        return GiveUp("no Wayland display could be connected (" + DisplayName() + ": " + std::strerror(errno) + ")");
    Wayland.Registry = wl_display_get_registry(Wayland.WaylandDisplay);
    wl_registry_add_listener(Wayland.Registry, &RegistryListener, nullptr);
    if (Wayland.Lib.wl_display_roundtrip(Wayland.WaylandDisplay) < 0)
        return Fail("the Wayland display closed the connection at once");
    if (!Wayland.Compositor) return Fail("the Wayland display offers no wl_compositor");
    if (!Wayland.WmBase) return Fail("the Wayland display offers no xdg_wm_base");

    Wayland.AppSurface = wl_compositor_create_surface(Wayland.Compositor);
    WatchSurfaceScale(Wayland.AppSurface);
    // Server-side decorations where offered; a frame of libdecor's where not.
    if (!Wayland.DecorationManager && FrameAvailable()) {
        if (!FrameAppSurface(Wayland.AppSurface)) return Fail("the Wayland display never configured the window");
    } else {
        Wayland.AppXdgSurface = xdg_wm_base_get_xdg_surface(Wayland.WmBase, Wayland.AppSurface);
        xdg_surface_add_listener(Wayland.AppXdgSurface, &XdgSurfaceListener, nullptr);
        Wayland.AppToplevel = xdg_surface_get_toplevel(Wayland.AppXdgSurface);
        xdg_toplevel_add_listener(Wayland.AppToplevel, &ToplevelListener, nullptr);
        xdg_toplevel_set_title(Wayland.AppToplevel, WindowCaption);
        xdg_toplevel_set_app_id(Wayland.AppToplevel, WindowCaption);
        // A fixed size: tiling compositors float the window instead of
        // stretching it to a tile.
        xdg_toplevel_set_min_size(Wayland.AppToplevel, ScreenWidth, ScreenHeight);
        xdg_toplevel_set_max_size(Wayland.AppToplevel, ScreenWidth, ScreenHeight);
        if (Wayland.DecorationManager) {
            Wayland.AppDecoration =
                zxdg_decoration_manager_v1_get_toplevel_decoration(Wayland.DecorationManager, Wayland.AppToplevel);
            zxdg_toplevel_decoration_v1_add_listener(Wayland.AppDecoration, &DecorationListener, nullptr);
            zxdg_toplevel_decoration_v1_set_mode(Wayland.AppDecoration,
                                                 ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
        }
        wl_surface_commit(Wayland.AppSurface);
        // No buffer may be attached before the first configure has been acked.
        while (!Wayland.Configured)
            if (Wayland.Lib.wl_display_dispatch(Wayland.WaylandDisplay) < 0)
                return Fail("the Wayland display never configured the window");
        // Asked for server-side decorations and told to draw our own.
        if (Wayland.AppDecoration && WlFrame.AnsweredMode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE &&
            FrameAvailable() && !ReframeAppSurface())
            return Fail("the Wayland display never configured the window");
    }

    wl_display* Display = Wayland.WaylandDisplay;
    Wayland.EglDisplay = Wayland.Lib.eglGetPlatformDisplay
                             ? Wayland.Lib.eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, Display, nullptr)
                             : Wayland.Lib.eglGetDisplay(Display);
    if (Wayland.EglDisplay == EGL_NO_DISPLAY) return Fail(EglError("EGL has no display for the Wayland connection"));
    if (!Wayland.Lib.eglInitialize(Wayland.EglDisplay, nullptr, nullptr)) {
        std::string Why = EglError("EGL could not be initialised on the Wayland display");
        Wayland.EglDisplay = EGL_NO_DISPLAY;
        return Fail(Why);
    }
    if (!Wayland.Lib.eglBindAPI(EGL_OPENGL_API)) return Fail(EglError("EGL offers no OpenGL on the Wayland display"));
    EGLConfig Config;
    if (!ChooseConfig(Config))
        return Fail("EGL offers no opaque config of 8 bits a colour with a 24-bit depth buffer for a Wayland window");
    // The program draws with GL 1.x: a compatibility context, else whatever
    // EGL gives by default.
    const EGLint Compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                    EGL_NONE};
    Wayland.EglContext = Wayland.Lib.eglCreateContext(Wayland.EglDisplay, Config, EGL_NO_CONTEXT, Compatibility);
    if (Wayland.EglContext == EGL_NO_CONTEXT)
        Wayland.EglContext = Wayland.Lib.eglCreateContext(Wayland.EglDisplay, Config, EGL_NO_CONTEXT, nullptr);
    if (Wayland.EglContext == EGL_NO_CONTEXT) return Fail(EglError("no EGL OpenGL context could be created"));
    Wayland.EglWindow = Wayland.Lib.wl_egl_window_create(Wayland.AppSurface, ScreenWidth, ScreenHeight);
    if (!Wayland.EglWindow) return Fail("no EGL window could be made for the Wayland surface");
    Wayland.EglSurface = Wayland.Lib.eglCreateWindowSurface(Wayland.EglDisplay, Config, Wayland.EglWindow, nullptr);
    if (Wayland.EglSurface == EGL_NO_SURFACE)
        return Fail(EglError("no EGL surface could be made for the Wayland window"));
    if (!Wayland.Lib.eglMakeCurrent(Wayland.EglDisplay, Wayland.EglSurface, Wayland.EglSurface, Wayland.EglContext))
        return Fail(EglError("the EGL context could not be made current on the Wayland window"));
    // With the default interval a hidden window would hold the loop in
    // eglSwapBuffers for as long as it stays hidden.
    Wayland.Lib.eglSwapInterval(Wayland.EglDisplay, 0);
    return true;
}

void WaylandDestroyAppWindow() {
    if (OnClose) OnClose();
    ReleaseEglWindow();
    ReleaseSeat();
    if (Wayland.AppDecoration) zxdg_toplevel_decoration_v1_destroy(Wayland.AppDecoration);
    if (Wayland.AppToplevel) xdg_toplevel_destroy(Wayland.AppToplevel);
    if (Wayland.AppXdgSurface) xdg_surface_destroy(Wayland.AppXdgSurface);
    ReleaseFrame();
    ReleaseOutputs();
    wl_surface_destroy(Wayland.AppSurface);
    // The connection stays, as the X11 one does; the window goes now.
    Wayland.Lib.wl_display_flush(Wayland.WaylandDisplay);
    Wayland.AppDecoration = nullptr;
    Wayland.AppToplevel = nullptr;
    Wayland.AppXdgSurface = nullptr;
    Wayland.AppSurface = nullptr;
}

// A new scale goes with the first buffer drawn at it.
void WaylandSwapAppBuffers() {
    TellBufferScale();
    Wayland.Lib.eglSwapBuffers(Wayland.EglDisplay, Wayland.EglSurface);
}

// The EGL window follows the outputs' scale before the frame is drawn.
bool WaylandPumpEvents() {
    const bool Draw = WaylandProcessEvents();
    FollowScale(Wayland.EglWindow);
    return Draw;
}

void* WaylandGLEntryPoint(void* GLLibrary, const char* Name) {
    void* P = LibrarySymbol(GLLibrary, Name);
    return P ? P : reinterpret_cast<void*>(Wayland.Lib.eglGetProcAddress(Name));
}

}  // namespace

const xdg_toplevel_listener ToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                ToplevelCapabilities};
const wl_registry_listener RegistryListener = {Global, GlobalRemove};

void LostWaylandDisplay() {
    int Error = Wayland.WaylandDisplay ? Wayland.Lib.wl_display_get_error(Wayland.WaylandDisplay) : 0;
    std::string Reason = "lost the connection to the Wayland display";
    if (Error == EPROTO) {
        const wl_interface* Interface = nullptr;
        uint32_t Id = 0;
        uint32_t Code = Wayland.Lib.wl_display_get_protocol_error(Wayland.WaylandDisplay, &Interface, &Id);
        Reason = "the Wayland display ended the connection for a protocol error (" +
                 std::string(Interface ? Interface->name : "unknown interface") + " " + std::to_string(Id) +
                 ", code " + std::to_string(Code) + ")";
    }
    WriteStderrLine(ErrorLine(Reason));
    _exit(1);
}

const TWindowSystem WaylandWindowSystem = {
    WaylandNamed,          WaylandDefault,     WaylandCreateAppWindowSteps, WaylandDestroyAppWindow,
    WaylandSwapAppBuffers, WaylandPumpEvents,  WaylandGetMousePos,          WaylandSetMousePos,
    WaylandGLEntryPoint,   WaylandDrawingSize,
};

}  // namespace kelvor_shell
