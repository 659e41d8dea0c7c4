// SPDX-License-Identifier: Zlib
// Internals of the Wayland/EGL window system, shared by its files; the
// contract it fulfils is backend.h, through WaylandWindowSystem.
//
// Nothing of it may meet a name of the program's: a program that speaks
// Wayland itself links libwayland-client, whose functions and interface
// tables carry the names the generated protocol code calls. So that code is
// made to call the library we open through our table (the macros below),
// and its interface tables are ours under the prefix kelvor_shell_
// (kelvor-wayland-names.h, written from the protocol files).
#pragma once

// libwayland-client's declarations under their own names, before the
// macros: the table's slots take their types from them.
#include <wayland-client-core.h>
#include <wayland-egl-core.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

#include "kelvor-wayland-names.h"
#include "linux_platform.h"

// The protocols' objects, as their generated headers declare them: the
// state record comes before those headers, whose calls go through it.
struct wl_registry;
struct wl_compositor;
struct wl_seat;
struct wl_surface;
struct wl_pointer;
struct wl_keyboard;
struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct zwp_pointer_constraints_v1;
struct zwp_locked_pointer_v1;

namespace kelvor_shell {

// The four libraries, opened by name when the window system starts; their
// functions by the names the headers give them (decltype only reads the
// declarations, so nothing is linked).
#define WAYLAND_CLIENT_FUNCTIONS(X)                                                                       \
    X(wl_display_connect) X(wl_display_disconnect) X(wl_display_get_fd) X(wl_display_dispatch)           \
    X(wl_display_dispatch_pending) X(wl_display_roundtrip) X(wl_display_flush) X(wl_display_prepare_read) \
    X(wl_display_read_events) X(wl_display_cancel_read) X(wl_display_get_error)                          \
    X(wl_display_get_protocol_error) X(wl_proxy_marshal_flags) X(wl_proxy_add_listener)                  \
    X(wl_proxy_destroy) X(wl_proxy_get_version) X(wl_proxy_set_user_data) X(wl_proxy_get_user_data)
#define WAYLAND_EGL_FUNCTIONS(X) X(wl_egl_window_create) X(wl_egl_window_destroy) X(wl_egl_window_resize)
#define EGL_FUNCTIONS(X)                                                                                     \
    X(eglGetProcAddress) X(eglGetDisplay) X(eglInitialize) X(eglTerminate) X(eglBindAPI) X(eglChooseConfig) \
    X(eglGetConfigAttrib) X(eglCreateContext) X(eglCreateWindowSurface) X(eglMakeCurrent)                   \
    X(eglDestroyContext) X(eglDestroySurface) X(eglSwapBuffers) X(eglSwapInterval) X(eglGetError)
#define XKBCOMMON_FUNCTIONS(X)                                                                     \
    X(xkb_context_new) X(xkb_context_unref) X(xkb_keymap_new_from_buffer) X(xkb_keymap_unref) \
    X(xkb_keymap_key_get_syms_by_level)

#define WAYLAND_SLOT(Name) decltype(&::Name) Name;
struct TWaylandLibraries {
    WAYLAND_CLIENT_FUNCTIONS(WAYLAND_SLOT)
    WAYLAND_EGL_FUNCTIONS(WAYLAND_SLOT)
    EGL_FUNCTIONS(WAYLAND_SLOT)
    XKBCOMMON_FUNCTIONS(WAYLAND_SLOT)
    // EGL 1.5; eglGetDisplay where the library is older.
    PFNEGLGETPLATFORMDISPLAYPROC eglGetPlatformDisplay;
};
#undef WAYLAND_SLOT

// The whole state of the Wayland window system: the libraries' functions,
// the connection and every object made on it. A start that fails puts it
// back as it was before (the libraries are looked up again, should the
// window system start once more).
struct TWayland {
    TWaylandLibraries Lib = {};
    bool Loaded = false;

