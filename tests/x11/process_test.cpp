// SPDX-License-Identifier: Zlib
// The shell as a whole process: start-up failures, a real run ended by
// Escape, and one ended by a close request.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "xharness.h"

namespace {

const std::string Probe = SHELL_PROBE;

std::string UnusedDisplay() {
    for (int N = 4000;; ++N) {
        struct stat St;
        std::string Socket = "/tmp/.X11-unix/X" + std::to_string(N);
        std::string Lock = "/tmp/.X" + std::to_string(N) + "-lock";
        if (stat(Socket.c_str(), &St) != 0 && stat(Lock.c_str(), &St) != 0) return ":" + std::to_string(N);
    }
}

TEST(ShellProcess, WithoutADisplayItStopsWithOneClearLineAndStatusOne) {
    const std::string Unused = UnusedDisplay();
    const struct {
        std::string Display;
        std::string Line;
    } Cases[] = {
        {"", "shell_probe: no X display could be opened (DISPLAY is not set)\n"},
        {Unused, "shell_probe: no X display could be opened (DISPLAY=\"" + Unused + "\")\n"},
    };
    for (const auto& C : Cases) {
        TChild Child;
        ASSERT_TRUE(StartChild(Child, {Probe}, C.Display));
        ASSERT_TRUE(WaitChild(Child, 10000));
        EXPECT_EQ(Child.ExitCode, 1);
        EXPECT_EQ(Child.Err, C.Line);
        EXPECT_EQ(Child.Out, "");
    }
}

TEST(ShellProcess, AScreenWithoutASuitableVisualStopsWithOneLine) {
    TXServer Server;
    std::string Error;
    ASSERT_TRUE(StartXServer(Server, Error, true, "640x480x8")) << Error;
    TChild Child;
    ASSERT_TRUE(StartChild(Child, {Probe}, Server.Name));
    ASSERT_TRUE(WaitChild(Child, 20000));
    StopXServer(Server);
    EXPECT_EQ(Child.ExitCode, 1);
    EXPECT_EQ(Child.Err,
              "shell_probe: the X display offers no double-buffered RGBA visual with alpha and a 24-bit depth buffer\n");
}

class ShellRun : public ::testing::Test {
  protected:
    TXServer Server;
    TChild Child;
    virtual std::vector<std::string> Argv() { return {Probe}; }
    void SetUp() override {
        std::string Error;
        ASSERT_TRUE(StartXServer(Server, Error)) << Error;
        ASSERT_TRUE(StartChild(Child, Argv(), Server.Name));
    }
    void TearDown() override {
        KillChild(Child);
        StopXServer(Server);
    }
    // The window exists and has drawn its first frames: every request of
    // the start has reached the server.
    Window WaitForWindow(const std::string& Title = "kelvor") {
        std::vector<Window> Found;
        PumpUntil(Child, 20000, [&] {
            Found = FindWindowsByName(Server.Dpy, Title);
            if (Found.empty()) return Child.Exited;
            TPixels P = ReadScreen(Server.Dpy, 320, 240, 1, 1);
            return !P.Data.empty() && P.Data[0].B > 140;
        });
        return Found.empty() ? 0 : Found[0];
    }
};

TEST_F(ShellRun, DrawsAndEndsWithStatusZeroOnEscape) {
    ASSERT_NE(WaitForWindow(), 0u) << Child.Err;
    TPixels P = ReadScreen(Server.Dpy, 0, 0, 640, 480);
    for (TRGB C : {P.At(0, 0), P.At(639, 479), P.At(320, 240)}) {
        EXPECT_NEAR(C.R, 51, 1);
        EXPECT_NEAR(C.G, 102, 1);
        EXPECT_NEAR(C.B, 153, 1);
    }
    MovePointer(Server.Dpy, 320, 240);
    // Held until the program ends: a press and release handled in the
    // same pass would never be seen by a frame.
    PressKey(Server.Dpy, XK_Escape, true);
    bool Ended = WaitChild(Child, 10000);
    PressKey(Server.Dpy, XK_Escape, false);
    ASSERT_TRUE(Ended);
    EXPECT_EQ(Child.ExitCode, 0);
    EXPECT_EQ(Child.Out.compare(0, 7, "frames "), 0) << Child.Out;
    EXPECT_EQ(Child.Err, "");
    EXPECT_TRUE(FindWindowsByName(Server.Dpy, "kelvor").empty());
}

TEST_F(ShellRun, ACloseRequestEndsItWithStatusZero) {
    Window W = WaitForWindow();
    ASSERT_NE(W, 0u) << Child.Err;
    XEvent E;
    std::memset(&E, 0, sizeof E);
    E.xclient.type = ClientMessage;
    E.xclient.window = W;
    E.xclient.message_type = XInternAtom(Server.Dpy, "WM_PROTOCOLS", False);
    E.xclient.format = 32;
    E.xclient.data.l[0] = static_cast<long>(XInternAtom(Server.Dpy, "WM_DELETE_WINDOW", False));
    E.xclient.data.l[1] = CurrentTime;
    XSendEvent(Server.Dpy, W, False, NoEventMask, &E);
    XSync(Server.Dpy, False);
    ASSERT_TRUE(WaitChild(Child, 10000));
    EXPECT_EQ(Child.ExitCode, 0);
    EXPECT_EQ(Child.Err, "");
}

TEST_F(ShellRun, LosingTheXServerEndsItWithOneLineAndStatusOne) {
    ASSERT_NE(WaitForWindow(), 0u) << Child.Err;
    StopXServer(Server);
    int64_t Start = NowMs();
    // Generous bound: this checks for a hang, not for speed.
    ASSERT_TRUE(WaitChild(Child, 10000));
    std::printf("ended %lld ms after the server\n", static_cast<long long>(NowMs() - Start));
    EXPECT_EQ(Child.ExitCode, 1);
    EXPECT_EQ(Child.Err, "shell_probe: lost the connection to the X display\n");
}

// A program's own title, set before RunApp and beyond ASCII: WM_NAME holds
// its bytes, and _NET_WM_NAME the same as UTF-8, which window managers show.
const std::string OwnTitle = "Sp\xC3\xA4t \xE2\x80\x94 a probe";

class TitledRun : public ShellRun {
  protected:
    std::vector<std::string> Argv() override { return {Probe, "title", OwnTitle}; }
};

TEST_F(TitledRun, ATitleSetBeforeRunAppNamesTheWindow) {
    Window W = WaitForWindow(OwnTitle);
    ASSERT_NE(W, 0u) << Child.Err;
    EXPECT_TRUE(FindWindowsByName(Server.Dpy, "kelvor").empty());
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    ASSERT_EQ(XGetWindowProperty(Server.Dpy, W, XInternAtom(Server.Dpy, "_NET_WM_NAME", False), 0, 1024, False,
                                 AnyPropertyType, &Type, &Format, &Count, &After, &Data),
              Success);
    EXPECT_EQ(Type, XInternAtom(Server.Dpy, "UTF8_STRING", False));
    EXPECT_EQ(Format, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Data), Count), OwnTitle);
    if (Data) XFree(Data);
}

}  // namespace
