// SPDX-License-Identifier: Zlib
// kelvor.exe of the Windows build under Wine, on a private Xvfb: real input
// through XTest, real pixels read back from the server, the window Wine
// makes for it, and its console output.
//
// Each test has a Wine session of its own (a private copy of the prefix
// with its own wineserver and desktop, on the test's own X server), shared
// by the program and the helpers that look at it from inside Wine.

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvor_session.h"
#include "leftovers.h"
#include "scene_pixels.h"
#include "xharness.h"

namespace fs = std::filesystem;

namespace {

const std::string WindowsDir = KELVOR_WINDOWS_DIR;
const std::string Program = WindowsDir + "/kelvor.exe";
const std::string PostClose = WindowsDir + "/tests/win32/post_close.exe";
const std::string BoxText = WindowsDir + "/tests/e2e/windows/box_text.exe";
const std::string PostKey = WindowsDir + "/tests/e2e/windows/post_key.exe";
const std::string ExitCode = WindowsDir + "/tests/e2e/windows/exit_code.exe";
const std::string WineRun = WINE_RUN;

// Runs a helper in the program's session to its end; its exit status.
int RunHelper(TKelvorSession& S, const std::vector<std::string>& Argv, std::string* Out = nullptr) {
    TChild H;
    if (!StartIn(S, H, Argv)) return -1;
    // Reading the program's output meanwhile keeps its pipe from filling.
    const bool Ended = PumpUntil(H, S.StartLimitMs, [&] {
        Pump(S.Child);
        return H.Exited;
    });
    if (!Ended) KillChild(H);
    if (Out) *Out = H.Out;
    return H.ExitCode;
}

class KelvorExe : public KelvorSessionTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Program)) << Program << " is missing: build the Windows build first";
        ASSERT_TRUE(LoadArt(WindowsDir + "/gfx/")) << "cannot read the images beside " << Program;
        UseWineSession(S, WineRun);
        ExitDir = MakeTempDir("kelvor-win-exit-");
        ASSERT_NO_FATAL_FAILURE(StartServer());
    }
    void TearDown() override {
        EndWineSession(S);
        KelvorSessionTest::TearDown();
        RemoveScratchDir(ExitDir);
    }
    // Through the launcher, which reads the program's exit code from Wine.
    void Start(const std::string& Exe = Program) {
        ASSERT_TRUE(StartIn(S, Child, WithExitCode(S, ExitCode, ExitDir, {Exe})));
    }
    std::string ExitDir;
};

