// SPDX-License-Identifier: Zlib
// The buffer scale of the window, from the outputs its surface is on, or
// the fractional scale the compositor prefers for it.
#include <cstring>

#include "wayland_platform.h"
#include "wayland_scale.h"
// After the platform header, whose macros their calls go through.
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"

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
// Slot by slot: a newer libwayland's listener has the events of version 6
// (preferred_buffer_scale, preferred_buffer_transform), which a surface of
// a wl_compositor bound at 4 never gets; left empty.
wl_surface_listener SurfaceEvents() {
    wl_surface_listener L = {};
    L.enter = SurfaceEnter;
    L.leave = SurfaceLeave;
    return L;
}
const wl_surface_listener SurfaceListener = SurfaceEvents();

void PreferredScale(void*, wp_fractional_scale_v1*, uint32_t Scale) { WlScale.PreferredFraction = Scale; }
const wp_fractional_scale_v1_listener FractionListener = {PreferredScale};
// The managers have no events; the fractional scale's listener and the
// viewport are of version 1.
const uint32_t FractionManagerVersion = 1;
const uint32_t ViewporterVersion = 1;

bool Fractional() { return WlScale.Fraction && WlScale.Viewport; }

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

int32_t FractionalLength(int32_t Logical, uint32_t Fraction) {
    return static_cast<int32_t>((static_cast<int64_t>(Logical) * Fraction + 60) / 120);
}

bool BindScaleGlobal(wl_registry* Registry, uint32_t Name, const char* Interface, uint32_t Offered) {
    if (std::strcmp(Interface, wp_fractional_scale_manager_v1_interface.name) == 0 && !WlScale.FractionManager) {
        WlScale.FractionManager = static_cast<wp_fractional_scale_manager_v1*>(
            wl_registry_bind(Registry, Name, &wp_fractional_scale_manager_v1_interface,
                             Offered < FractionManagerVersion ? Offered : FractionManagerVersion));
        return true;
    }
    if (std::strcmp(Interface, wp_viewporter_interface.name) == 0 && !WlScale.Viewporter) {
        WlScale.Viewporter = static_cast<wp_viewporter*>(wl_registry_bind(
            Registry, Name, &wp_viewporter_interface, Offered < ViewporterVersion ? Offered : ViewporterVersion));
        return true;
    }
    return false;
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
    if (WlScale.Viewport) wp_viewport_destroy(WlScale.Viewport);
    if (WlScale.Fraction) wp_fractional_scale_v1_destroy(WlScale.Fraction);
    if (WlScale.Viewporter) wp_viewporter_destroy(WlScale.Viewporter);
    if (WlScale.FractionManager) wp_fractional_scale_manager_v1_destroy(WlScale.FractionManager);
    WlScale = TWaylandScale();
}

// With both, the buffer is sized by the preferred scale and the viewport
// shows it at the logical size; the buffer scale stays 1, as the
// fractional scale protocol asks. With either missing, integer scales.
void WatchSurfaceScale(wl_surface* Surface) {
    wl_surface_add_listener(Surface, &SurfaceListener, nullptr);
    if (!WlScale.FractionManager || !WlScale.Viewporter) return;
    WlScale.Fraction = wp_fractional_scale_manager_v1_get_fractional_scale(WlScale.FractionManager, Surface);
    wp_fractional_scale_v1_add_listener(WlScale.Fraction, &FractionListener, nullptr);
    WlScale.Viewport = wp_viewporter_get_viewport(WlScale.Viewporter, Surface);
    wp_viewport_set_destination(WlScale.Viewport, ScreenWidth, ScreenHeight);
}

void FollowScale(wl_egl_window* Window) {
    if (Fractional()) {
        const uint32_t Wanted = WlScale.PreferredFraction ? WlScale.PreferredFraction : WlScale.AppliedFraction;
        if (Wanted == WlScale.AppliedFraction || !Window) return;
        Wayland.Lib.wl_egl_window_resize(Window, FractionalLength(ScreenWidth, Wanted),
                                         FractionalLength(ScreenHeight, Wanted), 0, 0);
        WlScale.AppliedFraction = Wanted;
        return;
    }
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
    if (Fractional()) {
        Width = FractionalLength(ScreenWidth, WlScale.AppliedFraction);
        Height = FractionalLength(ScreenHeight, WlScale.AppliedFraction);
        return;
    }
    Width = ScreenWidth * WlScale.Applied;
    Height = ScreenHeight * WlScale.Applied;
}

}  // namespace kelvor_shell
