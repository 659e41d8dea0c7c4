// Whole processes under Wine: RunApp's Windows path from start-up to exit,
// start-up failures, the console, and the close helper post_close.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "backend.h"
#include "win32_backend.h"

namespace {

std::string Beside(const std::string& Name) { return ExtractDir(ExecutablePath()) + Name; }

struct TChild {
    PROCESS_INFORMATION Info = {};
    std::string Out, Err;
    std::thread OutReader, ErrReader;
    DWORD Status = 0xFFFFFFFF;
};

void ReadAll(HANDLE Pipe, std::string& Into) {
    char Buf[4096];
    DWORD N;
    while (ReadFile(Pipe, Buf, sizeof Buf, &N, nullptr) && N > 0) Into.append(Buf, N);
    CloseHandle(Pipe);
}

// Starts Program with Args, its output into pipes read as it runs. With
// NoStdout its standard output is no handle at all.
bool Start(TChild& Child, const std::string& Program, const std::string& Args, bool NoStdout = false) {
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
    std::string CommandLine = "\"" + Program + "\" " + Args;
    BOOL Ok = CreateProcessA(Program.c_str(), &CommandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup,
                             &Child.Info);
    CloseHandle(OutWrite);
    CloseHandle(ErrWrite);
    if (!Ok) {
        CloseHandle(OutRead);
        CloseHandle(ErrRead);
        return false;
    }
    Child.OutReader = std::thread(ReadAll, OutRead, std::ref(Child.Out));
    Child.ErrReader = std::thread(ReadAll, ErrRead, std::ref(Child.Err));
    return true;
}

// Waits for the end (killing the child after a minute, which fails the
// test through its status) and collects all output.
DWORD Finish(TChild& Child) {
    if (WaitForSingleObject(Child.Info.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(Child.Info.hProcess, 999);
    WaitForSingleObject(Child.Info.hProcess, INFINITE);
    GetExitCodeProcess(Child.Info.hProcess, &Child.Status);
    Child.OutReader.join();
    Child.ErrReader.join();
    CloseHandle(Child.Info.hProcess);
    CloseHandle(Child.Info.hThread);
    return Child.Status;
}

DWORD RunChild(const std::string& Program, const std::string& Args, std::string* Out = nullptr, std::string* Err = nullptr,
          bool NoStdout = false) {
    TChild Child;
    if (!Start(Child, Program, Args, NoStdout)) return 0xFFFFFFFF;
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
    const struct {
        const char* Args;
        int Frames;
        bool Fullscreen;
    } Cases[] = {
        {"frames 30", 30, KELVOR_FULLSCREEN != 0},
        // The display mode is asked for and given back; Xvfb refuses it.
        {"fullscreen 5", 5, true},
    };
    for (const auto& C : Cases) {
        std::string Out, Err, N = std::to_string(C.Frames);
        EXPECT_EQ(RunChild(Beside("win32_probe.exe"), C.Args, &Out, &Err), 0u) << C.Args << "\n" << Err;
        EXPECT_EQ(Err, "") << C.Args;
        EXPECT_EQ(Out.find("AppDir " + ExtractDir(ExecutablePath()) + "\n"), 0u) << Out;
        EXPECT_NE(Out.find(std::string("\nFullscreen ") + (C.Fullscreen ? "1" : "0") + "\n"), std::string::npos) << Out;
        EXPECT_NE(Out.find(" run 0x037f\n"), std::string::npos) << Out;
        EXPECT_NE(Out.find("window 0 0 640 480\n"), std::string::npos) << Out;
        EXPECT_NE(Out.find("close after " + N + " frames\nframes " + N + " FrameCount "), std::string::npos) << Out;
        std::cout << C.Args << ": " << Out;
    }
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
        // Let it draw a while before the request.
        Sleep(300);
        EXPECT_EQ(RunChild(Beside("post_close.exe"), ""), 0u);
    } else {
        TerminateProcess(Probe.Info.hProcess, 998);
    }
    EXPECT_EQ(Finish(Probe), 0u) << Probe.Err;
    EXPECT_EQ(Probe.Err, "");
    EXPECT_NE(Probe.Out.find("close after "), std::string::npos) << Probe.Out;
    EXPECT_EQ(Probe.Out.find("close after 0 frames"), std::string::npos) << Probe.Out;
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

}  // namespace
