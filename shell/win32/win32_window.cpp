// SPDX-License-Identifier: Zlib
// The window side of the Windows back end: display mode, class, window,
// pixel format and WGL context.
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"
#include "win32_platform.h"

namespace kelvor_shell {

TWGLEntries WGL;
TWin32 Win32;

const TEntryPoint WindowSystemEntryPoints[] = {WGL_ENTRY_POINTS(GL15_ENTRY_POINT, WGL)};
const size_t WindowSystemEntryPointCount = sizeof WindowSystemEntryPoints / sizeof WindowSystemEntryPoints[0];

namespace {

HINSTANCE ModuleInstance() { return GetModuleHandleA(nullptr); }

// 1 while the display is in the mode that CreateAppWindow switched it to.
volatile LONG DisplayModeSwitched = 0;

// Back to the mode of the system settings, once, on whichever way out comes
// first; a console event runs this on a thread of its own.
void RestoreDisplayMode() {
    if (InterlockedExchange(&DisplayModeSwitched, 0)) ChangeDisplaySettingsA(nullptr, 0);
}

// A program that stops on a failure (std::exit) or is ended from its
// console would otherwise leave the desktop in the window's mode. A crash is
// left to the system: a display change from a thread that faulted, perhaps
// inside the GL driver or the heap, could hang instead of ending.
void SwitchDisplayMode() {
    // A refused mode leaves the window on the desktop as it is.
    if (ChangeDisplaySettingsA(&Win32.AppDisplayMode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) return;
    DisplayModeSwitched = 1;
    static bool Guarded = false;
    if (Guarded) return;
    Guarded = true;
    std::atexit(RestoreDisplayMode);
    SetConsoleCtrlHandler(RestoreOnConsoleEvent, TRUE);
}

}  // namespace

BOOL WINAPI RestoreOnConsoleEvent(DWORD) {
    RestoreDisplayMode();
    return FALSE;
}

// The first step without a result stops the rest, since each needs what the
// one before made.
bool CreateAppWindowSteps() {
    Quit = false;
    Win32 = TWin32();

    Win32.AppDisplayMode.dmSize = sizeof Win32.AppDisplayMode;
    Win32.AppDisplayMode.dmBitsPerPel = static_cast<DWORD>(ScreenBits);
    Win32.AppDisplayMode.dmPelsWidth = static_cast<DWORD>(ScreenWidth);
    Win32.AppDisplayMode.dmPelsHeight = static_cast<DWORD>(ScreenHeight);
    Win32.AppDisplayMode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    if (Fullscreen) SwitchDisplayMode();

    HINSTANCE Instance = ModuleInstance();
    Win32.AppWndClass.style = CS_HREDRAW | CS_VREDRAW;
    // The executable has no such icon, so Windows shows its default one.
    Win32.AppWndClass.hIcon = LoadIconA(Instance, "MAINICON");
    Win32.AppWndClass.lpfnWndProc = WndProc;
    Win32.AppWndClass.hInstance = Instance;
    Win32.AppWndClass.lpszClassName = WindowClassName;
    Win32.AppWndClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    RegisterClassA(&Win32.AppWndClass);

    Win32.AppWnd = CreateWindowExA(0, WindowClassName, WindowCaption, WS_POPUP, 0, 0, ScreenWidth, ScreenHeight,
                                   nullptr, nullptr, Instance, nullptr);
    if (!Win32.AppWnd) return GiveUp("the window could not be created");

    ShowWindow(Win32.AppWnd, SW_SHOW);
    SetCursorPos(ScreenWidth / 2, ScreenHeight / 2);
    ShowCursor(FALSE);
    SetForegroundWindow(Win32.AppWnd);
    SetFocus(Win32.AppWnd);

    Win32.AppDC = GetDC(Win32.AppWnd);

    PIXELFORMATDESCRIPTOR Format;
    std::memset(&Format, 0, sizeof Format);
    Format.nSize = sizeof Format;
    Format.nVersion = 1;
    Format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    Format.iPixelType = PFD_TYPE_RGBA;
    Format.cColorBits = static_cast<BYTE>(ScreenBits);
    Format.cDepthBits = 24;
    int Index = ChoosePixelFormat(Win32.AppDC, &Format);
    if (Index == 0)
        return GiveUp("no pixel format offers a double-buffered RGBA OpenGL window with " + std::to_string(ScreenBits) +
                      " colour bits and a 24-bit depth buffer");
    if (!SetPixelFormat(Win32.AppDC, Index, &Format))
        return GiveUp("the pixel format " + std::to_string(Index) + " could not be set on the window");

    Win32.AppRC = WGL.wglCreateContext(Win32.AppDC);
    if (!Win32.AppRC) return GiveUp("no WGL rendering context could be created");
    if (!WGL.wglMakeCurrent(Win32.AppDC, Win32.AppRC))
        return GiveUp("the WGL rendering context could not be made current on the window");
    return true;
}

static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA is the 156-byte record");
static_assert((DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT) == 0x001C0000, "display-mode fields");
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR is 40 bytes");
static_assert((PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER) == 0x25, "pixel format flags");

}  // namespace kelvor_shell

using namespace kelvor_shell;

void DestroyAppWindow() {
    if (OnClose) OnClose();
    RestoreDisplayMode();
    WGL.wglMakeCurrent(Win32.AppDC, nullptr);
    WGL.wglDeleteContext(Win32.AppRC);
    ReleaseDC(Win32.AppWnd, Win32.AppDC);
    DestroyWindow(Win32.AppWnd);
    UnregisterClassA(WindowClassName, ModuleInstance());
}

void kelvor_shell::SwapAppBuffers() { SwapBuffers(Win32.AppDC); }

void kelvor_shell::GetDrawingSize(int32_t& Width, int32_t& Height) {
    Width = ScreenWidth;
    Height = ScreenHeight;
}
