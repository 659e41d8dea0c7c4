// SPDX-License-Identifier: Zlib
// Whole processes under Wine: RunApp's Windows path from start-up to exit,
// start-up failures, a crash, the full-screen ways out, the console, and the
// close helper post_close.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "backend.h"
#include "win32_platform.h"

using namespace kelvor_shell;

namespace {

std::string Beside(const std::string& Name) { return ExtractDir(ExecutablePath()) + Name; }

struct TChild {
    PROCESS_INFORMATION Info = {};
    // Written by the readers while the child runs: look under Lock.
    std::string Out, Err;
    std::mutex Lock;
    std::thread OutReader, ErrReader;
    // Once the child has ended, its output is read until this tick count
    // at most: a process it started (a crash dialog) may still hold a pipe.
    std::atomic<ULONGLONG> ReadUntil{~0ull};
    DWORD Status = 0xFFFFFFFF;
};

void ReadAll(HANDLE Pipe, std::string& Into, std::mutex& Lock, const std::atomic<ULONGLONG>& Until) {
    char Buf[4096];
    for (;;) {
        DWORD Waiting = 0, N = 0;
        // Fails once every writer has gone.
        if (!PeekNamedPipe(Pipe, nullptr, 0, nullptr, &Waiting, nullptr)) break;
        if (Waiting == 0) {
            if (GetTickCount64() > Until) break;
            Sleep(5);
            continue;
        }
        if (!ReadFile(Pipe, Buf, sizeof Buf, &N, nullptr) || N == 0) break;
        std::lock_guard<std::mutex> Hold(Lock);
        Into.append(Buf, N);
    }
    CloseHandle(Pipe);
}

// Starts Program with Args, its output into pipes read as it runs, on
// Desktop when one is named. With NoStdout its standard output is no handle
// at all. It gets the system's default error mode, as a program started by
// a user does, not the one GoogleTest set for this process.
bool Start(TChild& Child, const std::string& Program, const std::string& Args, bool NoStdout = false,
           const char* Desktop = nullptr) {
    SECURITY_ATTRIBUTES Inherit = {sizeof Inherit, nullptr, TRUE};
    HANDLE OutRead, OutWrite, ErrRead, ErrWrite;
    if (!CreatePipe(&OutRead, &OutWrite, &Inherit, 0) || !CreatePipe(&ErrRead, &ErrWrite, &Inherit, 0)) return false;
    SetHandleInformation(OutRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(ErrRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA Startup = {};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdInput = nullptr;
    Startup.hStdOutput = NoStdout ? nullptr : OutWrite;
    Startup.hStdError = ErrWrite;
    Startup.lpDesktop = const_cast<char*>(Desktop);
    std::string CommandLine = "\"" + Program + "\" " + Args;
    BOOL Ok = CreateProcessA(Program.c_str(), &CommandLine[0], nullptr, nullptr, TRUE,
                             CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr, &Startup, &Child.Info);
    CloseHandle(OutWrite);
    CloseHandle(ErrWrite);
    if (!Ok) {
        CloseHandle(OutRead);
        CloseHandle(ErrRead);
        return false;
    }
    Child.OutReader =
        std::thread(ReadAll, OutRead, std::ref(Child.Out), std::ref(Child.Lock), std::cref(Child.ReadUntil));
    Child.ErrReader =
        std::thread(ReadAll, ErrRead, std::ref(Child.Err), std::ref(Child.Lock), std::cref(Child.ReadUntil));
    return true;
}

// Waits until the running child has written Text on its standard output;
// false after LimitMs.
bool WaitForText(TChild& Child, const std::string& Text, ULONGLONG LimitMs) {
    const ULONGLONG End = GetTickCount64() + LimitMs;
    for (;;) {
        {
            std::lock_guard<std::mutex> Hold(Child.Lock);
            if (Child.Out.find(Text) != std::string::npos) return true;
        }
        if (GetTickCount64() > End) return false;
        Sleep(10);
    }
}

// Waits for the end (killing the child after a minute, which fails the
// test through its status) and collects all output.
DWORD Finish(TChild& Child) {
    if (WaitForSingleObject(Child.Info.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(Child.Info.hProcess, 999);
    WaitForSingleObject(Child.Info.hProcess, INFINITE);
    GetExitCodeProcess(Child.Info.hProcess, &Child.Status);
    Child.ReadUntil = GetTickCount64() + 5000;
    Child.OutReader.join();
    Child.ErrReader.join();
    CloseHandle(Child.Info.hProcess);
    CloseHandle(Child.Info.hThread);
    return Child.Status;
}

DWORD RunChild(const std::string& Program, const std::string& Args, std::string* Out = nullptr, std::string* Err = nullptr,
               bool NoStdout = false, const char* Desktop = nullptr) {
    TChild Child;
    if (!Start(Child, Program, Args, NoStdout, Desktop)) return 0xFFFFFFFF;
    DWORD Status = Finish(Child);
    if (Out) *Out = Child.Out;
    if (Err) *Err = Child.Err;
    return Status;
}

HWND WaitForAppWindow() {
    for (int I = 0; I < 600; ++I) {
        if (HWND W = FindWindowA(WindowClassName, nullptr)) return W;
        Sleep(50);
    }
    return nullptr;
}

TEST(PostClose, ExitsOneWithoutAWindow) {
    ASSERT_EQ(FindWindowA(WindowClassName, nullptr), nullptr);
    EXPECT_EQ(RunChild(Beside("post_close.exe"), ""), 1u);
}

TEST(RunApp, DrawsFramesAndEndsWhenOnFrameSetsQuit) {
    std::string Out, Err;
    EXPECT_EQ(RunChild(Beside("win32_probe.exe"), "frames 30", &Out, &Err), 0u) << Err;
    EXPECT_EQ(Err, "");
    EXPECT_EQ(Out.find("AppDir " + ExtractDir(ExecutablePath()) + "\n"), 0u) << Out;
    // The build's own setting.
    EXPECT_NE(Out.find(std::string("\nFullscreen ") + (KELVOR_FULLSCREEN ? "1" : "0") + "\n"), std::string::npos) << Out;
    EXPECT_NE(Out.find(" run 0x037f\n"), std::string::npos) << Out;
    // How the system reports crashes is left as it was.
    EXPECT_NE(Out.find("error mode entry 0x0000 run 0x0000\n"), std::string::npos) << Out;
    EXPECT_NE(Out.find("window 0 0 640 480\n"), std::string::npos) << Out;
    EXPECT_NE(Out.find("\ntitle kelvor\n"), std::string::npos) << Out;
    EXPECT_NE(Out.find("close after 30 frames\n"), std::string::npos) << Out;
    EXPECT_NE(Out.find("\nframes 30 FrameCount "), std::string::npos) << Out;
    std::cout << Out;
}

TEST(RunApp, ATitleSetBeforeRunAppIsTheWindowsText) {
    std::string Out, Err;
    EXPECT_EQ(RunChild(Beside("win32_probe.exe"), "title \"A title of its own\" frames 1", &Out, &Err), 0u) << Err;
    EXPECT_NE(Out.find("\ntitle A title of its own\n"), std::string::npos) << Out;
}

TEST(RunApp, ACloseRequestFromPostCloseEndsTheProgram) {
    TChild Probe;
    ASSERT_TRUE(Start(Probe, Beside("win32_probe.exe"), "wait"));
    HWND Window = WaitForAppWindow();
    EXPECT_NE(Window, nullptr) << "no window of class " << WindowClassName;
    if (Window) {
        RECT R;
        GetWindowRect(Window, &R);
        EXPECT_EQ(R.right - R.left, 640);
        EXPECT_EQ(R.bottom - R.top, 480);
        EXPECT_EQ(GetWindowLongA(Window, GWL_STYLE) & WS_POPUP, static_cast<LONG>(WS_POPUP));
        // Drawing before the request, however slowly a loaded machine runs it.
        EXPECT_TRUE(WaitForText(Probe, "drew 5 frames\n", 30000)) << "no frames drawn";
        EXPECT_EQ(RunChild(Beside("post_close.exe"), ""), 0u);
    } else {
        TerminateProcess(Probe.Info.hProcess, 998);
    }
    EXPECT_EQ(Finish(Probe), 0u) << Probe.Err;
    EXPECT_EQ(Probe.Err, "");
    const size_t Close = Probe.Out.find("close after ");
    ASSERT_NE(Close, std::string::npos) << Probe.Out;
    EXPECT_GE(std::atol(Probe.Out.c_str() + Close + 12), 5) << Probe.Out;
    EXPECT_EQ(FindWindowA(WindowClassName, nullptr), nullptr);
}

TEST(RunApp, StartUpFailuresGiveOneLineAndStatusOne) {
    std::string Out, Err;
    EXPECT_EQ(RunChild(Beside("win32_probe.exe"), "nowindow", &Out, &Err), 1u);
    EXPECT_EQ(Err, "win32_probe.exe: the window could not be created\r\n");
    EXPECT_EQ(Out, "");

    // The first console write finds no standard output.
    EXPECT_EQ(RunChild(Beside("win32_probe.exe"), "frames 3", nullptr, &Err, true), 1u);
    EXPECT_EQ(Err.find("win32_probe.exe: cannot write to standard output: "), 0u) << Err;
    EXPECT_EQ(Err.find('\n'), Err.size() - 1) << Err;
}

// A GLU32.dll beside the program that is no library at all: the system
// takes it before its own, and the line names it where the system's text
// leaves the place.
TEST(RunApp, AGLULibraryThatIsNoImageIsNamedInTheLine) {
    char Temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, Temp), 0u);
    const std::string Dir = std::string(Temp) + "kelvor-bad-glu-" + std::to_string(GetCurrentProcessId()) + "\\";
    ASSERT_TRUE(CreateDirectoryA(Dir.c_str(), nullptr)) << Dir;
    const std::string Probe = Dir + "win32_probe.exe", Glu = Dir + "GLU32.dll";
    ASSERT_TRUE(CopyFileA(Beside("win32_probe.exe").c_str(), Probe.c_str(), TRUE));
    std::FILE* F = std::fopen(Glu.c_str(), "wb");
    ASSERT_NE(F, nullptr);
    std::fputs("not a library\n", F);
    std::fclose(F);

    std::string Out, Err;
    const DWORD Status = RunChild(Probe, "frames 3", &Out, &Err);
    DeleteFileA(Glu.c_str());
    DeleteFileA(Probe.c_str());
    RemoveDirectoryA(Dir.c_str());
    std::printf("%s", Err.c_str());
    EXPECT_EQ(Status, 1u);
    EXPECT_EQ(Out, "");
    EXPECT_EQ(Err, "win32_probe.exe: cannot load the GLU library GLU32.dll: " +
                       SystemMessage(ERROR_BAD_EXE_FORMAT, "GLU32.dll") + "\r\n");
    EXPECT_EQ(Err.find('%'), std::string::npos) << Err;
}

// The test set-up, not the program, keeps crash dialogs away: Wine's
// debugger reports the crash and the program ends, so no run waits on it.
TEST(RunApp, ACrashEndsTheProgramWithNoDialogWaiting) {
    std::string Out;
    EXPECT_EQ(RunChild(Beside("win32_probe.exe"), "crash", &Out), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION))
        << "999: still running after a minute, a dialog waits";
    EXPECT_NE(Out.find("window 0 0 640 480\n"), std::string::npos) << Out;
}

// Wine shows a desktop of a name of its own as a virtual desktop, here of
// 1024 x 768, in which the display mode can be switched as on a real
// display, and a program started later sees what the one before left.
// What Wine cannot show: a real monitor and driver taking 640 x 480 at 16
// bits, the window then covering the whole screen, a console event coming
// from the console itself, and what the system does with the mode when a
// program crashes or is ended from outside (which no program can answer).
const char* const FullscreenDesktop = "kelvor-fullscreen";

bool MakeFullscreenDesktop() {
    static HDESK Desktop = nullptr;
    if (Desktop) return true;
    HKEY Key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &Key, nullptr) != ERROR_SUCCESS)
        return false;
    const char Size[] = "1024x768";
    RegSetValueExA(Key, FullscreenDesktop, 0, REG_SZ, reinterpret_cast<const BYTE*>(Size), sizeof Size);
    RegCloseKey(Key);
    Desktop = CreateDesktopA(FullscreenDesktop, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    return Desktop != nullptr;
}

// The display mode as a program on that desktop sees it. Asked by a program
// started there, not by this one visiting: Wine 10 then gives the desktop
// this process's view of the display, the X server's three modes, and
// every program started on it afterwards has its switch refused.
std::string DesktopMode() {
    std::string Out;
    if (RunChild(Beside("win32_probe.exe"), "display", &Out, nullptr, false, FullscreenDesktop) != 0)
        return "the probe failed: " + Out;
    return Out;
}

TEST(FullScreen, EveryWayOutAfterTheSwitchGivesTheDisplayModeBack) {
    ASSERT_TRUE(MakeFullscreenDesktop());
    ASSERT_EQ(DesktopMode().find("display 1024x768x"), 0u) << DesktopMode();
    const struct {
        const char* Desktop;
        const char* Args;
        bool NoStdout;
        DWORD Status;
        const char* Err;  // how standard error starts
        const char* Out;  // what it wrote
    } Cases[] = {
        // Xvfb's own screen refuses the mode: the window is put on the
        // desktop as it is, and nothing is given back.
        {nullptr, "fullscreen frames 5", false, 0, "", "display 1024x768x32\nwindow 0 0 640 480\nclose after 5 frames\n"},
        // Given back before RunApp returns.
        {FullscreenDesktop, "fullscreen frames 5", false, 0, "",
         "display 640x480x16\nwindow 0 0 640 480\nclose after 5 frames\ndisplay 1024x768x32\nframes 5 "},
        // Switched already when the window is refused.
        {FullscreenDesktop, "fullscreen nowindow", false, 1, "win32_probe.exe: the window could not be created\r\n",
         "display 640x480x16\n"},
        // The first console write, in OnInit, fails.
        {FullscreenDesktop, "fullscreen frames 3", true, 1, "win32_probe.exe: cannot write to standard output: ", nullptr},
        // Ended from its console by the system's own routine, which calls
        // the handlers registered: Windows ends it with STATUS_CONTROL_C_EXIT,
        // Wine 8 with 0. Either way RunApp never returns (no "frames" line).
        {FullscreenDesktop, "fullscreen console", false, static_cast<DWORD>(STATUS_CONTROL_C_EXIT), "",
         "display 640x480x16\n"},
    };
    for (const auto& C : Cases) {
        std::string Out, Err;
        const DWORD Status = RunChild(Beside("win32_probe.exe"), C.Args, &Out, &Err, C.NoStdout, C.Desktop);
        const bool Console = C.Status == static_cast<DWORD>(STATUS_CONTROL_C_EXIT);
        if (Console && Status == 0) {
            EXPECT_EQ(Out.find("frames "), std::string::npos) << C.Args << ": RunApp returned\n" << Out;
        } else {
            EXPECT_EQ(Status, C.Status) << C.Args << "\n" << Err;
        }
        EXPECT_EQ(Err.find(C.Err), 0u) << C.Args << "\n" << Err;
        if (C.Out) {
            EXPECT_NE(Out.find(C.Out), std::string::npos) << C.Args << "\n" << Out;
        }
        // The program's own last word on it, after the shell's exit handlers.
        const size_t AtExit = Err.rfind("display ");
        EXPECT_TRUE(AtExit != std::string::npos && Err.compare(AtExit, 17, "display 1024x768x") == 0 &&
                    Err.find(" at exit", AtExit) != std::string::npos)
            << C.Args << ": left the mode switched\n" << Err;
        const std::string After = DesktopMode();
        EXPECT_EQ(After.find("display 1024x768x"), 0u) << C.Args << ": the mode stayed, " << After;
        // Left switched, it would spoil the cases after it.
        if (After.find("display 1024x768x") != 0) break;
    }
}

}  // namespace
