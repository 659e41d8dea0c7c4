// SPDX-License-Identifier: Zlib
// What the harnesses of the other Wayland desktops (weston, KWin, GNOME
// Shell) share: a compositor run headless as an ordinary user with a
// private XDG_RUNTIME_DIR (mode 700) and private D-Bus buses, all of it in
// one scratch directory, ended and removed by the test however it ends
// (the leftovers watcher). Each desktop's own harness (westonharness.h,
// kwinharness.h, gnomeharness.h) adds its input, pixels and window state.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "xharness.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct org_kde_kwin_fake_input;
struct _GDBusConnection;

struct TDesktop {
    const char* Name = "";  // "weston", "KWin", "GNOME Shell"
    pid_t Pid = -1;         // the compositor, leader of its process group
    std::vector<pid_t> Buses;  // the private dbus-daemons
    // Who runs the compositor and the programs under test: 65534 for a test
    // run as root, otherwise the test's own user.
    uid_t Uid = 0;
    gid_t Gid = 0;
    std::string Dir;      // scratch, removed by StopDesktop
    std::string Runtime;  // XDG_RUNTIME_DIR, inside Dir
    std::string Socket = "wayland-0";  // WAYLAND_DISPLAY
    std::string Bus, SystemBus;  // D-Bus addresses (empty: none)
    std::string Log;      // the compositor's standard output and error
    int Width = 1024, Height = 768;  // the one output, at the origin
    int Scale = 1;                   // its scale
    // The test's own connections: Wayland (KWin's fake input) and D-Bus
    // (GNOME's remote desktop session, names the shell answers).
    wl_display* Dpy = nullptr;
    pid_t Connector = -1;  // holds Dpy's end as the desktop's user
    int ConnectorFd = -1;
    wl_registry* Registry = nullptr;
    wl_seat* Seat = nullptr;
    org_kde_kwin_fake_input* FakeInput = nullptr;
    _GDBusConnection* Dbus = nullptr;
    std::string RemoteSession;  // object path of GNOME's input session
    unsigned Queries = 0;       // KWin scripts run, for their names
};

// A window as the compositor places it: its content, in output pixels.
struct TDesktopWindow {
    int X = 0, Y = 0, Width = 0, Height = 0;
    int Pid = -1;
};

// The first of Tools missing from PATH (setpriv only when run as root).
bool DesktopToolsMissing(std::vector<std::string> Tools, std::string& Missing);

// The scratch directory (Dir, Runtime) for a desktop called Name, owned by
// the desktop's user.
bool MakeDesktopDir(TDesktop& D, const char* Name, std::string& Error);
// Starts a private bus (dbus-daemon --session) as the desktop's user, with
// its socket in Dir; its address in Address.
bool StartDesktopBus(TDesktop& D, const std::string& SocketName, std::string& Address, std::string& Error);
// Starts the compositor Argv as the desktop's user in a process group of
// its own, with Env added to a plain environment (PATH, HOME, the runtime
// directory, the buses, Mesa's software renderer), its output in Log;
// waits for Socket to accept clients. False with the reason and the log's
// last lines in Error.
bool StartCompositor(TDesktop& D, const std::vector<std::string>& Argv, const std::vector<std::string>& Env,
                     std::string& Error);
// Ends the compositor, the buses and the connections, removes Dir; safe
// to call twice.
void StopDesktop(TDesktop& D);
// The end of the compositor's log, for messages.
std::string DesktopLogTail(const TDesktop& D);

// The test's own Wayland connection (D.Dpy), made by a process of the
// desktop's user that stays for as long as it is open: KWin offers what a
// test needs only to its own user's processes, and fake input only to one
// whose executable it can read, so that process runs a copy of
// kelvor_desk_connect in Dir. False on failure.
bool ConnectAsDesktopUser(TDesktop& D);
// Closes it and what was bound on it.
void StopDesktopConnection(TDesktop& D);
// Connects D.Dbus to the desktop's session bus; false with the reason,
// which names Whose bus it is.
bool ConnectDesktopBus(TDesktop& D, const std::string& Whose, std::string& Error);

// Put before a program's arguments to run it as the desktop's user, and
// its environment there (the runtime directory, WAYLAND_DISPLAY, the bus).
std::vector<std::string> AsDesktopUser(const TDesktop& D);
std::vector<std::string> DesktopEnv(const TDesktop& D);
void GiveToDesktopUser(const TDesktop& D, const std::string& Path);

// Runs a helper program as the desktop's user with its environment; true
// when it ended with status 0 within the limit.
bool RunDesktopTool(const TDesktop& D, const std::vector<std::string>& Argv, std::string& Out,
                    const std::string& Dir = "");

// An image file (PNG) as the pixels of a rectangle of it, through
// ImageMagick, alpha dropped; the whole image for a Width of 0. Empty on
// failure.
TPixels ReadImageFile(const std::string& Path, int X, int Y, int Width, int Height);

// The evdev code of the first key whose unshifted symbol is Keysym in the
// default (us) keymap; -1 if none.
int EvdevCodeOf(uint32_t Keysym);
// Linux button codes of X buttons 1, 2, 3.
uint32_t EvdevButton(unsigned int Button);
