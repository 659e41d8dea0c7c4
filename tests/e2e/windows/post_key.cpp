// SPDX-License-Identifier: Zlib
// Posts a key-down message to the shell's window, as another program may:
// the message arrives, the system's key state does not change.
//
//   post_key CODE LPARAM    WM_KEYDOWN with that wParam and lParam
//
// Exit status 0 when the message was posted, 1 when there was no window of
// class "OpenGL - OpenGL", 2 on bad arguments.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const WPARAM Code = std::strtoul(argv[1], nullptr, 0);
    const LPARAM LParam = static_cast<LPARAM>(std::strtoul(argv[2], nullptr, 0));
    HWND Window = FindWindowA("OpenGL - OpenGL", nullptr);
    if (!Window) return 1;
    return PostMessageA(Window, WM_KEYDOWN, Code, LParam) ? 0 : 1;
}
