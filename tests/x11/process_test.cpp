// SPDX-License-Identifier: Zlib
// The shell as a whole process: start-up failures, a real run ended by
// Escape, one ended by a close request, what it sets read back from the
// server, and windows nobody sees.
// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "xharness.h"

namespace {

// Runs the program named by SHELL_PROBE as a child and judges it from outside, by its exit status,
// its output and what the X server shows. The start-up failures launch the child directly; the
// ShellRun tests get a server and a child from the fixture and call WaitForWindow before they act
// on the window. Waits have a time limit, so a hang becomes a failed test.
const std::string Probe = SHELL_PROBE;

std::string UnusedDisplay() {
    for (int N = 4000;; ++N) {
        struct stat St;
        std::string Socket = "/tmp/.X11-unix/X" + std::to_string(N);
        std::string Lock = "/tmp/.X" + std::to_string(N) + "-lock";
        // A failing stat counts as absence, and both paths must be absent: if only the socket of
        // 4000 exists, the answer is ":4001".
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
    // With 8 bits per pixel the display can be opened, so start-up gets past the failure of the
    // previous test and stops at the choice of a visual.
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
    // What the server is made to do before the program starts.
    virtual void BeforeStart() {}
    void SetUp() override {
        std::string Error;
        ASSERT_TRUE(StartXServer(Server, Error)) << Error;
        BeforeStart();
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
    // The window manager's request to close W, as the close button sends it,
    // where W has asked for it.
    void SendClose(Window W) {
        EXPECT_TRUE(SendCloseRequest(Server.Dpy, W)) << "the window's WM_PROTOCOLS do not name WM_DELETE_WINDOW";
    }
};

TEST_F(ShellRun, DrawsAndEndsWithStatusZeroOnEscape) {
    ASSERT_NE(WaitForWindow(), 0u) << Child.Err;
    TPixels P = ReadScreen(Server.Dpy, 0, 0, 640, 480);
    for (TRGB C : {P.At(0, 0), P.At(639, 479), P.At(320, 240)}) {
        // The probe clears to 0.2, 0.4 and 0.6, which times 255 are 51, 102 and 153; the tolerance
        // of 1 allows for rounding.
        EXPECT_NEAR(C.R, 51, 1);
        EXPECT_NEAR(C.G, 102, 1);
        EXPECT_NEAR(C.B, 153, 1);
    }
    MovePointer(Server.Dpy, 320, 240);
    // Held until the program ends: a press and release handled in the
    // same pass would never be seen by a frame.
    PressKey(Server.Dpy, XK_Escape, true);
    bool Ended = WaitChild(Child, 10000);
    // Released before the assertion, which would leave the test with the key still down.
    PressKey(Server.Dpy, XK_Escape, false);
    ASSERT_TRUE(Ended);
    EXPECT_EQ(Child.ExitCode, 0);
    // The count varies from run to run, so only the seven characters before it are compared.
    EXPECT_EQ(Child.Out.compare(0, 7, "frames "), 0) << Child.Out;
    EXPECT_EQ(Child.Err, "");
    EXPECT_TRUE(FindWindowsByName(Server.Dpy, "kelvor").empty());
}

TEST_F(ShellRun, ACloseRequestEndsItWithStatusZero) {
    Window W = WaitForWindow();
    ASSERT_NE(W, 0u) << Child.Err;
    SendClose(W);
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

// What a program sets before RunApp, as the server holds it: the title
// (beyond ASCII: WM_NAME holds its bytes, and _NET_WM_NAME the same as
// UTF-8, which window managers show), the size, the size hints that keep it
// (minimum = maximum), and the close protocol.
const std::string OwnTitle = "Sp\xC3\xA4t \xE2\x80\x94 a probe";

class OwnSettingsRun : public ShellRun {
  protected:
    std::vector<std::string> Argv() override { return {Probe, "title", OwnTitle, "size", "500", "300"}; }
};

TEST_F(OwnSettingsRun, AreWhatTheServerHoldsForTheWindow) {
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

    Window Root;
    int X, Y;
    unsigned int Width, Height, Border, Depth;
    ASSERT_TRUE(XGetGeometry(Server.Dpy, W, &Root, &X, &Y, &Width, &Height, &Border, &Depth));
    EXPECT_EQ(Width, 500u);
    EXPECT_EQ(Height, 300u);

    XSizeHints Hints;
    long Supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(Server.Dpy, W, &Hints, &Supplied));
    EXPECT_EQ(Hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(Hints.min_width, 500);
    EXPECT_EQ(Hints.max_width, 500);
    EXPECT_EQ(Hints.min_height, 300);
    EXPECT_EQ(Hints.max_height, 300);

    Atom* Protocols = nullptr;
    int N = 0;
    ASSERT_TRUE(XGetWMProtocols(Server.Dpy, W, &Protocols, &N));
    ASSERT_EQ(N, 1);
    EXPECT_EQ(Protocols[0], XInternAtom(Server.Dpy, "WM_DELETE_WINDOW", True));
    XFree(Protocols);
}

// A window nobody sees: one the window manager never shows (as one that
// starts it minimised, or on another desktop), one hidden after it was
// shown, one covered by another window. The program goes on drawing and
// handling events all the same: a close request ends it.
enum class THidden { NeverShown, Unmapped, Covered };

class HiddenRun : public ShellRun, public ::testing::WithParamInterface<THidden> {
  protected:
    std::vector<std::string> Argv() override { return {Probe, "report"}; }
    // Redirected maps reach the test, which never grants them: a window
    // manager that keeps every new window unmapped.
    void BeforeStart() override {
        if (GetParam() != THidden::NeverShown) return;
        XSelectInput(Server.Dpy, DefaultRootWindow(Server.Dpy), SubstructureRedirectMask);
        XSync(Server.Dpy, False);
    }
    // The last "frame N" the program has written, 0 before the first.
    long LastReportedFrame() {
        const size_t At = Child.Out.rfind("frame ");
        return At == std::string::npos ? 0 : std::atol(Child.Out.c_str() + At + 6);
    }
    bool FramesAfter(long Frame) {
        return PumpUntil(Child, 20000, [&] { return LastReportedFrame() > Frame || Child.Exited; }) &&
               LastReportedFrame() > Frame;
    }
    int MapState(Window W) {
        XWindowAttributes A;
        return XGetWindowAttributes(Server.Dpy, W, &A) ? A.map_state : -1;
    }
};

TEST_P(HiddenRun, GoesOnDrawingAndEndsOnACloseRequest) {
    Window W = 0;
    if (GetParam() == THidden::NeverShown) {
        ASSERT_TRUE(FramesAfter(0)) << Child.Err;
        const std::vector<Window> Found = FindWindowsByName(Server.Dpy, "kelvor");
        ASSERT_EQ(Found.size(), 1u);
        W = Found[0];
    } else {
        W = WaitForWindow();
        ASSERT_NE(W, 0u) << Child.Err;
        if (GetParam() == THidden::Unmapped) {
            XUnmapWindow(Server.Dpy, W);
        } else {
            XSetWindowAttributes Cover;
            Cover.override_redirect = True;
            Cover.background_pixel = BlackPixel(Server.Dpy, DefaultScreen(Server.Dpy));
            Window Over = XCreateWindow(Server.Dpy, DefaultRootWindow(Server.Dpy), 0, 0, 1024, 768, 0,
                                        CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel, &Cover);
            XMapRaised(Server.Dpy, Over);
        }
        XSync(Server.Dpy, False);
    }
    if (GetParam() == THidden::Covered) {
        EXPECT_EQ(MapState(W), IsViewable);
        TPixels P = ReadScreen(Server.Dpy, 320, 240, 1, 1);
        ASSERT_FALSE(P.Data.empty());
        EXPECT_LT(P.Data[0].B, 100) << "the window is not covered";
    } else {
        EXPECT_EQ(MapState(W), IsUnmapped);
    }
    // Frames drawn since it was hidden: what has been written so far may
    // be from before.
    Pump(Child);
    ASSERT_TRUE(FramesAfter(LastReportedFrame())) << Child.Err;

    SendClose(W);
    ASSERT_TRUE(WaitChild(Child, 10000));
    EXPECT_EQ(Child.ExitCode, 0);
    EXPECT_EQ(Child.Err, "");
}

std::string HiddenName(const ::testing::TestParamInfo<THidden>& Info) {
    const char* const Names[] = {"NeverShown", "Unmapped", "Covered"};
    return Names[static_cast<int>(Info.param)];
}

INSTANTIATE_TEST_SUITE_P(X11, HiddenRun, ::testing::Values(THidden::NeverShown, THidden::Unmapped, THidden::Covered),
                         HiddenName);

}  // namespace
