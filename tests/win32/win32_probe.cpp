// A program of the shell's own, for whole-process tests under Wine.
//
//   win32_probe frames N      draws N frames, then sets Quit
//   win32_probe fullscreen N  the same with Fullscreen set
//   win32_probe wait          draws until a close request
//   win32_probe nowindow      start-up in which the window cannot be made
//
// Writes through the shell's console output: its directory, Fullscreen, the
// x87 control word at entry and once RunApp runs, the window's rectangle, and
// at the end the frame counts.
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"
#include "win32_backend.h"

static long Frames, FrameLimit = -1;
static unsigned short ControlWordAtEntry;

static unsigned short ControlWord() {
    unsigned short W;
    __asm__ __volatile__("fnstcw %0" : "=m"(W));
    return W;
}

static std::string Hex(unsigned V) {
    static const char Digits[] = "0123456789abcdef";
    std::string S = "0x";
    for (int Shift = 12; Shift >= 0; Shift -= 4) S += Digits[(V >> Shift) & 15];
    return S;
}

static void Init() {
    WriteStdout("AppDir " + AppDir + "\n");
    WriteStdout(std::string("Fullscreen ") + (Fullscreen ? "1" : "0") + "\n");
    WriteStdout("x87 entry " + Hex(ControlWordAtEntry) + " run " + Hex(ControlWord()) + "\n");
    RECT R;
    GetWindowRect(AppWnd, &R);
    WriteStdout("window " + IntToText(R.left) + " " + IntToText(R.top) + " " + IntToText(R.right) + " " +
                IntToText(R.bottom) + "\n");
}

static void Frame() {
    GL.glClearColor(0.2f, 0.4f, 0.6f, 0);
    GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (++Frames == FrameLimit) Quit = true;
}

static void Close() { WriteStdout("close after " + IntToText(static_cast<int32_t>(Frames)) + " frames\n"); }

// Cancels the creation of the shell's window, as a system out of resources
// would refuse it.
static LRESULT CALLBACK RefuseAppWindow(int Code, WPARAM WParam, LPARAM LParam) {
    if (Code == HCBT_CREATEWND) {
        char Class[64] = {};
        GetClassNameA(reinterpret_cast<HWND>(WParam), Class, sizeof Class);
        if (std::strcmp(Class, WindowClassName) == 0) return 1;
    }
    return CallNextHookEx(nullptr, Code, WParam, LParam);
}

int main(int argc, char** argv) {
    ControlWordAtEntry = ControlWord();
    std::string Mode = argc > 1 ? argv[1] : "";
    if (Mode == "frames" || Mode == "fullscreen") FrameLimit = argc > 2 ? std::atol(argv[2]) : 1;
    if (Mode == "fullscreen") Fullscreen = true;
    if (Mode == "nowindow") SetWindowsHookExA(WH_CBT, RefuseAppWindow, nullptr, GetCurrentThreadId());
    OnInit = Init;
    OnFrame = Frame;
    OnClose = Close;
    RunApp();
    WriteStdout("frames " + IntToText(static_cast<int32_t>(Frames)) + " FrameCount " + IntToText(FrameCount) + " FPS " +
                IntToText(FPS) + "\n");
    return 0;
}
