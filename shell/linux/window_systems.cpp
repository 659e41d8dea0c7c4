// SPDX-License-Identifier: Zlib
// The Linux build's window half of backend.h: the window systems it carries,
// the one chosen when the window is created, and every later call passed on
// to that one. GLX (WindowSystemEntryPoints) is bound from libGL.so.1 before
// either starts, which carries it whichever runs.
#include "linux_platform.h"

namespace {

// In the order they are tried: a Wayland compositor where one is named,
// else (or when its start fails) the X server.
const TWindowSystem* const WindowSystems[] = {
#if KELVOR_WAYLAND
    &WaylandWindowSystem,
#endif
    &X11WindowSystem,
};
const size_t WindowSystemCount = sizeof WindowSystems / sizeof WindowSystems[0];

const TWindowSystem* Current = WindowSystems[WindowSystemCount - 1];

}  // namespace

bool CreateOnFirstThatStarts(const TWindowSystem* const* List, size_t Count) {
    std::string Tried;
    for (size_t I = 0; I < Count; ++I) {
        const TWindowSystem& W = *List[I];
        if (I + 1 < Count && !W.Named()) continue;
        Current = &W;
        if (W.CreateAppWindowSteps()) return true;
        Tried += (Tried.empty() ? "" : "; ") + AppWindowFailure();
    }
    return GiveUp(Tried);
}

bool CreateAppWindowSteps() { return CreateOnFirstThatStarts(WindowSystems, WindowSystemCount); }

void DestroyAppWindow() { Current->DestroyAppWindow(); }
void SwapAppBuffers() { Current->SwapAppBuffers(); }
bool ProcessEvents() { return Current->ProcessEvents(); }
void GetMousePos(TVec2I& P) { Current->GetMousePos(P); }
void SetMousePos(TVec2I& P) { Current->SetMousePos(P); }
void GetDrawingSize(int32_t& Width, int32_t& Height) { Current->GetDrawingSize(Width, Height); }
void* GLEntryPoint(void* GLLibrary, const char* Name) { return Current->GLEntryPoint(GLLibrary, Name); }
