// SPDX-License-Identifier: Zlib
// Test harness for a real Wayland compositor: a private headless sway run
// as an ordinary user, real input through a virtual pointer and a virtual
// keyboard kept for the whole run, real pixels through grim, and sway's
// own view of its windows through swaymsg. The twin of xharness.h, whose
// pixels and child processes it shares.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "xharness.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct xkb_context;
struct xkb_keymap;

struct TWlServer {
    pid_t Pid = -1;
    // Who runs sway and the programs under test: 65534 for a test run as
    // root (sway refuses root), otherwise the test's own user.
    uid_t Uid = 0;
    gid_t Gid = 0;
    std::string Dir;      // scratch (its user's home in home/), removed by StopWayland
    std::string Runtime;  // its XDG_RUNTIME_DIR, inside Dir
    std::string Socket;   // WAYLAND_DISPLAY, a name inside Runtime
    std::string IpcSocket;  // SWAYSOCK
    int Width = 1024, Height = 768;  // the one output, at the origin
    // The test's own connection and its input devices.
    wl_display* Dpy = nullptr;
    wl_registry* Registry = nullptr;
    wl_seat* Seat = nullptr;
    zwlr_virtual_pointer_manager_v1* PointerManager = nullptr;
    zwp_virtual_keyboard_manager_v1* KeyboardManager = nullptr;
    zwlr_virtual_pointer_v1* Pointer = nullptr;
    zwp_virtual_keyboard_v1* Keyboard = nullptr;
    xkb_context* Xkb = nullptr;
    xkb_keymap* Keymap = nullptr;
    uint32_t Time = 0;  // event stamps, counted up
    // Input is sent without waiting for sway to handle it, until WlSync.
    bool Batch = false;
};

// The programs the harness runs, or the first one missing from PATH.
bool WaylandToolsMissing(std::string& Missing);

// Starts sway on a headless output of Width x Height with Xwayland off and
// pointer locks allowed, waits until it accepts clients and its IPC socket
// answers, and makes the input devices. Floating puts every window at its
// own size; without it sway tiles as it does by default. False on failure,
// with the reason (and sway's last words) in Error.
bool StartWayland(TWlServer& Server, std::string& Error, bool Floating = true);
// Ends sway and removes the scratch directory; safe to call twice.
void StopWayland(TWlServer& Server);

// Put before a program's arguments to run it as the compositor's user, and
// its environment there: XDG_RUNTIME_DIR, WAYLAND_DISPLAY, and a HOME and
// XDG directories of that user's own in Dir.
std::vector<std::string> AsDesktopUser(const TWlServer& Server);
std::vector<std::string> DesktopEnv(const TWlServer& Server);
// Makes Path (and what is below it) the compositor user's.
void GiveToDesktopUser(const TWlServer& Server, const std::string& Path);

// Real input; each returns once sway has handled it. Keys by keysym (X and
// xkb keysyms are the same numbers), buttons by X number (1 left, 2 middle,
// 3 right), positions in output pixels.
void WlPressKey(TWlServer& Server, uint32_t Keysym, bool Down);
void WlPressButton(TWlServer& Server, unsigned int Button, bool Down);
void WlMovePointer(TWlServer& Server, int X, int Y);
void WlMovePointerBy(TWlServer& Server, int DX, int DY);
// A key by its evdev code, whatever the keymap makes of it.
void WlPressKeyCode(TWlServer& Server, uint32_t Code, bool Down);
// Wheel steps (10 units each) on axis 0 (vertical) or 1 (horizontal).
void WlWheel(TWlServer& Server, uint32_t Axis, int Steps);
// Returns once sway has handled all the input sent so far.
void WlSync(TWlServer& Server);

// What the output shows in a rectangle, read with grim; empty on failure.
TPixels WlReadScreen(const TWlServer& Server, int X, int Y, int Width, int Height);

// A window as sway's tree shows it.
struct TWlWindow {
    long Id = -1;          // sway's container id
    int X = 0, Y = 0;      // where its content lies on the output
    int Width = 0, Height = 0;
    std::string AppId, Shell, Type;  // Type: "con" (tiled) or "floating_con"
    int Pid = -1;
    bool Visible = false;
};
// The windows titled Title.
std::vector<TWlWindow> WlFindWindows(const TWlServer& Server, const std::string& Title);

// Runs one sway command (swaymsg COMMAND); true when sway took it.
bool WlCommand(const TWlServer& Server, const std::string& Command);
