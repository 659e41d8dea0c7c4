// SPDX-License-Identifier: Zlib
// Internals of the Win32/WGL back end, shared by its files and its tests;
// the contract it fulfils is backend.h.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>

#include "backend.h"

namespace kelvor_shell {

// The WGL functions, taken from the opened GL library rather than linked,
// so that OpenGL32.dll is bound by name like every other GL entry point;
// rows as in the GL lists of opengl15.h, without the kinds (the recorder is
// GL's alone).
#define WGL_ENTRY_POINTS(X, T)                     \
    X(T, HGLRC, wglCreateContext, (HDC DC))        \
    X(T, BOOL, wglMakeCurrent, (HDC DC, HGLRC RC)) \
    X(T, BOOL, wglDeleteContext, (HGLRC RC))       \
    X(T, PROC, wglGetProcAddress, (LPCSTR Name))

struct TWGLEntries {
    WGL_ENTRY_POINTS(GL15_POINTER, WGL)
};

// Bound from OpenGL32.dll before the window is made, and kept apart from
// the window's state for that.
extern TWGLEntries WGL;

// The state of the window, zero until CreateAppWindow fills it; each start
// begins from a zero record.
struct TWin32 {
    // The class that is registered.
    WNDCLASSA AppWndClass;
    HWND AppWnd;
    // The window's device context, got once and kept until the window goes;
    // the buffers are swapped on it.
    HDC AppDC;
    HGLRC AppRC;
    // The display-mode record that CreateAppWindow fills (and, full screen,
    // hands to ChangeDisplaySettingsA).
    DEVMODEA AppDisplayMode;
};

extern TWin32 Win32;

// Registered for console events once the display mode is switched: gives
// the mode back and leaves the event to the default handling (FALSE), so
// that Ctrl+C, closing the console or logging off end the program as before.
BOOL WINAPI RestoreOnConsoleEvent(DWORD Event);

LRESULT CALLBACK WndProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);

// The system's text for a Win32 error code, on one line; Subject (a file's
// name, say) fills the places the text leaves for one, which are dropped
// when it is empty.
std::string SystemMessage(DWORD Code, const std::string& Subject = std::string());

// The clock's arithmetic: a performance-counter reading and its frequency
// (> 0) to a 32-bit millisecond stamp, Counter * 1000 / Frequency truncated,
// with no digit of the product lost to floating point.
int32_t TimeStampOf(int64_t Counter, int64_t Frequency);

// The system's own state of the two Shift keys (GetKeyState of VK_LSHIFT
// and VK_RSHIFT), true while down.
struct TShiftState {
    bool Left;
    bool Right;
};
TShiftState SystemShiftState();

// What a message does to Keys, given the Shift state that the system
// reports with it; true when WndProc answers it with 0 itself, false when
// it goes on to DefWindowProcA. Keys[KeyShift] follows the key messages,
// Keys[KeyLShift] and Keys[KeyRShift] the Shift state alone.
bool KeysFromMessage(UINT Message, WPARAM WParam, TShiftState Shift);

// Keys[KeyLShift] and Keys[KeyRShift] from the Shift state; ProcessEvents
// does this once per call.
void KeysFromShiftState(TShiftState Shift);

}  // namespace kelvor_shell
