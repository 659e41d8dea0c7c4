// SPDX-License-Identifier: Zlib
// Internals of the Wayland/EGL window system, shared by its files; the
// contract it fulfils is backend.h, through WaylandWindowSystem.
#pragma once

#include <wayland-client.h>
#include <wayland-egl.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

#include "linux_platform.h"
#include "pointer-constraints-unstable-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

using namespace kelvor_shell;

// The four libraries, opened by name when the window system starts; their
// functions by the names the headers give them (decltype only reads the
// declarations, so nothing is linked).
#define WAYLAND_CLIENT_FUNCTIONS(X)                                                                          \
    X(wl_display_connect) X(wl_display_disconnect) X(wl_display_get_fd) X(wl_display_dispatch)              \
    X(wl_display_dispatch_pending) X(wl_display_roundtrip) X(wl_display_flush) X(wl_display_prepare_read)    \
    X(wl_display_read_events) X(wl_display_cancel_read) X(wl_display_get_error)                             \
    X(wl_display_get_protocol_error) X(wl_proxy_marshal_array_flags) X(wl_proxy_add_listener)               \
    X(wl_proxy_destroy) X(wl_proxy_get_version) X(wl_proxy_get_class) X(wl_proxy_set_user_data)             \
    X(wl_proxy_get_user_data)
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

extern TWaylandLibraries WL;

// Opens the libraries and fills WL; false with the reason when one of them
// or one of its functions cannot be had.
bool LoadWaylandLibraries(std::string& Reason);

// Connection and objects of the running window system.
extern wl_display* WaylandDisplay;
extern wl_compositor* Compositor;
extern xdg_wm_base* WmBase;
extern wl_seat* Seat;
extern zxdg_decoration_manager_v1* DecorationManager;
extern zwp_pointer_constraints_v1* PointerConstraints;
extern wl_surface* AppSurface;

// Position of the pointer in surface pixels, as last reported or warped to.
extern TVec2I WaylandMousePos;

// Events side: the seat's devices, the pointer warp, the event pump.
void BindSeat(wl_registry* Registry, uint32_t Name, uint32_t Version);
void ReleaseSeat();
bool WaylandProcessEvents();
void WaylandGetMousePos(TVec2I& P);
void WaylandSetMousePos(TVec2I& P);

// What the display calls as events arrive (and tests call in its place).
extern const wl_seat_listener SeatListener;
extern const wl_keyboard_listener KeyboardListener;
extern const wl_pointer_listener PointerListener;
extern const zwp_locked_pointer_v1_listener WarpLockListener;
extern const wl_callback_listener WarpAnswerListener;
extern const xdg_toplevel_listener ToplevelListener;
extern const wl_registry_listener RegistryListener;

// One line and status 1 for a connection that failed while running.
[[noreturn]] void LostWaylandDisplay();
