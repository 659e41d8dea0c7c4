// SPDX-License-Identifier: Zlib
// Writes the text of the message box on the desktop (a dialog titled
// "Error") to standard output in UTF-8, whatever the ANSI code page of
// either program, so that a test can tell which box is up and read every
// letter of its text.
// Exit status 0 with the text, 1 when there is no such box.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The box's text is its one static control with text (an icon is a static
// control without).
BOOL CALLBACK TakeText(HWND Child, LPARAM Into) {
    char Class[64];
    wchar_t Text[2048];
    if (!GetClassNameA(Child, Class, sizeof Class) || lstrcmpiA(Class, "Static") != 0) return TRUE;
    int N = GetWindowTextW(Child, Text, sizeof Text / sizeof Text[0]);
    if (N <= 0) return TRUE;
    char Utf8[4 * 2048];
    int M = WideCharToMultiByte(CP_UTF8, 0, Text, N, Utf8, sizeof Utf8, nullptr, nullptr);
    reinterpret_cast<std::string*>(Into)->assign(Utf8, static_cast<size_t>(M > 0 ? M : 0));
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