TEST_F(KelvorExe, TheInstalledCopyOpensItsWindowAtTheOriginAndDrawsTheScene) {
    // cmake --install gives the program, its images, the README and the licence.
    // Moved away from where it was installed, it still finds gfx\ beside it.
    const fs::path Dir = S.Temp = MakeTempDir("kelvor-win-e2e-");
    ASSERT_NO_FATAL_FAILURE(InstallAndMove(WindowsDir, Dir, PortableFiles("kelvor.exe")));

    Start((Dir / "moved" / "kelvor.exe").string());
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;

    // One shown window, 640 x 480 at the screen's origin, titled as the shell's caption.
    ASSERT_NO_FATAL_FAILURE(ExpectOneWindowAtTheOrigin(S));

    // The pointer was put in the window's middle, and nothing else is written
    // on the console: no line per texture in this build.
    int PX, PY;
    PointerPosition(Server.Dpy, PX, PY);
    EXPECT_EQ(PX, 320);
    EXPECT_EQ(PY, 240);
    EXPECT_EQ(Child.Out.rfind("Mouse position X: 320 Y: 240\r", 0), 0u) << Child.Out.substr(0, 200);

    // The first frames: the ground everywhere the player is not, textured
    // from the installed images...
    const TPixels Screen = Screenshot(S);
    ExpectGroundAroundThePlayer(Screen);
    // ...and the player unturned at (320, 240).
    ExpectCentredPlayer(Screen);

    // Escape: status 0 after that frame's line, and the window is gone.
    MovePointer(Server.Dpy, 321, 123);
    ASSERT_TRUE(WaitForLine(S, "Mouse position X: 321 Y: 123\r")) << Child.Out.substr(Child.Out.size() - 200);
    EndWithEscape(S);
    EXPECT_EQ(Child.Err, "");
    std::vector<TLine> Lines;
    EXPECT_TRUE(MouseLines(Child.Out, Lines)) << "a line of another form was written";
    EXPECT_EQ(Child.Out.find('\n'), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(ExpectLastLine(S, "Mouse position X: 321 Y: 123\r"));
    EXPECT_TRUE(ShownWindows(Server.Dpy, "kelvor").empty());
}

TEST_F(KelvorExe, TheMouseLineFollowsThePointerClampedToTheWindowAndLeftShiftKeepsItAtOneHundred) {
    Start();
    ASSERT_TRUE(WaitForFrames(S, 2)) << Child.Err;
    // The window lies at the origin, so the pointer can only leave it to the
    // right or below; there it reads as the width or the height.
    const struct {
        int X, Y;
        const char* Line;
    } Cases[] = {
        {200, 150, "Mouse position X: 200 Y: 150\r"},
        {7, 400, "Mouse position X:   7 Y: 400\r"},
        {0, 0, "Mouse position X:   0 Y:   0\r"},
        {639, 479, "Mouse position X: 639 Y: 479\r"},
        {640, 479, "Mouse position X: 640 Y: 479\r"},
        {800, 600, "Mouse position X: 640 Y: 480\r"},
        {1023, 100, "Mouse position X: 640 Y: 100\r"},
        {100, 767, "Mouse position X: 100 Y: 480\r"},
        {300, 300, "Mouse position X: 300 Y: 300\r"},
    };
    for (const auto& C : Cases) {
        MovePointer(Server.Dpy, C.X, C.Y);
        EXPECT_TRUE(WaitForLine(S, C.Line)) << "pointer at (" << C.X << ", " << C.Y << "): no line " << C.Line
                                            << ", last " << LastLine(S).X << " " << LastLine(S).Y;
    }

    // Right Shift has a code of its own, which the demo does not read.
    PressKey(Server.Dpy, XK_Shift_R, true);
    WaitFrames(S, 10);
    PressKey(Server.Dpy, XK_Shift_R, false);
    WaitFrames(S, 3);
    int X, Y;
    PointerPosition(Server.Dpy, X, Y);
    EXPECT_EQ(X, 300);
    EXPECT_EQ(Y, 300);
    EXPECT_EQ(LastLine(S).X, 300);

    // Left Shift puts the pointer back at (100, 100) in every frame.
    ASSERT_NO_FATAL_FAILURE(CheckLeftShiftHoldsThePointer(S));
    // Let go, the pointer stays where it is moved.
    MovePointer(Server.Dpy, 200, 210);
    EXPECT_TRUE(WaitForLine(S, "Mouse position X: 200 Y: 210\r"));
    WaitFrames(S, 5);
    EXPECT_EQ(LastLine(S).X, 200);
    EXPECT_EQ(LastLine(S).Y, 210);

    std::vector<TLine> All;
    EXPECT_TRUE(MouseLines(Child.Out, All)) << "a line of another form was written";
    EndWithEscape(S);
}

// Left Shift counts as held while the system says it is down, whatever the
// key messages said: a key-up that never reaches Keys cannot leave the
// pointer stuck at (100, 100).
TEST_F(KelvorExe, LeftShiftLetGoUnderAltOrPostedByAnotherProgramLeavesThePointerFree) {
    Start();
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    auto PointerFollows = [&](int X, int Y) {
        MovePointer(Server.Dpy, X, Y);
        char Line[64];
        std::snprintf(Line, sizeof Line, "Mouse position X: %3d Y: %3d\r", X, Y);
        EXPECT_TRUE(WaitForLine(S, Line)) << "no line " << Line << ", last " << LastLine(S).X << " " << LastLine(S).Y;
        WaitFrames(S, 5);
        EXPECT_EQ(LastLine(S).X, X);
        EXPECT_EQ(LastLine(S).Y, Y);
    };

    // Let go while Alt is held, it arrives as a system key-up.
    PressKey(Server.Dpy, XK_Shift_L, true);
    EXPECT_TRUE(PumpUntil(Child, S.LimitMs, [&] { return LastLine(S).X == 100 && LastLine(S).Y == 100; }))
        << "Left Shift did not take the pointer";
    PressKey(Server.Dpy, XK_Alt_L, true);
    WaitFrames(S, 2);
    PressKey(Server.Dpy, XK_Shift_L, false);
    WaitFrames(S, 2);
    PressKey(Server.Dpy, XK_Alt_L, false);
    WaitFrames(S, 3);
    PointerFollows(200, 210);

    // A key-down posted by another program, which changes no key state: the
    // picture of a key-up that was lost.
    EXPECT_EQ(RunHelper(S, {PostKey, "16", "0x002A0001"}), 0) << PostKey;
    WaitFrames(S, 3);
    PointerFollows(250, 260);
    EndWithEscape(S);
}

TEST_F(KelvorExe, WMovesThePlayerAndAAndDTurnTheHeadWithTheBodyFollowing) {
    Start();
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    // Over the window, where key presses go, and away from the player.
    MovePointer(Server.Dpy, 600, 40);
    WaitFrames(S, 2);

    // W: up the window, as the camera stays at the top of the ground.
    const auto [Held, Frames] = HoldKey(S, XK_w, 1000);
    const TPixels Moved = SteadyWindow(S);
    double MoveMisfit;
    const double Y = FitUpright(Moved, 100, MoveMisfit);
    // Movement follows the measured frame times, so the distance follows the
    // time W was held; loosely, as the press and the release may reach the
    // program with different delays on a loaded machine.
    const double FrameMs = Frames ? static_cast<double>(Held) / Frames : Held;
    const double Expected = 0.05 * Held, Slack = std::max(0.5 * Expected, 0.05 * 6 * FrameMs) + 2;
    std::printf("W held %lld ms over %zu frames: moved %.2f px, expected %.2f +- %.2f (misfit %.2f)\n",
                static_cast<long long>(Held), Frames, 240 - Y, Expected, Slack, MoveMisfit);
    EXPECT_NEAR(240 - Y, Expected, Slack);
    EXPECT_LT(MoveMisfit, 8);

    // D: clockwise, the body following more slowly and then catching up.
    const double RestHead = CheckDTurnsTheHead(S, Y);

    // A: back anticlockwise, and the body follows it down.
    double Later = 0;
    const TPose Turning = HoldUntilTheHeadTurns(S, XK_a, Y, RestHead, 20, &Later);
    TPose Back = {320, Y, 0, 0};
    FitAngles(SteadyWindow(S), Back);
    // Nearest to where the time A stayed down after that frame brought it.
    const double Near = Around(Turning.Head, RestHead - 180) - Later;
    const double BackHead = Around(Back.Head, Near - 180), BackBody = Around(Back.Body, BackHead - 180);
    std::printf("A, at rest: head %.2f, body %.2f\n", BackHead, BackBody);
    EXPECT_LT(BackHead, RestHead - 10);
    EXPECT_NEAR(BackBody, BackHead, 2.5);
    EndWithEscape(S);
}

TEST_F(KelvorExe, ACloseRequestEndsItWithStatusZero) {
    Start();
    ASSERT_TRUE(WaitForFrames(S, 2)) << Child.Err;
    // post_close posts WM_CLOSE to the window of class "OpenGL - OpenGL".
    EXPECT_EQ(RunHelper(S, {PostClose}), 0) << PostClose;
    ASSERT_TRUE(WaitChild(Child, S.LimitMs)) << "still running after the close request";
    EXPECT_EQ(ExitCodeOf(S), 0);
    EXPECT_EQ(Child.Err, "");
    ASSERT_FALSE(Child.Out.empty());
    EXPECT_EQ(Child.Out.back(), '\r');
    EXPECT_TRUE(ShownWindows(Server.Dpy, "kelvor").empty());
}

TEST_F(KelvorExe, WithoutGfxEachImageHasAMessageBoxAndTheDemoRunsOnInWhite) {
    const fs::path Dir = S.Temp = MakeTempDir("kelvor-win-e2e-");
    fs::copy_file(Program, Dir / "kelvor.exe");
    Start((Dir / "kelvor.exe").string());

    const std::string WinDir = WinePath(Dir.string());
    const char* const Names[] = {"player_body.tga", "player_head.tga", "ground.tga", "ground1.tga"};
    for (const char* Name : Names) {
        std::vector<Window> Boxes;
        ASSERT_TRUE(PumpUntil(Child, S.StartLimitMs, [&] {
            Boxes = ShownWindows(Server.Dpy, "Error");
            return !Boxes.empty() || Child.Exited;
        }) && !Boxes.empty())
            << "no message box for " << Name;
        ASSERT_EQ(Boxes.size(), 1u);
        // The loading waits on the box: no frame yet.
        EXPECT_EQ(Child.Out, "");
        std::string Text;
        EXPECT_EQ(RunHelper(S, {BoxText}, &Text), 0);
        EXPECT_EQ(Text, "File not found:\r" + WinDir + "\\gfx\\" + Name);

        // Return, with the pointer over the box, dismisses it. (Wine waits
        // two seconds for a window manager to see the box go; there is none.)
        const TGeometry G = GeometryOf(Server.Dpy, Boxes[0]);
        MovePointer(Server.Dpy, G.X + G.Width / 2, G.Y + G.Height / 2);
        PressKey(Server.Dpy, XK_Return, true);
        PressKey(Server.Dpy, XK_Return, false);
        EXPECT_TRUE(PumpUntil(Child, S.LimitMs, [&] { return !GeometryOf(Server.Dpy, Boxes[0]).Viewable; }))
            << "the box for " << Name << " stayed";
    }

    // Then it runs: its window, its lines, and no fifth box.
    MovePointer(Server.Dpy, 630, 470);
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    EXPECT_TRUE(WaitForLine(S, "Mouse position X: 630 Y: 470\r"));
    EXPECT_TRUE(ShownWindows(Server.Dpy, "Error").empty());
    EXPECT_EQ(Child.Out.rfind("Mouse position ", 0), 0u) << Child.Out.substr(0, 200);
    ExpectWhiteAndRunningOn(S);
}

// The program finds its images wherever the folder's name takes it: Cyrillic,
// Greek with the euro sign, Chinese, letters of the session's own code page
// 1252 (the euro sign and the dash where it parts from Latin-1), spaces.
// Its manifest makes its ANSI code page UTF-8, the encoding of the names on
// the disk, so the box names the path in the very letters of the folder
// (kelvor_exe_manifest of the Windows build reads the manifest itself).
TEST_F(KelvorExe, FoldersNamedBeyondASCIIOrWithSpacesFindTheirImages) {
    const fs::path Dir = S.Temp = MakeTempDir("kelvor-win-e2e-");
    S.Env.push_back("LC_ALL=C.UTF-8");
    const char* const Folders[] = {
        "\u0417\u0430\u0433\u0440\u0443\u0437\u043A\u0438",                    // Загрузки
        "\u039B\u03AE\u03C8\u03B5\u03B9\u03C2 \u20AC",                          // Λήψεις €
        "\u4E0B\u8F7D",                                                    // 下载
        "\u20ACuro \u2013 T\u00E9l\u00E9charg\u00E9",
        "kelvor folder with spaces",
    };
    for (const char* Name : Folders) {
        SCOPED_TRACE(Name);
        const fs::path Home = Dir / Name;
        fs::create_directories(Home);
        fs::copy_file(Program, Home / "kelvor.exe");
        const std::string WinDir = WinePath(Home.string());

        // Without its images first: the box names the path the program made.
        Start((Home / "kelvor.exe").string());
        std::vector<Window> Boxes;
        ASSERT_TRUE(PumpUntil(Child, S.StartLimitMs, [&] {
            Boxes = ShownWindows(Server.Dpy, "Error");
            return !Boxes.empty() || Child.Exited;
        }) && !Boxes.empty())
            << "no message box";
        std::string Text;
        EXPECT_EQ(RunHelper(S, {BoxText}, &Text), 0);
        EXPECT_EQ(Text, "File not found:\r" + WinDir + "\\gfx\\player_body.tga");
        EXPECT_EQ(Text.find('?'), std::string::npos) << "a letter lost on the way";
        StopGently(Child);
        Child = TChild();
        // The ended program's box may linger on the X server a moment, and
        // would be taken for one of the next run.
        ASSERT_TRUE(PumpUntil(Child, S.StartLimitMs, [&] { return ShownWindows(Server.Dpy, "Error").empty(); }))
            << "the first run's box is still shown";

        // With them: no box, and the ground and the player textured.
        fs::copy(WindowsDir + "/gfx", Home / "gfx");
        Start((Home / "kelvor.exe").string());
        // A box would hold the loading, and the first frame with it.
        ASSERT_TRUE(PumpUntil(Child, S.StartLimitMs, [&] {
            return LineCount(Child.Out) >= 3 || !ShownWindows(Server.Dpy, "Error").empty() || Child.Exited;
        })) << "neither frames nor a box";
        if (!ShownWindows(Server.Dpy, "Error").empty()) {
            RunHelper(S, {BoxText}, &Text);
            FAIL() << "a message box: " << Text;
        }
        ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
        const TPixels Screen = Screenshot(S);
        ExpectGroundAroundThePlayer(Screen);
        ExpectCentredPlayer(Screen);
        EndWithEscape(S);
        Child = TChild();
    }
}

}  // namespace
