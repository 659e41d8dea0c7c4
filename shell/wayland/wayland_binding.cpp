// SPDX-License-Identifier: Zlib
// The Wayland window system's libraries, opened by name, and the functions
// of libwayland-client that the generated protocol code calls by name,
// passed on to the library: the program links none of them, so a machine
// without them still runs the X11 window system.
#include <cstdarg>
#include <cstring>

#include "wayland_platform.h"

TWaylandLibraries WL;

namespace {

struct TWaylandFunction {
    const char* Name;
    void** Slot;
};

#define WAYLAND_ENTRY(Name) {#Name, reinterpret_cast<void**>(&WL.Name)},
const TWaylandFunction ClientFunctions[] = {WAYLAND_CLIENT_FUNCTIONS(WAYLAND_ENTRY)};
const TWaylandFunction EglWindowFunctions[] = {WAYLAND_EGL_FUNCTIONS(WAYLAND_ENTRY)};
const TWaylandFunction EglFunctions[] = {EGL_FUNCTIONS(WAYLAND_ENTRY)};
const TWaylandFunction XkbFunctions[] = {XKBCOMMON_FUNCTIONS(WAYLAND_ENTRY)};
#undef WAYLAND_ENTRY

struct TWaylandLibrary {
    const char* FileName;
    const TWaylandFunction* Functions;
    size_t Count;
};

const TWaylandLibrary Libraries[] = {
    {"libwayland-client.so.0", ClientFunctions, sizeof ClientFunctions / sizeof ClientFunctions[0]},
    {"libwayland-egl.so.1", EglWindowFunctions, sizeof EglWindowFunctions / sizeof EglWindowFunctions[0]},
    {"libEGL.so.1", EglFunctions, sizeof EglFunctions / sizeof EglFunctions[0]},
    {"libxkbcommon.so.0", XkbFunctions, sizeof XkbFunctions / sizeof XkbFunctions[0]},
};

bool Loaded = false;

// More than any request of the protocols the program speaks carries.
const int MaxArguments = 20;

// The interfaces whose requests the program sends, by the names proxies
// report: a request's signature tells how to read its arguments.
const wl_interface* const SentInterfaces[] = {
    &wl_display_interface,        &wl_registry_interface,
    &wl_compositor_interface,     &wl_surface_interface,
    &wl_seat_interface,           &wl_pointer_interface,
    &wl_keyboard_interface,       &wl_callback_interface,
    &xdg_wm_base_interface,       &xdg_surface_interface,
    &xdg_toplevel_interface,      &zxdg_decoration_manager_v1_interface,
    &zxdg_toplevel_decoration_v1_interface, &zwp_pointer_constraints_v1_interface,
    &zwp_locked_pointer_v1_interface,       &wl_output_interface,
};

const wl_interface* InterfaceOf(wl_proxy* Proxy) {
    const char* Name = WL.wl_proxy_get_class(Proxy);
    for (const wl_interface* I : SentInterfaces)
        if (std::strcmp(I->name, Name) == 0) return I;
    return nullptr;
}

}  // namespace

bool LoadWaylandLibraries(std::string& Reason) {
    if (Loaded) return true;
    for (const TWaylandLibrary& L : Libraries) {
        void* Handle = OpenLibrary(L.FileName);
        if (!Handle) {
            Reason = std::string("cannot load the Wayland library ") + L.FileName + ": " + LibraryError();
            return false;
        }
        for (size_t I = 0; I < L.Count; ++I) {
            *L.Functions[I].Slot = LibrarySymbol(Handle, L.Functions[I].Name);
            if (!*L.Functions[I].Slot) {
                Reason = std::string(L.FileName) + " has no entry point " + L.Functions[I].Name;
                return false;
            }
        }
        if (std::strcmp(L.FileName, "libEGL.so.1") == 0)
            WL.eglGetPlatformDisplay =
                reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(LibrarySymbol(Handle, "eglGetPlatformDisplay"));
    }
    Loaded = true;
    return true;
}

// What the generated code calls. The one with a variable argument list is
// turned into the library's array form, reading each argument by the type
// its request's signature gives.
extern "C" {

wl_proxy* wl_proxy_marshal_flags(wl_proxy* Proxy, uint32_t Opcode, const wl_interface* Interface, uint32_t Version,
                                 uint32_t Flags, ...) {
    const wl_interface* Own = InterfaceOf(Proxy);
    if (!Own || Opcode >= static_cast<uint32_t>(Own->method_count))
        StopProgram(std::string("no request ") + std::to_string(Opcode) + " known for " + WL.wl_proxy_get_class(Proxy));
    wl_argument Args[MaxArguments];
    int Count = 0;
    va_list Ap;
    va_start(Ap, Flags);
    for (const char* S = Own->methods[Opcode].signature; *S && Count < MaxArguments; ++S) {
        switch (*S) {
            case 'i': Args[Count++].i = va_arg(Ap, int32_t); break;
            case 'u': Args[Count++].u = va_arg(Ap, uint32_t); break;
            case 'f': Args[Count++].f = va_arg(Ap, wl_fixed_t); break;
            case 's': Args[Count++].s = va_arg(Ap, const char*); break;
            case 'o':
            case 'n': Args[Count++].o = va_arg(Ap, wl_object*); break;
            case 'a': Args[Count++].a = va_arg(Ap, wl_array*); break;
            case 'h': Args[Count++].h = va_arg(Ap, int32_t); break;
            default: break;  // the version it came with, '?' for nullable
        }
    }
    va_end(Ap);
    return WL.wl_proxy_marshal_array_flags(Proxy, Opcode, Interface, Version, Flags, Args);
}

int wl_proxy_add_listener(wl_proxy* Proxy, void (**Implementation)(void), void* Data) {
    return WL.wl_proxy_add_listener(Proxy, Implementation, Data);
}
void wl_proxy_destroy(wl_proxy* Proxy) { WL.wl_proxy_destroy(Proxy); }
uint32_t wl_proxy_get_version(wl_proxy* Proxy) { return WL.wl_proxy_get_version(Proxy); }
void wl_proxy_set_user_data(wl_proxy* Proxy, void* Data) { WL.wl_proxy_set_user_data(Proxy, Data); }
void* wl_proxy_get_user_data(wl_proxy* Proxy) { return WL.wl_proxy_get_user_data(Proxy); }

}  // extern "C"