    wl_display* WaylandDisplay = nullptr;
    wl_registry* Registry = nullptr;
    wl_compositor* Compositor = nullptr;
    xdg_wm_base* WmBase = nullptr;
    wl_seat* Seat = nullptr;
    zxdg_decoration_manager_v1* DecorationManager = nullptr;
    zwp_pointer_constraints_v1* PointerConstraints = nullptr;

    // The window: a toplevel of fixed size, and the EGL context on it.
    wl_surface* AppSurface = nullptr;
    xdg_surface* AppXdgSurface = nullptr;
    xdg_toplevel* AppToplevel = nullptr;
    zxdg_toplevel_decoration_v1* AppDecoration = nullptr;
    bool Configured = false;
    wl_egl_window* EglWindow = nullptr;
    EGLDisplay EglDisplay = EGL_NO_DISPLAY;
    EGLContext EglContext = EGL_NO_CONTEXT;
    EGLSurface EglSurface = EGL_NO_SURFACE;

    // The seat's devices, and the keymap that names the keyboard's keys.
    wl_pointer* Pointer = nullptr;
    wl_keyboard* Keyboard = nullptr;
    xkb_context* KeyContext = nullptr;
    xkb_keymap* Keymap = nullptr;

    // Position of the pointer in surface pixels, as last reported or warped
    // to.
    TVec2I MousePos = {0, 0};
    // A warp in flight: the lock that carries it and the position it puts
    // the pointer at.
    zwp_locked_pointer_v1* WarpLock = nullptr;
    TVec2I WarpTarget = {0, 0};
    // A granted warp that no motion has confirmed yet, and where the
    // pointer was before it; a compositor that grants the lock and leaves
    // its cursor (KWin 5.27) is not asked again on this connection.
    bool WarpUnconfirmed = false;
    TVec2I BeforeWarp = {0, 0};
    bool WarpIgnored = false;
};

extern TWayland Wayland;

}  // namespace kelvor_shell

// The generated code's calls, through the table to the library's own
// functions (the variadic one too, so its arguments go on as they came).
// Function-like, so the table's slots of the same names are left alone.
#define wl_proxy_marshal_flags(...) (::kelvor_shell::Wayland.Lib.wl_proxy_marshal_flags(__VA_ARGS__))
#define wl_proxy_add_listener(...) (::kelvor_shell::Wayland.Lib.wl_proxy_add_listener(__VA_ARGS__))
#define wl_proxy_destroy(...) (::kelvor_shell::Wayland.Lib.wl_proxy_destroy(__VA_ARGS__))
#define wl_proxy_get_version(...) (::kelvor_shell::Wayland.Lib.wl_proxy_get_version(__VA_ARGS__))
#define wl_proxy_set_user_data(...) (::kelvor_shell::Wayland.Lib.wl_proxy_set_user_data(__VA_ARGS__))
#define wl_proxy_get_user_data(...) (::kelvor_shell::Wayland.Lib.wl_proxy_get_user_data(__VA_ARGS__))

#include "wayland-client-protocol.h"
#include "pointer-constraints-unstable-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace kelvor_shell {

// Opens the libraries and fills Wayland.Lib; false with the reason when one
// of them or one of its functions cannot be had.
bool LoadWaylandLibraries(std::string& Reason);

// Events side: the seat's devices, the pointer warp, the event pump.
void BindSeat(wl_registry* Registry, uint32_t Name, uint32_t Version);
void ReleaseSeat();
bool WaylandProcessEvents();
void WaylandGetMousePos(TVec2I& P);
void WaylandSetMousePos(TVec2I& P);

// What the display calls as events arrive (and tests call in its place).
extern const wl_registry_listener RegistryListener;
extern const wl_seat_listener SeatListener;
extern const wl_keyboard_listener KeyboardListener;
extern const wl_pointer_listener PointerListener;
extern const zwp_locked_pointer_v1_listener WarpLockListener;
extern const wl_callback_listener WarpAnswerListener;
extern const xdg_toplevel_listener ToplevelListener;

// One line and status 1 for a connection that failed while running.
[[noreturn]] void LostWaylandDisplay();

}  // namespace kelvor_shell
