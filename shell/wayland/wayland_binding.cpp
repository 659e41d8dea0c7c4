// SPDX-License-Identifier: Zlib
// The Wayland window system's libraries, opened by name: the program links
// none of them, so a machine without them still runs the X11 window system.
// The generated protocol code reaches libwayland-client's functions through
// the same table (wayland_platform.h).
#include <cstring>

#include "wayland_platform.h"

namespace kelvor_shell {

// Fills the Wayland function table from data: each row of Libraries pairs a file name with a list
// of symbol names and slots, and LoadWaylandLibraries walks the rows in order. Wayland.Loaded is
// set only after the whole walk, so once it is true each listed slot is filled.
TWayland Wayland;

namespace {

struct TWaylandFunction {
    const char* Name;
    void** Slot;
};

// One macro argument gives both the symbol's name and the table member, so the two cannot drift
// apart.
#define WAYLAND_ENTRY(Name) {#Name, reinterpret_cast<void**>(&Wayland.Lib.Name)},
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

}  // namespace

bool LoadWaylandLibraries(std::string& Reason) {
    if (Wayland.Loaded) return true;
    for (const TWaylandLibrary& L : Libraries) {
        // The handle is not kept: after a failure, a later call starts again from the first
        // library and rewrites the slots already filled.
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
        // Looked up outside the list, so a library without this function leaves its slot null
        // instead of failing the load.
        if (std::strcmp(L.FileName, "libEGL.so.1") == 0)
            Wayland.Lib.eglGetPlatformDisplay =
                reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(LibrarySymbol(Handle, "eglGetPlatformDisplay"));
    }
    Wayland.Loaded = true;
    return true;
}

}  // namespace kelvor_shell
