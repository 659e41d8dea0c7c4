// SPDX-License-Identifier: Zlib
// Asks the shell's window to close, as the task bar's Close would: finds the
// window of class "OpenGL - OpenGL" and posts WM_CLOSE to it. Exit status 0
// when the message was posted, 1 when there was no such window.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main() {
    // The class name of the shell, spelt out so that this helper needs
    // nothing of it.
    HWND Window = FindWindowA("OpenGL - OpenGL", nullptr);
    if (!Window) return 1;
    return PostMessageA(Window, WM_CLOSE, 0, 0) ? 0 : 1;
}
