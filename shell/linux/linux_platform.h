// SPDX-License-Identifier: Zlib
// What the two Linux window systems (shell/x11, shell/wayland) share: the
// table each of them fills, the keysym table, the clock's arithmetic. No
// window-system header here: X keysyms and xkbcommon keysyms are the same
// numbers, so the table is kept in numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "backend.h"

namespace kelvor_shell {

// One window system: the window half of backend.h, as a table, so that one
// program can carry two and choose at start-up.
struct TWindowSystem {
    // Whether the environment names a server of this kind (WAYLAND_DISPLAY,
    // DISPLAY). Where it names one of any kind, only those named are tried;
    // where it names none, those whose Default finds a server unnamed (null
    // for a kind without one). The last of the list is tried whatever, so
    // that a failure always says what was looked for.
    bool (*Named)();
    bool (*Default)();
    bool (*CreateAppWindowSteps)();
    void (*DestroyAppWindow)();
    void (*SwapAppBuffers)();
    bool (*ProcessEvents)();
    void (*GetMousePos)(TVec2I& P);
    void (*SetMousePos)(TVec2I& P);
    void* (*GLEntryPoint)(void* GLLibrary, const char* Name);
    void (*GetDrawingSize)(int32_t& Width, int32_t& Height);
};

extern const TWindowSystem X11WindowSystem;
extern const TWindowSystem WaylandWindowSystem;

// CreateAppWindowSteps of the Linux program over its list, in order: the
// first of those tried that starts runs from then on. When none starts, the
// reasons of all that were tried, joined by "; ", are given up with.
bool CreateOnFirstThatStarts(const TWindowSystem* const* List, size_t Count);

// The key code of a keysym, or NoKeyCode when the table has none.
const int NoKeyCode = -1;
int KeysymToKey(unsigned long Keysym);

// The clock's arithmetic: seconds and microseconds of the wall clock to a
// 32-bit millisecond stamp, the microseconds rounded half to even.
int32_t TimeStampOf(long long Seconds, long long Microseconds);

}  // namespace kelvor_shell
