// The real kelvor program on each desk, a private Xvfb and a headless sway:
// real input through the server, real pixels read back from it, and its
// console output. Pixel checks compare the window with what the images
// predict (scene_pixels.h).
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelvor_session.h"
#include "scene_pixels.h"
#include "xharness.h"

namespace fs = std::filesystem;

namespace {

const std::string Program = KELVOR_EXE;

class Kelvor : public KelvorDeskTest {
  protected:
    std::string Exe;  // the program as this desk runs it
    void SetUp() override {
        ASSERT_TRUE(LoadArt(fs::path(Program).parent_path().string() + "/gfx/")) << "cannot read the images beside "
                                                                                 << Program;
        ASSERT_NO_FATAL_FAILURE(StartServer());
        if (IsSkipped()) return;
        Exe = S.Desk->Place(S, Program);
    }
    void Start() { Start(Exe); }
    void Start(const std::string& Path) { ASSERT_TRUE(StartIn(S, Child, {Path})); }
};

// How far a walk of 50 pixels a second may lie from the time the key was
// held: a frame at either end, or the longest one seen there, and the time
// the press and the release took to send.
double HoldSlack(double FrameMs, const THoldSlack& U) {
    const double Frames = std::max({150.0, 4 * FrameMs, 2.0 * static_cast<double>(U.LongestFrameMs)});
    return 0.05 * (Frames + static_cast<double>(U.SendMs)) + 1.5;
}

std::string TextureLines(const std::string& Dir) {
    return Dir + "/gfx/player_body.tga 64 64 32\n" + Dir + "/gfx/player_head.tga 64 64 32\n" + Dir +
           "/gfx/ground.tga 128 128 24\n" + Dir + "/gfx/ground1.tga 128 128 24\n";
}

// ------------------------------------------------------------ tests

TEST_P(Kelvor, TheFirstFrameShowsTheGroundEverywhereAndThePlayerCentred) {
    Start();
    MoveTo(S, 630, 470);
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    const TPixels Screen = Screenshot(S);
    const std::string Dir = fs::path(Exe).parent_path().string();
    EXPECT_EQ(Child.Out.compare(0, TextureLines(Dir).size(), TextureLines(Dir)), 0) << Child.Out.substr(0, 400);

    // Outside the player's square every pixel is the ground the map names.
    ExpectGroundAroundThePlayer(Screen);

    // The player is there, drawn over the ground...
    int Covered = 0;
    for (int Y = 224; Y < 256; ++Y)
        for (int X = 304; X < 336; ++X) Covered += Diff(Ground(X, Y), Screen.At(X, Y)) > 30;
    EXPECT_GT(Covered, 150);
    // ...and fits best unturned and centred on (320, 240).
    ExpectCentredPlayer(Screen);
}

TEST_P(Kelvor, HoldingWMovesThePlayerUpAtFiftyPixelsPerSecond) {
    Start();
    MoveTo(S, 600, 40);
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;

    THoldSlack Uncertain;
    const auto [Held, Frames] = HoldKey(S, XK_w, 1000, &Uncertain);
    const TPixels Screen = SteadyWindow(S);

    // The camera stays at the top of the ground, so the player moves up
    // the window; find where by fitting the unturned player.
    double Best;
    const double Y = FitUpright(Screen, 120, Best);
    const double Moved = 240 - Y, Expected = 0.05 * Held;
    // The frames that saw W cover the time it was held give or take a frame
    // at either end, whose length follows from the frames written.
    const double FrameMs = Frames ? static_cast<double>(Held) / Frames : Held;
    const double Slack = HoldSlack(FrameMs, Uncertain);
    std::printf("W held %lld ms (sent in %lld, longest frame %lld) over %zu frames: moved %.2f px, expected %.2f "
                "+- %.2f (misfit %.2f)\n",
                static_cast<long long>(Held), static_cast<long long>(Uncertain.SendMs),
                static_cast<long long>(Uncertain.LongestFrameMs), Frames, Moved, Expected, Slack, Best);
    EXPECT_NEAR(Moved, Expected, Slack);
    EXPECT_LT(Best, 8);
    EndWithEscape(S);
}

// Walking down past the window's middle: the camera follows, so the ground
// scrolls up under a player that stays centred.
TEST_P(Kelvor, WalkingPastTheMiddleScrollsTheGroundUnderACentredPlayer) {
    Start();
    MoveTo(S, 600, 40);
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;

    THoldSlack Uncertain;
    const auto [Held, Frames] = HoldKey(S, XK_s, 3000, &Uncertain);
    const TPixels Screen = SteadyWindow(S);

    // Where the camera is: the whole-pixel shift at which the ground fits,
    // away from the window's middle where the player stands.
    auto GroundMisfit = [&](double CamY) {
        double Sum = 0;
        int N = 0;
        for (int Y = 4; Y < 480; Y += 12)
            for (int X = 2; X < 640; X += 6) {
                if (X >= 290 && X < 350 && Y >= 210 && Y < 270) continue;
                Sum += std::min(60.0, Diff(GroundAt(X + 0.5, Y + 0.5 + CamY), Screen.At(X, Y)));
                ++N;
            }
        return Sum / N;
    };
    double Best = 1e18, CamY = -1;
    for (int Try = 0; Try <= 400; ++Try) {
        const double M = GroundMisfit(Try);
        if (M < Best) Best = M, CamY = Try;
    }
    // The camera follows the frame times, so it mostly stops between
    // pixels, where the ground is a blend of neighbouring texels.
    const double Whole = CamY;
    for (double Try = Whole - 1; Try <= Whole + 1; Try += 0.05) {
        const double M = GroundMisfit(Try);
        if (M < Best) Best = M, CamY = Try;
    }
    const double FrameMs = Frames ? static_cast<double>(Held) / Frames : Held;
    const double Expected = 0.05 * Held, Slack = HoldSlack(FrameMs, Uncertain);
    std::printf("S held %lld ms (sent in %lld, longest frame %lld) over %zu frames: camera at %.2f, expected %.2f "
                "+- %.2f (misfit %.2f)\n",
                static_cast<long long>(Held), static_cast<long long>(Uncertain.SendMs),
                static_cast<long long>(Uncertain.LongestFrameMs), Frames, CamY, Expected, Slack, Best);
    EXPECT_NEAR(CamY, Expected, Slack);
    EXPECT_LT(Best, 12);

    // The player: where the screen is not the ground, against where the
    // unturned player at the window's middle would not be.
    struct TBox {
        int MinX = 640, MaxX = -1, MinY = 480, MaxY = -1;
        void Add(int X, int Y) {
            MinX = std::min(MinX, X), MaxX = std::max(MaxX, X);
            MinY = std::min(MinY, Y), MaxY = std::max(MaxY, Y);
        }
    } Drawn, Centred;
    for (int Y = 0; Y < 480; ++Y)
        for (int X = 0; X < 640; ++X) {
            const TColor G = GroundAt(X + 0.5, Y + 0.5 + CamY);
            // Between pixels the driver's blend of two texels may round
            // towards either: the ground is any of the three.
            const double Off = std::min({Diff(G, Screen.At(X, Y)),
                                         Diff(GroundAt(X + 0.5, Y + 0.5 + std::floor(CamY)), Screen.At(X, Y)),
                                         Diff(GroundAt(X + 0.5, Y + 0.5 + std::ceil(CamY)), Screen.At(X, Y))});
            if (Off > 60) Drawn.Add(X, Y);
            TColor P;
            if ((SpriteAt(Art().Head, X + 0.5 - 320, Y + 0.5 - 240, 0, P) ||
                 SpriteAt(Art().Body, X + 0.5 - 320, Y + 0.5 - 240, 0, P)) &&
                std::max({std::fabs(G.R - P.R), std::fabs(G.G - P.G), std::fabs(G.B - P.B)}) > 60)
                Centred.Add(X, Y);
        }
    std::printf("player drawn over x %d..%d, y %d..%d; centred it covers x %d..%d, y %d..%d\n", Drawn.MinX,
                Drawn.MaxX, Drawn.MinY, Drawn.MaxY, Centred.MinX, Centred.MaxX, Centred.MinY, Centred.MaxY);
    EXPECT_NEAR(Drawn.MinX, Centred.MinX, 2);
    EXPECT_NEAR(Drawn.MaxX, Centred.MaxX, 2);
    EXPECT_NEAR(Drawn.MinY, Centred.MinY, 2);
    EXPECT_NEAR(Drawn.MaxY, Centred.MaxY, 2);
    EndWithEscape(S);
}

TEST_P(Kelvor, DTurnsTheHeadClockwiseAndTheBodyFollowsMoreSlowly) {
    Start();
    MoveTo(S, 600, 40);
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;

    CheckDTurnsTheHead(S, 240);
    EndWithEscape(S);
}

TEST_P(Kelvor, EachFrameWritesWhereThePointerIs) {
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
        EXPECT_TRUE(PumpUntil(Child, 10000, [&] { return Child.Out.find(C.Line) != std::string::npos; }))
            << "no line " << C.Line;
    }
    std::vector<TLine> Lines;
    EXPECT_TRUE(MouseLines(Child.Out, Lines)) << "a line of another form was written";
    EXPECT_EQ(Child.Out.find('\n', Child.Out.find("Mouse")), std::string::npos);
    EndWithEscape(S);
}

