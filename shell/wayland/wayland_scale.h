// SPDX-License-Identifier: Zlib
// The window's buffer scale: the largest integer scale of the outputs its
// surface is on, so a window on a monitor of scale 2 draws 2 x 640 by
// 2 x 480 pixels instead of being upscaled. Everything the program sees
// (ScreenWidth, ScreenHeight, the projection, the mouse position) stays in
// logical pixels; only the EGL window and the viewport follow the scale.
// Where the compositor offers fractional scales and viewports, the surface's
// preferred scale (in 120ths) sizes the buffer instead, and the viewport
// shows it at 640 x 480 with a buffer scale of 1.
#pragma once

#include <cstddef>
#include <cstdint>

struct wl_output;
struct wl_registry;
struct wl_surface;
struct wl_egl_window;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_viewporter;
struct wp_viewport;

namespace kelvor_shell {

struct TWaylandOutput {
    wl_output* Output = nullptr;
    uint32_t Name = 0;  // the global's
    int32_t Scale = 1, PendingScale = 1;  // as done, and as sent since
    bool Entered = false;  // the surface is on it
};

const size_t MaxOutputs = 16;

struct TWaylandScale {
    TWaylandOutput Outputs[MaxOutputs];
    // The scale the EGL window was last sized for, and whether the surface
    // has been told it (at the next commit, with the buffer of that size).
    int32_t Applied = 1;
    bool Told = true;
    // The fractional path, taken only where both globals are offered.
    wp_fractional_scale_manager_v1* FractionManager = nullptr;
    wp_viewporter* Viewporter = nullptr;
    wp_fractional_scale_v1* Fraction = nullptr;
    wp_viewport* Viewport = nullptr;
    // In 120ths: as the compositor last preferred (0 before it says), and
    // as the EGL window was last sized for.
    uint32_t PreferredFraction = 0, AppliedFraction = 120;
};
extern TWaylandScale WlScale;

// The scale a surface on these outputs wants: the largest of those it is
// on; Current while it is on none (not shown yet, or between outputs).
int32_t WantedScale(const TWaylandOutput* Outputs, size_t Count, int32_t Current);

// A logical length in buffer pixels at a scale of Fraction / 120, rounded
// to the nearest as the fractional scale protocol asks.
int32_t FractionalLength(int32_t Logical, uint32_t Fraction);

// Registry side: the fractional scale manager and the viewporter; false
// for any other interface.
bool BindScaleGlobal(wl_registry* Registry, uint32_t Name, const char* Interface, uint32_t Offered);
// Registry side: every wl_output, bound at the version its listener knows.
void BindOutput(wl_registry* Registry, uint32_t Name, uint32_t Offered);
void ForgetOutput(uint32_t Name);
void ReleaseOutputs();

// Follows the outputs Surface enters and leaves, or its preferred
// fractional scale where that can be had.
void WatchSurfaceScale(wl_surface* Surface);
// Sizes the EGL window for the wanted scale when it changed (for the frame
// about to be drawn), and tells the surface before the buffer goes out.
void FollowScale(wl_egl_window* Window);
void TellBufferScale();
// The drawing area in buffer pixels.
void WaylandDrawingSize(int32_t& Width, int32_t& Height);

}  // namespace kelvor_shell
