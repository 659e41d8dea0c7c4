// SPDX-License-Identifier: Zlib
// The Linux build's window half of backend.h: the window systems it carries,
// the one chosen when the window is created, and every later call passed on
// to that one. GLX (WindowSystemEntryPoints) is bound from libGL.so.1 before
// either starts, which carries it whichever runs.
#include "linux_platform.h"

namespace kelvor_shell {
namespace {

// In the order they are tried: a Wayland compositor where one is named,
// else (or when its start fails) the X server; the compositor of the default
// socket only where neither is named, so that DISPLAY alone keeps the window
// on the X server the user sees.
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
    bool AnyNamed = false;
    for (size_t I = 0; I < Count; ++I) AnyNamed = AnyNamed || List[I]->Named();
    std::string Tried;
    for (size_t I = 0; I < Count; ++I) {
        const TWindowSystem& W = *List[I];
        bool Try = AnyNamed ? W.Named() : W.Default && W.Default();
        if (I + 1 < Count && !Try) continue;
        Current = &W;
        if (W.CreateAppWindowSteps()) return true;
        Tried += (Tried.empty() ? "" : "; ") + AppWindowFailure();
    }
    return GiveUp(Tried);
}

bool CreateAppWindowSteps() { return CreateOnFirstThatStarts(WindowSystems, WindowSystemCount); }
void SwapAppBuffers() { Current->SwapAppBuffers(); }
void GetDrawingSize(int32_t& Width, int32_t& Height) { Current->GetDrawingSize(Width, Height); }
void* GLEntryPoint(void* GLLibrary, const char* Name) { return Current->GLEntryPoint(GLLibrary, Name); }

}  // namespace kelvor_shell

using kelvor_shell::Current;

void DestroyAppWindow() { Current->DestroyAppWindow(); }
bool ProcessEvents() { return Current->ProcessEvents(); }
void GetMousePos(TVec2I& P) { Current->GetMousePos(P); }
void SetMousePos(TVec2I& P) { Current->SetMousePos(P); }
