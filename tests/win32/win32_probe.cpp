// SPDX-License-Identifier: Zlib
// A program of the shell's own, for whole-process tests under Wine.
//
//   win32_probe [fullscreen] frames N   draws N frames, then sets Quit
//   win32_probe [fullscreen] wait       draws until a close request, saying
//                                       so after its fifth frame
//   win32_probe [fullscreen] nowindow   start-up in which the window cannot be made
//   win32_probe [fullscreen] crash      a fault in the first frame
//   win32_probe [fullscreen] console    ended from its console in the first
//                                       frame, as Windows does it
//   win32_probe display                 only the display mode, on the desktop
//                                       it was started on
//
// "fullscreen" sets Fullscreen before RunApp, as the full-screen build
// starts; "title TEXT" (after it) sets WindowCaption to TEXT. Writes
// through the shell's console output: its directory, Fullscreen, the x87
// control word and the error mode at entry and once RunApp runs, the
// window's title, the display mode and the window's rectangle, and at the
// end the display mode again and the frame counts; full screen, the mode at
// the exit on standard error.
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"
#include "win32_platform.h"

using namespace kelvor_shell;

static long Frames, FrameLimit = -1;
static bool CrashInFrame, ConsoleEventInFrame, WaitForClose;
static unsigned short ControlWordAtEntry;
static UINT ErrorModeAtEntry;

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

static std::string DisplayMode() {
    DEVMODEA Mode;
    std::memset(&Mode, 0, sizeof Mode);
    Mode.dmSize = sizeof Mode;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &Mode);
    return "display " + IntToText(static_cast<int32_t>(Mode.dmPelsWidth)) + "x" +
           IntToText(static_cast<int32_t>(Mode.dmPelsHeight)) + "x" + IntToText(static_cast<int32_t>(Mode.dmBitsPerPel));
}

static void WriteDisplayMode() { WriteStdout(DisplayMode() + "\n"); }

// Registered before RunApp, so it runs after whatever the shell left to
// the exit: the mode the program leaves, seen from inside. Seen from a
// later program it says little: Wine itself gives back a temporary mode
// some time after its program has gone.
static void WriteDisplayModeAtExit() { WriteStderrLine(DisplayMode() + " at exit"); }
static BOOL WINAPI DisplayModeAtConsoleEvent(DWORD) {
    WriteDisplayModeAtExit();
    return FALSE;
}

static void Init() {
    WriteStdout("AppDir " + AppDir + "\n");
    WriteStdout(std::string("Fullscreen ") + (Fullscreen ? "1" : "0") + "\n");
    WriteStdout("x87 entry " + Hex(ControlWordAtEntry) + " run " + Hex(ControlWord()) + "\n");
    WriteStdout("error mode entry " + Hex(ErrorModeAtEntry) + " run " + Hex(GetErrorMode()) + "\n");
    char Title[256] = {};
    GetWindowTextA(Win32.AppWnd, Title, sizeof Title);
    WriteStdout(std::string("title ") + Title + "\n");
    WriteDisplayMode();
    RECT R;
    GetWindowRect(Win32.AppWnd, &R);
    WriteStdout("window " + IntToText(R.left) + " " + IntToText(R.top) + " " + IntToText(R.right) + " " +
                IntToText(R.bottom) + "\n");
}

static void Frame() {
    if (CrashInFrame) *static_cast<volatile int*>(nullptr) = 1;
    // Wine delivers no console event to a program here. Windows delivers
    // one by starting a thread in the program at kernel32's CtrlRoutine,
    // which calls the handlers registered and, when none takes the event,
    // ends the process: done so here, a handler that was never registered
    // is never called.
    if (ConsoleEventInFrame) {
        typedef DWORD(WINAPI * TCtrlRoutine)(void*);
        auto Routine = reinterpret_cast<TCtrlRoutine>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CtrlRoutine")));
        if (!Routine) StopProgram("kernel32 has no CtrlRoutine");
        HANDLE Thread = CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(Routine),
                                     reinterpret_cast<void*>(static_cast<uintptr_t>(CTRL_C_EVENT)), 0, nullptr);
        WaitForSingleObject(Thread, INFINITE);
        StopProgram("the console event left the program running");
    }
    GL.glClearColor(0.2f, 0.4f, 0.6f, 0);
    GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (++Frames == FrameLimit) Quit = true;
    if (WaitForClose && Frames == 5) WriteStdout("drew 5 frames\n");
}

static void Close() { WriteStdout("close after " + IntToText(static_cast<int32_t>(Frames)) + " frames\n"); }

// Cancels the creation of the shell's window, as a system out of resources
// would refuse it; full screen, the display mode is written first, as it
// is by then.
static LRESULT CALLBACK RefuseAppWindow(int Code, WPARAM WParam, LPARAM LParam) {
    if (Code == HCBT_CREATEWND) {
        char Class[64] = {};
        GetClassNameA(reinterpret_cast<HWND>(WParam), Class, sizeof Class);
        if (std::strcmp(Class, WindowClassName) == 0) {
            if (Fullscreen) WriteDisplayMode();
            return 1;
        }
    }
    return CallNextHookEx(nullptr, Code, WParam, LParam);
}

int main(int argc, char** argv) {
    ControlWordAtEntry = ControlWord();
    ErrorModeAtEntry = GetErrorMode();
    int Arg = 1;
    if (Arg < argc && std::strcmp(argv[Arg], "fullscreen") == 0) {
        Fullscreen = true;
        std::atexit(WriteDisplayModeAtExit);
        // Registered before the shell's, so called after it: the mode the
        // shell's handler left when a console event ends the program.
        SetConsoleCtrlHandler(DisplayModeAtConsoleEvent, TRUE);
        ++Arg;
    }
    if (Arg + 1 < argc && std::strcmp(argv[Arg], "title") == 0) {
        WindowCaption = argv[Arg + 1];
        Arg += 2;
    }
    std::string Mode = Arg < argc ? argv[Arg] : "";
    if (Mode == "display") {
        WriteDisplayMode();
        return 0;
    }
    if (Mode == "frames") FrameLimit = Arg + 1 < argc ? std::atol(argv[Arg + 1]) : 1;
    if (Mode == "wait") WaitForClose = true;
    if (Mode == "crash") CrashInFrame = true;
    if (Mode == "console") ConsoleEventInFrame = true;
    if (Mode == "nowindow") SetWindowsHookExA(WH_CBT, RefuseAppWindow, nullptr, GetCurrentThreadId());
    OnInit = Init;
    OnFrame = Frame;
    OnClose = Close;
    RunApp();
    WriteDisplayMode();
    WriteStdout("frames " + IntToText(static_cast<int32_t>(Frames)) + " FrameCount " + IntToText(FrameCount) + " FPS " +
                IntToText(FPS) + "\n");
    return 0;
}
