// SPDX-License-Identifier: Zlib
// The real program on the other Wayland desktops: weston (pixman and GL
// renderers, no input), KWin and GNOME Shell, each headless as an
// ordinary user. The checks each desktop allows, and what these desktops
// send that sway never does: pings, a new keymap, decoration modes.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_desks.h"
#include "gnomeharness.h"
#include "kelvor_session.h"
#include "kwinharness.h"
#include "scene_pixels.h"

namespace fs = std::filesystem;

namespace {

const std::string Program = KELVOR_EXE;

class OnDesktop : public KelvorDeskTest {
  protected:
    std::string Exe;
    void SetUp() override {
        ASSERT_TRUE(LoadArt(fs::path(Program).parent_path().string() + "/gfx/"));
        ASSERT_NO_FATAL_FAILURE(StartServer());
        if (IsSkipped()) return;
        Exe = S.Desk->Place(S, Program);
    }
    void Start() { ASSERT_TRUE(StartIn(S, Child, {Exe})); }
    // Skips where the desktop gives the tests no input.
    bool NoInput() { return !S.Desk->Key; }
};

#define NEEDS_INPUT() \
    if (NoInput()) GTEST_SKIP() << S.Desk->Name << ": its headless back end has no seat, so no input"
// Where it stands, the checks before it have run.
#define NEEDS_PIXELS() \
    if (!S.Unreadable.empty()) GTEST_SKIP() << "the checks of pixels: " << S.Unreadable

TEST_P(OnDesktop, TheFirstFrameShowsTheScene) {
    const int64_t Started = NowMs();
    Start();
    ASSERT_TRUE(PumpUntil(Child, S.StartLimitMs, [&] { return Child.Exited || LineCount(Child.Out) >= 1; }));
    std::printf("%s: start-up to the first mouse line %lld ms\n", S.Desk->Name,
                static_cast<long long>(NowMs() - Started));
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    EXPECT_EQ(S.Win.Width, 640);
    EXPECT_EQ(S.Win.Height, 480);
    if (S.Unreadable.empty()) {
        const TPixels Screen = Screenshot(S);
        ASSERT_EQ(Screen.Data.size(), 640u * 480u);
        ExpectGroundAroundThePlayer(Screen);
        ExpectCentredPlayer(Screen);
    }
    if (!NoInput()) EndWithEscape(S);
    NEEDS_PIXELS();
}

TEST_P(OnDesktop, HoldingWMovesThePlayerUp) {
    NEEDS_INPUT();
    Start();
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    MoveTo(S, 600, 40);
    THoldSlack Uncertain;
    const auto [Held, Frames] = HoldKey(S, XK_w, 1000, &Uncertain);
    if (!S.Unreadable.empty()) EndWithEscape(S);
    NEEDS_PIXELS();
    const TPixels Screen = SteadyWindow(S);
    ASSERT_EQ(Screen.Data.size(), 640u * 480u);
    double Best;
    const double Moved = 240 - FitUpright(Screen, 120, Best), Expected = 0.05 * static_cast<double>(Held);
    // A frame at either end, the longest seen there, and the sending.
    const double FrameMs = Frames ? static_cast<double>(Held) / Frames : static_cast<double>(Held);
    const double Slack =
        0.05 * (std::max({150.0, 4 * FrameMs, 2.0 * static_cast<double>(Uncertain.LongestFrameMs)}) +
                static_cast<double>(Uncertain.SendMs)) +
        1.5;
    std::printf("%s: W held %lld ms over %zu frames: moved %.2f px, expected %.2f +- %.2f\n", S.Desk->Name,
                static_cast<long long>(Held), Frames, Moved, Expected, Slack);
    EXPECT_NEAR(Moved, Expected, Slack);
    EXPECT_LT(Best, 8);
    EndWithEscape(S);
}

TEST_P(OnDesktop, EachFrameWritesWhereThePointerIs) {
    NEEDS_INPUT();
    Start();
    ASSERT_TRUE(WaitForFrames(S, 2)) << Child.Err;
    const struct {
        int X, Y;
        const char* Line;
    } Cases[] = {
        {123, 45, "Mouse position X: 123 Y:  45\r"},
        {7, 400, "Mouse position X:   7 Y: 400\r"},
        {639, 479, "Mouse position X: 639 Y: 479\r"},
    };
    for (const auto& C : Cases) {
        MoveTo(S, C.X, C.Y);
        EXPECT_TRUE(WaitForLine(S, C.Line)) << "no line " << C.Line;
    }
    std::vector<TLine> Lines;
    EXPECT_TRUE(MouseLines(Child.Out, Lines)) << "a line of another form was written";
    EndWithEscape(S);
}

// Left Shift puts the pointer at (100, 100): the compositor's own cursor
// goes there, and the next motion starts from it. KWin 5 grants the
// pointer lock but leaves its cursor where it is (KWin 6 moves it): there
// the first motion shows it, and from then on the line never claims
// (100, 100) again. Everywhere the line shows where the compositor's
// cursor is.
TEST_P(OnDesktop, LeftShiftMovesTheCompositorsCursorOrTheLineSaysWhereItIs) {
    NEEDS_INPUT();
    const bool Moves = S.Desk != &KWinDesk || KWinVersion(S.Desktop).rfind("5.", 0) != 0;
    Start();
    ASSERT_TRUE(WaitForFrames(S, 2)) << Child.Err;
    MoveTo(S, 300, 300);
    ASSERT_TRUE(WaitForLine(S, "Mouse position X: 300 Y: 300\r"));
    SendKey(S, XK_Shift_L, true);
    EXPECT_TRUE(PumpUntil(Child, S.LimitMs, [&] { return LastLine(S).X == 100 && LastLine(S).Y == 100; }));
    int X = -1, Y = -1;
    const bool Warped = PumpUntil(Child, Moves ? S.LimitMs : 500, [&] {
        return CompositorCursor(S, X, Y) && X == S.Win.X + 100 && Y == S.Win.Y + 100;
    });
    std::printf("%s: with Left Shift held the compositor's cursor is at %d, %d in the window\n", S.Desk->Name,
                X - S.Win.X, Y - S.Win.Y);
    EXPECT_EQ(Warped, Moves);
    SendKey(S, XK_Shift_L, false);
    WaitFrames(S, 3);
    MoveBy(S, 1, 1);
    EXPECT_TRUE(PumpUntil(Child, S.LimitMs, [&] { return LastLine(S).X != 100 || LastLine(S).Y != 100; }));
    WaitFrames(S, 2);
    ASSERT_TRUE(CompositorCursor(S, X, Y));
    EXPECT_EQ(LastLine(S).X, X - S.Win.X);
    EXPECT_EQ(LastLine(S).Y, Y - S.Win.Y);
    EXPECT_EQ(LastLine(S).X, Moves ? 101 : 301);
    if (!Moves) {
        // Held again while the pointer moves (KWin grants a lock as the
        // pointer moves): the frames show the pointer where it is.
        const size_t From = Child.Out.rfind('\r') + 1;
        SendKey(S, XK_Shift_L, true);
        for (int Step = 0; Step < 5; ++Step) {
            WaitFrames(S, 3);
            MoveBy(S, 1, 0);
        }
        WaitFrames(S, 3);
        SendKey(S, XK_Shift_L, false);
        std::vector<TLine> Held;
        ASSERT_TRUE(MouseLines(Child.Out.substr(From), Held));
        for (const TLine& L : Held) EXPECT_TRUE(L.X >= 301 && L.X <= 306 && L.Y == 301) << L.X << ", " << L.Y;
    }
    EndWithEscape(S);
}

TEST_P(OnDesktop, EscapeEndsItWithStatusZeroAfterThatFramesLine) {
    NEEDS_INPUT();
    Start();
    ASSERT_TRUE(WaitForFrames(S, 2)) << Child.Err;
    MoveTo(S, 321, 123);
    ASSERT_TRUE(WaitForLine(S, "Mouse position X: 321 Y: 123\r"));
    EndWithEscape(S);
    EXPECT_EQ(Child.Err, "");
    ASSERT_NO_FATAL_FAILURE(ExpectLastLine(S, "Mouse position X: 321 Y: 123\r"));
    EXPECT_FALSE(WindowShown(S));
}

TEST_P(OnDesktop, TheCompositorsCloseRequestEndsItWithStatusZero) {
    if (!S.Desk->Close) GTEST_SKIP() << S.Desk->Name << " cannot be asked to close a window";
    Start();
    ASSERT_TRUE(WaitForFrames(S, 2)) << Child.Err;
    ASSERT_TRUE(S.Desk->Close(S));
    ASSERT_TRUE(WaitChild(Child, 10000));
    EXPECT_EQ(Child.ExitCode, 0);
    EXPECT_EQ(Child.Err, "");
}

// One line from the loss on: what came before is not the loss's. (On a
// compositor without a seat, weston's headless one, libdecor's gtk plugin
// has GTK complain of it as it starts.)
TEST_P(OnDesktop, ALostCompositorEndsItWithOneLineAndStatusOne) {
    Start();
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    Pump(Child);
    const size_t Before = Child.Err.size();
    S.Desk->Lose(S, SIGKILL);
    ASSERT_TRUE(WaitChild(Child, 15000)) << "still running after the compositor went";
    EXPECT_EQ(Child.ExitCode, 1);
    EXPECT_EQ(Child.Err.substr(Before), std::string(S.Desk->LostLine) + "\n") << Child.Err;
}

// What GNOME Shell sends that sway never does.
class OnGnome : public OnDesktop {};

// It pings its clients; one that does not answer within the timeout is
// marked not responding (and the user offered to kill it).
TEST_P(OnGnome, ItAnswersTheShellsPings) {
    Start();
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    ASSERT_TRUE(GnomePingWindow(S.Desktop, "kelvor"));

    // Past the shell's timeout of a second.
    PumpFor(S, 2500);
    EXPECT_EQ(GnomeWindowAlive(S.Desktop, "kelvor"), 1);

    EndWithEscape(S);
}

// A keymap changed while it runs is the one its keys go by: in the French
// layout the key the US one calls Z types w, and moves the player up.
TEST_P(OnGnome, ANewKeymapIsTheOneItsKeysGoBy) {
    Start();
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    ASSERT_TRUE(GnomeSetLayout(S.Desktop, "fr"));
    WaitFrames(S, 5);
    const uint32_t KeyZ = 44;  // evdev
    GnomePressKeyCode(S.Desktop, KeyZ, true);
    PumpFor(S, 1000);
    GnomePressKeyCode(S.Desktop, KeyZ, false);
    const TPixels Screen = SteadyWindow(S);
    ASSERT_EQ(Screen.Data.size(), 640u * 480u);
    double Best;
    const double Moved = 240 - FitUpright(Screen, 120, Best);
    std::printf("GNOME: the French layout's w held 1000 ms: moved %.2f px\n", Moved);
    EXPECT_GT(Moved, 30);
    EXPECT_LT(Best, 8);
    EndWithEscape(S);
}

// GNOME draws no frames: the window draws its own title bar (libdecor),
// above content that stays 640 x 480.
TEST_P(OnGnome, ItDrawsItsOwnTitleBarAboveItsContent) {
    Start();
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    // Where the shell has it now: GNOME 48 under load may place a window
    // that draws its own frame after it was first found.
    const std::vector<TDesktopWindow> Now = GnomeFindWindows(S.Desktop, "kelvor");
    ASSERT_EQ(Now.size(), 1u);
    S.Win.X = Now[0].X;
    S.Win.Y = Now[0].Y;
    const std::vector<TDesktopWindow> Frames = GnomeWindowFrames(S.Desktop, "kelvor");
    ASSERT_EQ(Frames.size(), 1u);
    const TDesktopWindow& F = Frames[0];
    std::printf("GNOME: frame %d,%d %dx%d around content %d,%d %dx%d\n", F.X, F.Y, F.Width, F.Height, S.Win.X,
                S.Win.Y, S.Win.Width, S.Win.Height);
    EXPECT_EQ(S.Win.Width, 640);
    EXPECT_EQ(S.Win.Height, 480);
    EXPECT_GE(S.Win.Y - F.Y, 16) << "no title bar above the content";
    EXPECT_EQ(F.Y + F.Height, S.Win.Y + S.Win.Height);
    // The title bar is drawn: it is not the background the output's corner
    // shows.
    const TPixels Bar = GnomeReadScreen(S.Desktop, S.Win.X, F.Y, 640, S.Win.Y - F.Y);
    const TPixels Corner = GnomeReadScreen(S.Desktop, S.Desktop.Width - 1, S.Desktop.Height - 1, 1, 1);
    ASSERT_FALSE(Bar.Data.empty());
    ASSERT_FALSE(Corner.Data.empty());
    size_t Background = 0;
    for (const TRGB& C : Bar.Data)
        Background += C.R == Corner.Data[0].R && C.G == Corner.Data[0].G && C.B == Corner.Data[0].B;
    EXPECT_LT(Background, Bar.Data.size() / 10);
    // The content is still the scene.
    ExpectGroundAroundThePlayer(Screenshot(S));
    EndWithEscape(S);
}

INSTANTIATE_TEST_SUITE_P(GNOME, OnGnome, ::testing::Values(&GnomeDesk), DeskName);

// A monitor at scale 2: the window draws 1280 x 960 pixels at buffer scale
// 2 (sharp, not upscaled by the shell), while its logical size and the
// mouse line stay in the 640 x 480 the scene uses. The shell's layout is in
// monitor pixels, so the window covers 1280 x 960 of them.
class OnGnomeAtScaleTwo : public KelvorDeskTest {
  protected:
    std::string Exe;
    void SetUp() override {
        ASSERT_TRUE(LoadArt(fs::path(Program).parent_path().string() + "/gfx/"));
        S.Desktop.Width = 2048;
        S.Desktop.Height = 1536;
        ASSERT_NO_FATAL_FAILURE(StartServer());
        if (IsSkipped()) return;
        std::string Error;
        ASSERT_TRUE(GnomeSetScale(S.Desktop, 2, Error)) << Error;
        Exe = S.Desk->Place(S, Program);
    }
};

TEST_P(OnGnomeAtScaleTwo, ItDrawsAtTheMonitorsScaleInLogicalPixels) {
    // libwayland's trace shows the buffers and the scale asked for.
    S.Env.push_back("WAYLAND_DEBUG=client");
    ASSERT_TRUE(StartIn(S, Child, {Exe}));
    ASSERT_TRUE(WaitForFrames(S, 3));
    EXPECT_EQ(S.Win.Width, 1280);
    EXPECT_EQ(S.Win.Height, 960);
    // The window takes the monitor's scale when the shell says it entered
    // it, which may be a few frames after the first ones.
    PumpUntil(Child, S.LimitMs, [&] {
        return Child.Exited || (Child.Err.find("set_buffer_scale(2)") != std::string::npos &&
                                Child.Err.find(", 1280, 960, ") != std::string::npos);
    });
    EXPECT_NE(Child.Err.find("set_buffer_scale(2)"), std::string::npos);
    EXPECT_NE(Child.Err.find(", 1280, 960, "), std::string::npos) << "no buffer of 1280 x 960";
    MoveTo(S, 2 * 123, 2 * 45);
    EXPECT_TRUE(WaitForLine(S, "Mouse position X: 123 Y:  45\r"))
        << "the line shows " << LastLine(S).X << ", " << LastLine(S).Y;
    HoldEscapeUntilEnd(S);
    EXPECT_EQ(Child.ExitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(GNOME, OnGnomeAtScaleTwo, ::testing::Values(&GnomeDesk), DeskName);

// KWin offers server-side decorations and answers the mode asked for: it
// draws its frame (Breeze's) around the window, whose content stays
// 640 x 480 inside it.
class OnKWin : public OnDesktop {};

TEST_P(OnKWin, ItAsksForAndGetsKWinsFrame) {
    Start();
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    std::vector<std::string> Out;
    ASSERT_TRUE(KWinScript(S.Desktop,
                           "windows().forEach(function (c) {\n"
                           "  if (c.caption != 'kelvor') return;\n"
                           "  var f = c.frameGeometry, b = c.bufferGeometry;\n"
                           "  say([f.x, f.y, f.width, f.height, b.x, b.y, b.width, b.height, c.noBorder ? 1 : 0].join(' '));\n"
                           "});",
                           Out));
    ASSERT_EQ(Out.size(), 1u);
    int F[4], B[4], NoBorder = -1;
    std::istringstream In(Out[0]);
    In >> F[0] >> F[1] >> F[2] >> F[3] >> B[0] >> B[1] >> B[2] >> B[3] >> NoBorder;
    std::printf("KWin: frame %d,%d %dx%d around content %d,%d %dx%d\n", F[0], F[1], F[2], F[3], B[0], B[1], B[2],
                B[3]);
    EXPECT_EQ(NoBorder, 0);
    EXPECT_EQ(B[2], 640);
    EXPECT_EQ(B[3], 480);
    // A title bar above the content, the frame all round it.
    EXPECT_GE(B[1] - F[1], 16);
    EXPECT_LE(F[0], B[0]);
    EXPECT_GE(F[0] + F[2], B[0] + B[2]);
    EXPECT_GE(F[1] + F[3], B[1] + B[3]);
    EndWithEscape(S);
}

// KWin trusts a client only when it can read and hash its executable: the
// program and the client that gives the fake input run from the scratch
// directory, owned by the desktop's user, never from the tree, which that
// user may be unable to enter (a clone under a home of mode 700).
TEST_P(OnKWin, WhatKWinMustTrustRunsFromTheScratchDirectory) {
    std::error_code Ec;
    const std::string Input = fs::read_symlink("/proc/" + std::to_string(S.Desktop.Connector) + "/exe", Ec).string();
    for (const std::string& Path : {Input, Exe}) {
        SCOPED_TRACE(Path);
        EXPECT_EQ(Path.rfind(S.Desktop.Dir + "/", 0), 0u);
        struct stat St = {};
        EXPECT_EQ(stat(Path.c_str(), &St), 0);
        EXPECT_EQ(St.st_uid, S.Desktop.Uid);
    }
}

INSTANTIATE_TEST_SUITE_P(KWin, OnKWin, ::testing::Values(&KWinDesk), DeskName);

// KWin's output at scale 1.5, which it offers as a fractional scale with
// viewports: the window draws 960 x 720 pixels at buffer scale 1 and has
// the viewport show them at 640 x 480, so the picture is sharp (the scene
// as drawn at 1.5, not 640 x 480 of it enlarged), while its logical size
// and the mouse line stay in the 640 x 480 the scene uses.
class OnKWinAtOneAndAHalf : public OnDesktop {
  protected:
    void SetUp() override {
        S.Desktop.Width = 1920;
        S.Desktop.Height = 1440;
        OnDesktop::SetUp();
    }
};

TColor SceneAt(double X, double Y) {
    TColor C;
    if (SpriteAt(Art().Head, X - 320, Y - 240, 0, C)) return C;
    if (SpriteAt(Art().Body, X - 320, Y - 240, 0, C)) return C;
    return GroundAt(X, Y);
}

TEST_P(OnKWinAtOneAndAHalf, ItDrawsAtTheFractionalScaleInLogicalPixels) {
    // libwayland's trace shows the buffers and the scale asked for.
    S.Env.push_back("WAYLAND_DEBUG=client");
    Start();
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    // KWin 6.3's virtual output takes --scale 1.5 into its size and then
    // has scale 1: no fractional scale to draw at.
    ASSERT_TRUE(PumpUntil(Child, S.LimitMs, [&] { return Child.Err.find(".preferred_scale(") != std::string::npos; }))
        << "KWin sent no preferred scale";
    if (Child.Err.find(".preferred_scale(180)") == std::string::npos) {
        EndWithEscape(S);
        const size_t At = Child.Err.find(".preferred_scale(") + 17;
        GTEST_SKIP() << "KWin " << KWinVersion(S.Desktop) << ", asked for scale 1.5, gives its output a scale of "
                     << Child.Err.substr(At, Child.Err.find(')', At) - At) << "/120: no fractional scale to draw at";
    }
    ASSERT_TRUE(PumpUntil(Child, S.LimitMs, [&] { return Child.Err.find(", 960, 720, ") != std::string::npos; }))
        << "no buffer of 960 x 720";
    EXPECT_EQ(Child.Err.find("set_buffer_scale("), std::string::npos);
    // "name@id" before libwayland 1.22, "name#id" since.
    EXPECT_TRUE(Child.Err.find("wp_viewport@") != std::string::npos ||
                Child.Err.find("wp_viewport#") != std::string::npos);
    EXPECT_NE(Child.Err.find(".set_destination(640, 480)"), std::string::npos);
    WaitFrames(S, 3);
    ASSERT_TRUE(WaitForFrames(S, 1));
    EXPECT_EQ(S.Win.Width, 640);
    EXPECT_EQ(S.Win.Height, 480);
    MoveTo(S, 123, 45);
    EXPECT_TRUE(WaitForLine(S, "Mouse position X: 123 Y:  45\r"))
        << "the line shows " << LastLine(S).X << ", " << LastLine(S).Y;
    if (!S.Unreadable.empty()) EndWithEscape(S);
    NEEDS_PIXELS();

    // Over the ground, away from the player (who turns to the pointer):
    // the output's pixels against the scene at their centres, and against
    // the nearest of 640 x 480 enlarged. A window at an odd logical
    // position starts half a pixel into the output's, so each comparison
    // is made at the offset of a pixel either way that fits it best.
    const TPixels Screen = KWinReadScreen(S.Desktop, S.Win.X, S.Win.Y, 640, 480, 1.5);
    ASSERT_EQ(Screen.Data.size(), 960u * 720u);
    double Sharp = 1e9, Enlarged = 1e9;
    for (int DY = -1; DY <= 1; ++DY)
        for (int DX = -1; DX <= 1; ++DX) {
            double Drawn = 0, Grown = 0;
            int N = 0;
            for (int Y = 30; Y < 300; Y += 2)
                for (int X = 30; X < 930; X += 3, ++N) {
                    const TRGB P = Screen.Data[static_cast<size_t>((Y + DY) * 960 + X + DX)];
                    Drawn += Diff(SceneAt((X + 0.5) / 1.5, (Y + 0.5) / 1.5), P);
                    Grown += Diff(SceneAt(static_cast<int>(X / 1.5) + 0.5, static_cast<int>(Y / 1.5) + 0.5), P);
                }
            Sharp = std::min(Sharp, Drawn / N);
            Enlarged = std::min(Enlarged, Grown / N);
        }
    std::printf("KWin at 1.5: mean misfit to the scene drawn at 1.5 %.2f, to 640 x 480 enlarged %.2f\n", Sharp,
                Enlarged);
    EXPECT_LT(Sharp, 2);
    EXPECT_LT(Sharp * 2, Enlarged);

    EndWithEscape(S);
}

INSTANTIATE_TEST_SUITE_P(KWin, OnKWinAtOneAndAHalf, ::testing::Values(&KWinAtOneAndAHalfDesk), DeskName);


INSTANTIATE_TEST_SUITE_P(WestonPixman, OnDesktop, ::testing::Values(&WestonPixmanDesk), DeskName);
INSTANTIATE_TEST_SUITE_P(WestonGl, OnDesktop, ::testing::Values(&WestonGlDesk), DeskName);
INSTANTIATE_TEST_SUITE_P(KWin, OnDesktop, ::testing::Values(&KWinDesk), DeskName);
INSTANTIATE_TEST_SUITE_P(GNOME, OnDesktop, ::testing::Values(&GnomeDesk), DeskName);

}  // namespace
