// Internals of the Win32/WGL back end, shared by its files and its tests.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

#include "wnd_util.h"

// The WGL functions, taken from the opened GL library rather than linked,
// so that OpenGL32.dll is bound by name like every other GL entry point.
struct TWGLEntries {
    HGLRC(WINAPI* wglCreateContext)(HDC DC);
    BOOL(WINAPI* wglMakeCurrent)(HDC DC, HGLRC RC);
    BOOL(WINAPI* wglDeleteContext)(HGLRC RC);
    PROC(WINAPI* wglGetProcAddress)(LPCSTR Name);
};

extern TWGLEntries WGL;

extern WNDCLASSA AppWndClass;
extern HWND AppWnd;
extern HDC AppDC;
extern HGLRC AppRC;

// The display-mode record that CreateAppWindow fills (and, full screen,
// hands to ChangeDisplaySettingsA).
extern DEVMODEA AppDisplayMode;

LRESULT CALLBACK WndProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);

// The clock's arithmetic: a performance-counter reading and its frequency
// (> 0) to a 32-bit millisecond stamp, Counter * 1000 / Frequency truncated,
// with no digit of the product lost to floating point.
int32_t TimeStampOf(int64_t Counter, int64_t Frequency);

// The side-specific code of a Shift key message (160 left, 161 right), told
// by the scan code in bits 16..23 of its lParam; NoSideKey for any other.
const int NoSideKey = -1;
int ShiftSideKey(LPARAM LParam);