// Outside the window the line keeps the last position the window heard of,
// unless a button held from inside carries the pointer out: then it follows
// it there, neither clamped to the window nor dropped.
TEST_P(Kelvor, OutsideTheWindowTheLineFollowsOnlyAPointerDraggedOut) {
    Start();
    ASSERT_TRUE(WaitForFrames(S, 2)) << Child.Err;
    MoveTo(S, 123, 45);
    ASSERT_TRUE(WaitForLine(S, "Mouse position X: 123 Y:  45\r"));
    MoveTo(S, 700, 300);
    WaitFrames(S, 3);
    EXPECT_EQ(LastLine(S).X, 123);
    EXPECT_EQ(LastLine(S).Y, 45);

    MoveTo(S, 200, 100);
    ASSERT_TRUE(WaitForLine(S, "Mouse position X: 200 Y: 100\r"));
    SendButton(S, 1, true);
    const struct {
        int X, Y;
        const char* Line;
    } Dragged[] = {
        {700, 300, "Mouse position X: 700 Y: 300\r"},
        {639, 500, "Mouse position X: 639 Y: 500\r"},
        {645, 479, "Mouse position X: 645 Y: 479\r"},
    };
    for (const auto& C : Dragged) {
        MoveTo(S, C.X, C.Y);
        EXPECT_TRUE(WaitForLine(S, C.Line)) << "no line " << C.Line;
    }
    SendButton(S, 1, false);
    // Keys reach an X window only under the pointer.
    MoveTo(S, 320, 200);
    EndWithEscape(S);
}

