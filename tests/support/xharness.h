// SPDX-License-Identifier: Zlib
// Test harness for the real window system: a private Xvfb, real input
// through XTest, real pixels through XGetImage, and child processes whose
// output is collected as they run.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct TXServer {
    pid_t Pid = -1;
    std::string Name;  // ":N"
    Display* Dpy = nullptr;  // the test's own connection
};

// Starts Xvfb (1024x768x24, no TCP; Depth and extra arguments may differ)
// on a display number it picks itself, waits until it accepts clients and
// opens a connection. With DesktopAtoms the atoms a desktop always has
// (WM_DELETE_WINDOW) are created first, as a window manager would. False on
// failure, with the reason in Error.
bool StartXServer(TXServer& Server, std::string& Error, bool DesktopAtoms = true, const std::string& Screen = "1024x768x24");
void StopXServer(TXServer& Server);

// Real input through the server.
void PressKey(Display* Dpy, unsigned long Keysym, bool Down);
void PressButton(Display* Dpy, unsigned int Button, bool Down);
void MovePointer(Display* Dpy, int X, int Y);  // root coordinates
void PointerPosition(Display* Dpy, int& X, int& Y);

struct TRGB {
    uint8_t R, G, B;
};

struct TPixels {
    int X0 = 0, Y0 = 0, Width = 0, Height = 0;
    std::vector<TRGB> Data;  // row after row, top first
    TRGB At(int X, int Y) const { return Data[static_cast<size_t>((Y - Y0) * Width + (X - X0))]; }
};

// What the server shows in a rectangle of the root window.
TPixels ReadScreen(Display* Dpy, int X, int Y, int Width, int Height);

// Whether an executable Name is on PATH.
bool OnPath(const std::string& Name);
// Whether the child Pid has ended (and is reaped now, its group forgotten by
// the watcher); never waits. No child (Pid <= 0) counts as ended.
bool Exited(pid_t Pid);

// A binary PPM of 8 bits a channel (what grim, ImageMagick and the
// screenshot tools write) as pixels whose top-left corner is (X0, Y0);
// empty when it is not one.
TPixels PixelsFromPpm(const std::string& Ppm, int X0 = 0, int Y0 = 0);

// Top-level windows whose WM_NAME is Title (searched below the root).
std::vector<Window> FindWindowsByName(Display* Dpy, const std::string& Title);

// The close request a window manager makes of W: a WM_DELETE_WINDOW message
// if W asked for one in WM_PROTOCOLS, and nothing (false) if it did not,
// where a window manager would kill the client instead.
bool SendCloseRequest(Display* Dpy, Window W);

struct TChild {
    pid_t Pid = -1;
    int OutFd = -1;
    int ErrFd = -1;
    std::string Out;
    std::string Err;
    bool Exited = false;
    int ExitCode = -1;  // exit status, or 128 + signal
};

// Runs Argv[0] with DISPLAY set to Display (empty: unset) and extra
// "NAME=value" settings ("NAME" alone unsets it); stdout and stderr go to
// pipes read by Pump. It gets a Wayland display only through Env: the
// test's WAYLAND_DISPLAY, WAYLAND_SOCKET and XDG_RUNTIME_DIR (where the
// default socket lies) are not passed on. HOME, XDG_CACHE_HOME,
// XDG_CONFIG_HOME and XDG_DATA_HOME name a scratch home of this program's
// (Env may name others), so nothing it runs writes to the real one.
bool StartChild(TChild& Child, const std::vector<std::string>& Argv, const std::string& Display,
                const std::vector<std::string>& Env = {}, const std::string& Dir = "");

// Reads what the child has written so far and notes whether it ended.
void Pump(TChild& Child);

// Waits until one of the child's open pipes has something to read (or has
// been closed) or TimeoutMs passes; true in the first case. Pump reads it.
// With both pipes closed it just waits out the timeout.
bool WaitForOutput(const TChild& Child, int TimeoutMs);

// Pumps until Pred holds or TimeoutMs passes; true if Pred held.
template <typename TPred>
bool PumpUntil(TChild& Child, int TimeoutMs, TPred Pred);

// Pumps until the child ends; false (child killed) after TimeoutMs.
bool WaitChild(TChild& Child, int TimeoutMs);
void KillChild(TChild& Child);

void SleepMs(int Ms);
int64_t NowMs();
int64_t NowUs();  // the same clock as NowMs, for timing when output arrives

template <typename TPred>
bool PumpUntil(TChild& Child, int TimeoutMs, TPred Pred) {
    int64_t End = NowMs() + TimeoutMs;
    for (;;) {
        Pump(Child);
        if (Pred()) return true;
        if (NowMs() >= End) return false;
        SleepMs(5);
    }
}
