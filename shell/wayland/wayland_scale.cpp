// SPDX-License-Identifier: Zlib
// The buffer scale of the window, from the outputs its surface is on.
#include "wayland_platform.h"
#include "wayland_scale.h"

namespace kelvor_shell {

TWaylandScale WlScale;

namespace {

TWaylandOutput* OutputOf(wl_output* Output) {
    for (TWaylandOutput& O : WlScale.Outputs)
        if (O.Output && O.Output == Output) return &O;
    return nullptr;
}

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {}
void OutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
// A change of scale holds from the done that closes its batch of events.
void OutputDone(void*, wl_output* Output) {
    if (TWaylandOutput* O = OutputOf(Output)) O->Scale = O->PendingScale;
}
void OutputScale(void*, wl_output* Output, int32_t Factor) {
    if (TWaylandOutput* O = OutputOf(Output)) O->PendingScale = Factor > 0 ? Factor : 1;
}
void OutputName(void*, wl_output*, const char*) {}
void OutputDescription(void*, wl_output*, const char*) {}

// The version whose events OutputListener has, whatever libwayland's table says.
const uint32_t OutputVersion = 4;
const wl_output_listener OutputListener = {OutputGeometry, OutputMode, OutputDone,
                                           OutputScale,    OutputName, OutputDescription};

void SurfaceEnter(void*, wl_surface*, wl_output* Output) {
    if (TWaylandOutput* O = OutputOf(Output)) O->Entered = true;
}
void SurfaceLeave(void*, wl_surface*, wl_output* Output) {
    if (TWaylandOutput* O = OutputOf(Output)) O->Entered = false;
}
const wl_surface_listener SurfaceListener = {SurfaceEnter, SurfaceLeave};

void DropOutput(TWaylandOutput& O) {
    if (wl_output_get_version(O.Output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(O.Output);
    else
        wl_output_destroy(O.Output);
    O = TWaylandOutput();
}

}  // namespace

int32_t WantedScale(const TWaylandOutput* Outputs, size_t Count, int32_t Current) {
    int32_t Wanted = 0;
    for (size_t I = 0; I < Count; ++I)
        if (Outputs[I].Output && Outputs[I].Entered && Outputs[I].Scale > Wanted) Wanted = Outputs[I].Scale;
    return Wanted > 0 ? Wanted : Current;
}

void BindOutput(wl_registry* Registry, uint32_t Name, uint32_t Offered) {
    for (TWaylandOutput& O : WlScale.Outputs) {
        if (O.Output) continue;
        O.Name = Name;
        O.Output = static_cast<wl_output*>(
            wl_registry_bind(Registry, Name, &wl_output_interface, Offered < OutputVersion ? Offered : OutputVersion));
        wl_output_add_listener(O.Output, &OutputListener, nullptr);
        return;
    }
    // More monitors than slots: the window keeps to the scale of the others.
}

void ForgetOutput(uint32_t Name) {
    for (TWaylandOutput& O : WlScale.Outputs)
        if (O.Output && O.Name == Name) DropOutput(O);
}

void ReleaseOutputs() {
    for (TWaylandOutput& O : WlScale.Outputs)
        if (O.Output) DropOutput(O);
    WlScale = TWaylandScale();
}

void WatchSurfaceScale(wl_surface* Surface) { wl_surface_add_listener(Surface, &SurfaceListener, nullptr); }

void FollowScale(wl_egl_window* Window) {
    const int32_t Wanted = WantedScale(WlScale.Outputs, MaxOutputs, WlScale.Applied);
    // Buffer scales came with wl_surface version 3.
    if (Wanted == WlScale.Applied || !Window ||
        wl_surface_get_version(Wayland.AppSurface) < WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
        return;
    Wayland.Lib.wl_egl_window_resize(Window, ScreenWidth * Wanted, ScreenHeight * Wanted, 0, 0);
    WlScale.Applied = Wanted;
    WlScale.Told = false;
}

void TellBufferScale() {
    if (WlScale.Told) return;
    wl_surface_set_buffer_scale(Wayland.AppSurface, WlScale.Applied);
    WlScale.Told = true;
}

void WaylandDrawingSize(int32_t& Width, int32_t& Height) {
    Width = ScreenWidth * WlScale.Applied;
    Height = ScreenHeight * WlScale.Applied;
}

}  // namespace kelvor_shell
