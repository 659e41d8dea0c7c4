// SPDX-License-Identifier: Zlib
// Writes the text of the message box on the desktop (a dialog titled
// "Error") to standard output, so that a test can tell which box is up.
// Exit status 0 with the text, 1 when there is no such box.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The box's text is its one static control with text (an icon is a static
// control without).
BOOL CALLBACK TakeText(HWND Child, LPARAM Into) {
    char Class[64], Text[2048];
    if (!GetClassNameA(Child, Class, sizeof Class) || lstrcmpiA(Class, "Static") != 0) return TRUE;
    int N = GetWindowTextA(Child, Text, sizeof Text);
    if (N <= 0) return TRUE;
    reinterpret_cast<std::string*>(Into)->assign(Text, static_cast<size_t>(N));
    return FALSE;
}

}  // namespace

int main() {
    HWND Box = FindWindowA("#32770", "Error");
    if (!Box) return 1;
    std::string Text;
    EnumChildWindows(Box, TakeText, reinterpret_cast<LPARAM>(&Text));
    std::fwrite(Text.data(), 1, Text.size(), stdout);
    std::fflush(stdout);
    return 0;
}
