// SPDX-License-Identifier: Zlib
// The back-end contract of wnd_util, whole: first everything a platform back
// end (shell/x11, shell/wayland, shell/win32) supplies, then everything the
// shared shell gives the back ends. A new back end implements the first
// part, may use the second and the state of wnd_util.h, and needs nothing
// else. Nothing here names a window-system type, so shared code stays
// portable.
//
// How RunApp drives a back end, in this order: InitProcess; ExecutablePath
// for AppDir; OpenLibrary and LibrarySymbol (through the OpenGL15 binding)
// for GLLibraryName and GLULibraryName; BindWindowSystem; CreateAppWindowSteps;
// GLEntryPoint for every core GL entry point; then, every pass until Quit,
// ProcessEvents and, when it allows a frame, OnFrame, SwapAppBuffers and
// GetTimeMs; DestroyAppWindow at the end. The program calls GetMousePos and
// SetMousePos from its frame. Everything runs on the one thread.
//
// The Linux program carries two window systems, Wayland and X11: there the
// window half below (CreateAppWindowSteps to SetMousePos, and GLEntryPoint)
// passes every call to the one chosen when the window is created, through a
// table of each (shell/linux). The Windows build has one, called directly.
//
// A program links the shell's archives beside its own code, so no name of
// the shell's may meet one of the program's: everything here, and all the
// back ends' state, is in the namespace kelvor_shell (a C-linkage name that
// cannot be takes the prefix kelvor_shell_), or has internal linkage. The
// calls that wnd_util.h declares (GetTimeMs, DestroyAppWindow,
// ProcessEvents, GetMousePos, SetMousePos, WriteStdout) are part of the
// program's interface and stay global; they are named here only in comments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "wnd_util.h"

namespace kelvor_shell {

// ------------------------------------------------------------------------
// Supplied by each back end
// ------------------------------------------------------------------------

// Process.

// Process-wide set-up, once, at the start of RunApp (signal dispositions).
void InitProcess();
// Full path of the running executable; empty when none can be had.
std::string ExecutablePath();
// "/" on Linux, "\" on Windows: what the path helpers split and join on.
extern const char PathSeparator;
// Whether Path names a file (or a link to one): not a directory, nor on
// Linux a pipe or a device. Path is read as the program's file opens read
// it: its bytes on Linux, in the ANSI code page on Windows.
bool IsRegularFile(const std::string& Path);
// GetTimeMs (wnd_util.h): milliseconds of the system's clock as a 32-bit
// stamp that wraps after 2^32 ms; only differences of two stamps mean
// anything.

// Libraries.

// File names of the libraries the OpenGL15 binding opens.
extern const char* const GLLibraryName;
extern const char* const GLULibraryName;

// Dynamic libraries by file name; null when the library or symbol cannot be
// had. LibraryError describes the last failure.
void* OpenLibrary(const char* FileName);
void* LibrarySymbol(void* Library, const char* Name);
std::string LibraryError();

// A GL entry point: exported by the library, or (for extensions and, on
// Windows, anything past GL 1.1) handed out by the window system.
void* GLEntryPoint(void* GLLibrary, const char* Name);

// A named entry point and the slot its address goes into.
struct TEntryPoint {
    const char* Name;
    void** Slot;
};

// The window system's own GL entry points (GLX or WGL); the shell resolves
// them from the opened GL library with BindWindowSystem.
extern const TEntryPoint WindowSystemEntryPoints[];
extern const size_t WindowSystemEntryPointCount;

// Window.

// The window-system work of CreateAppWindow, its steps in their fixed
// order. True when a window of ScreenWidth x ScreenHeight exists and a
// context is current on it; otherwise it stops at the first step that gave
// nothing, leaving what was made so far, and returns GiveUp with the reason.
bool CreateAppWindowSteps();
// DestroyAppWindow (wnd_util.h): calls OnClose when it is set, with the
// context still current, then releases the context, gives any display mode
// back and destroys the window.
// Shows the frame just drawn: one buffer swap.
void SwapAppBuffers();
// The drawing area in buffer pixels, which the viewport covers: ScreenWidth
// x ScreenHeight, times the monitor's scale where the window system draws
// at it (Wayland); the program's own coordinates stay logical pixels.
void GetDrawingSize(int32_t& Width, int32_t& Height);

// Events and pointer.

// ProcessEvents (wnd_util.h): handles what the window system has pending,
// without waiting: key and button slots of Keys (by the key names of
// wnd_util.h), the pointer position, and Quit on a close request. True when
// RunApp may draw a frame in this pass.
// GetMousePos (wnd_util.h): the pointer's position as the back end last
// learnt it, in window pixels from the top-left corner of the drawing area.
// SetMousePos (wnd_util.h): moves the pointer to P in the window.

// Console.

// One unbuffered system write of up to Len bytes to standard output: the
// bytes written, perhaps fewer than Len, or -1.
long WriteStdoutRaw(const char* Data, size_t Len);
// The system's text for the failure of the I/O call that just failed.
std::string LastIOError();
// One line on standard error, the build's line end added; a failure is
// ignored, there being nowhere left to report it.
void WriteStderrLine(const std::string& Line);
// How a missing image is shown: a console line or a message box.
void ReportMissingFile(const std::string& FileName);
// Whether the texture loader writes a console line for every loaded file.
bool ReportLoadedTextures();

// ------------------------------------------------------------------------
// Given by the shell to the back ends (and to tests)
// ------------------------------------------------------------------------

// State, declared in wnd_util.h and used directly: ScreenWidth, ScreenHeight
// and ScreenBits (the window's size and colour depth), WindowCaption;
// Fullscreen and WindowClassName (the Windows back end's settings); Keys,
// which ProcessEvents writes; Quit, which a close request sets; OnClose,
// which DestroyAppWindow calls.

// "<program>: <Reason>", the form of every line the program writes to
// standard error.
std::string ErrorLine(const std::string& Reason);

// Ends the program with status 1 after one line "<program>: <Reason>" on
// standard error.
[[noreturn]] void StopProgram(const std::string& Reason);

// WriteStdout (wnd_util.h) writes Len bytes to standard output with
// WriteStdoutRaw until all are out; a failure ends the program with an I/O
// error.

// Notes why CreateAppWindowSteps stopped, as one line; returns false, for
// it to return.
bool GiveUp(const std::string& Reason);

// After CreateAppWindow: empty when a window exists and a context is
// current on it, otherwise the reason it gave up.
std::string AppWindowFailure();

// Resolves WindowSystemEntryPoints from the opened GL library; runs before
// CreateAppWindow. False with a reason when one cannot be had.
bool BindWindowSystem(std::string& Reason);

}  // namespace kelvor_shell