TEST_P(Kelvor, WhileLeftShiftIsHeldThePointerIsKeptAtOneHundred) {
    Start();
    ASSERT_TRUE(WaitForFrames(S, 2)) << Child.Err;
    // The window only hears of motion once it exists.
    MoveTo(S, 300, 300);
    ASSERT_TRUE(PumpUntil(Child, 10000, [&] { return LastLine(S).X == 300; }));

    ASSERT_NO_FATAL_FAILURE(CheckLeftShiftHoldsThePointer(S));

    // Let go, the pointer stays where it is moved.
    MoveTo(S, 200, 210);
    EXPECT_TRUE(PumpUntil(Child, 10000, [&] { return LastLine(S).X == 200 && LastLine(S).Y == 210; }));
    WaitFrames(S, 3);
    EXPECT_EQ(LastLine(S).X, 200);
    EndWithEscape(S);
}

TEST_P(Kelvor, EscapeEndsItWithStatusZeroAfterThatFramesLine) {
    Start();
    ASSERT_TRUE(WaitForFrames(S, 2)) << Child.Err;
    MoveTo(S, 321, 123);
    ASSERT_TRUE(PumpUntil(Child, 10000, [&] { return LastLine(S).X == 321; }));
    EndWithEscape(S);
    EXPECT_EQ(Child.Err, "");
    ASSERT_FALSE(Child.Out.empty());
    EXPECT_EQ(Child.Out.back(), '\r');
    ASSERT_NO_FATAL_FAILURE(ExpectLastLine(S, "Mouse position X: 321 Y: 123\r"));
    EXPECT_FALSE(WindowShown(S));
}

TEST_P(Kelvor, ACloseRequestEndsItWithStatusZero) {
    Start();
    ASSERT_TRUE(WaitForFrames(S, 2)) << Child.Err;
    ASSERT_TRUE(S.Desk->Close(S));
    ASSERT_TRUE(WaitChild(Child, 10000));
    EXPECT_EQ(Child.ExitCode, 0);
    EXPECT_EQ(Child.Err, "");
    EXPECT_EQ(Child.Out.back(), '\r');
}

TEST_P(Kelvor, WithoutGfxItReportsTheFourImagesAndDrawsWhiteSquares) {
    const fs::path Dir = S.Temp = MakeTempDir("kelvor-e2e-");
    fs::copy_file(Program, Dir / "kelvor");
    S.Desk->Prepare(S, Dir.string());
    Start((Dir / "kelvor").string());
    MoveTo(S, 630, 470);
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    const std::string D = Dir.string();
    const std::string Missing = "File not found :" + D + "/gfx/player_body.tga\nFile not found :" + D +
                                "/gfx/player_head.tga\nFile not found :" + D + "/gfx/ground.tga\nFile not found :" +
                                D + "/gfx/ground1.tga\n";
    EXPECT_EQ(Child.Out.compare(0, Missing.size(), Missing), 0) << Child.Out.substr(0, 400);
    EXPECT_EQ(Child.Out.compare(Missing.size(), 15, "Mouse position "), 0);

    ExpectWhiteAndRunningOn(S);
}

TEST_P(Kelvor, AnInstalledCopyRunsWhereverItIsMoved) {
    const fs::path Dir = S.Temp = MakeTempDir("kelvor-e2e-");
    ASSERT_NO_FATAL_FAILURE(InstallAndMove(KELVOR_BUILD_DIR, Dir, "kelvor"));
    S.Desk->Prepare(S, Dir.string());

    Start((Dir / "moved" / "kelvor").string());
    ASSERT_TRUE(WaitForFrames(S, 2)) << Child.Err;
    const std::string Lines = TextureLines((Dir / "moved").string());
    EXPECT_EQ(Child.Out.compare(0, Lines.size(), Lines), 0) << Child.Out.substr(0, 400);
    EndWithEscape(S);
}

INSTANTIATE_TEST_SUITE_P(X11, Kelvor, ::testing::Values(&XDesk), DeskName);
INSTANTIATE_TEST_SUITE_P(Wayland, Kelvor, ::testing::Values(&WaylandDesk), DeskName);

}  // namespace
