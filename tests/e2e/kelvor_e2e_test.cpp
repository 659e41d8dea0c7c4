// SPDX-License-Identifier: Zlib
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

// ------------------------------------------------------------ the camera

// How well the ground seen from a camera at (0, CamY) fits the screen, on a
// sparse grid; SkipMiddle leaves out the window's middle, where the player
// stands while the camera follows it.
double GroundMisfit(const TPixels& Screen, double CamY, bool SkipMiddle) {
    double Sum = 0;
    int N = 0;
    for (int Y = 4; Y < 480; Y += 12)
        for (int X = 2; X < 640; X += 6) {
            if (SkipMiddle && X >= 290 && X < 350 && Y >= 210 && Y < 270) continue;
            Sum += std::min(60.0, Diff(GroundAt(X + 0.5, Y + 0.5 + CamY), Screen.At(X, Y)));
            ++N;
        }
    return Sum / N;
}

// Where the camera is, from From to To: the shift at which the ground fits.
// The camera follows the player's position, which follows the frame times,
// so it stands between pixels: whole pixels first, then twentieths, as a
// ground predicted half a pixel off differs from the screen at every sharp
// edge of its texels.
double FitCameraY(const TPixels& Screen, int From, int To, bool SkipMiddle, double& Best) {
    Best = 1e18;
    double CamY = From;
    for (int Try = From; Try <= To; ++Try) {
        const double M = GroundMisfit(Screen, Try, SkipMiddle);
        if (M < Best) Best = M, CamY = Try;
    }
    const double Whole = CamY;
    for (int Step = -20; Step <= 20; ++Step) {
        const double M = GroundMisfit(Screen, Whole + Step / 20.0, SkipMiddle);
        if (M < Best) Best = M, CamY = Whole + Step / 20.0;
    }
    return CamY;
}

struct TBox {
    int MinX = 640, MaxX = -1, MinY = 480, MaxY = -1;
    void Add(int X, int Y) {
        MinX = std::min(MinX, X), MaxX = std::max(MaxX, X);
        MinY = std::min(MinY, Y), MaxY = std::max(MaxY, Y);
    }
};

// The pixels that are not the ground seen from (0, CamY). A pixel whose
// centre lies on a tile's edge (the camera half a pixel off) belongs to
// either tile, as GL's rounding has it: it is ground if it is either.
TBox OffTheGround(const TPixels& Screen, double CamY) {
    TBox Box;
    const double E = 1e-3;
    for (int Y = 0; Y < 480; ++Y)
        for (int X = 0; X < 640; ++X) {
            const double WX = X + 0.5, WY = Y + 0.5 + CamY;
            double D = Diff(GroundAt(WX, WY), Screen.At(X, Y));
            for (double DX : {-E, E})
                for (double DY : {-E, E}) D = std::min(D, Diff(GroundAt(WX + DX, WY + DY), Screen.At(X, Y)));
            if (D > 60) Box.Add(X, Y);
        }
    return Box;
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

    double Best;
    const double CamY = FitCameraY(Screen, 0, 400, true, Best);
    const double FrameMs = Frames ? static_cast<double>(Held) / Frames : Held;
    const double Expected = 0.05 * Held, Slack = HoldSlack(FrameMs, Uncertain);
    std::printf("S held %lld ms (sent in %lld, longest frame %lld) over %zu frames: camera at %.2f, expected %.2f "
                "+- %.2f (misfit %.2f)\n",
                static_cast<long long>(Held), static_cast<long long>(Uncertain.SendMs),
                static_cast<long long>(Uncertain.LongestFrameMs), Frames, CamY, Expected, Slack, Best);
    EXPECT_NEAR(CamY, Expected, Slack);
    EXPECT_LT(Best, 3);

    // The player: where the screen is not the ground, against where the
    // unturned player at the window's middle would not be.
    const TBox Drawn = OffTheGround(Screen, CamY);
    TBox Centred;
    for (int Y = 0; Y < 480; ++Y)
        for (int X = 0; X < 640; ++X) {
            const TColor G = GroundAt(X + 0.5, Y + 0.5 + CamY);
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

// Walking on down to the ground's edge: the camera stops with the centre of
// the last row at the window's bottom, and the player walks on below the
// middle.
TEST_P(Kelvor, AtTheGroundsEdgeTheCameraStopsAndTheLastRowShows) {
    Start();
    MoveTo(S, 600, 40);
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;

    // Nine tiles down, less the window's height.
    const double Last = 9 * 128 - 480;
    // Held until the picture shows the camera stopped there and the player
    // gone from the middle, however long the frames take to get there.
    SendKey(S, XK_s, true);
    auto MiddleIsGround = [&](const TPixels& Screen) {
        double Worst = 0;
        for (int Y = 220; Y < 260; Y += 2)
            for (int X = 300; X < 340; X += 2)
                Worst = std::max(Worst, Diff(GroundAt(X + 0.5, Y + 0.5 + Last), Screen.At(X, Y)));
        return Worst < 30;
    };
    int64_t Shot = 0;
    const bool There = PumpUntil(Child, 60000, [&] {
        Shot = NowMs();
        const TPixels Screen = Screenshot(S);
        return Child.Exited || (GroundMisfit(Screen, Last, false) < 3 && MiddleIsGround(Screen));
    });
    // The player walks on while that picture is read: below the window
    // after some four seconds.
    std::printf("S let go %lld ms after the picture that showed the camera stopped\n",
                static_cast<long long>(NowMs() - Shot));
    SendKey(S, XK_s, false);
    ASSERT_TRUE(There && !Child.Exited) << "the camera never stopped at " << Last;
    const TPixels Screen = SteadyWindow(S);

    double Best;
    const double CamY = FitCameraY(Screen, 500, 700, false, Best);
    const TBox Player = OffTheGround(Screen, CamY);
    std::printf("camera at %.2f (misfit %.2f), player over x %d..%d, y %d..%d\n", CamY, Best, Player.MinX,
                Player.MaxX, Player.MinY, Player.MaxY);
    EXPECT_EQ(CamY, Last);
    EXPECT_LT(Best, 3);
    // The player, unturned, below the middle: the camera no longer follows.
    EXPECT_NEAR(Player.MinX, 309, 2);
    EXPECT_NEAR(Player.MaxX, 330, 2);
    EXPECT_GT(Player.MinY, 248);
    EXPECT_LT(Player.MaxY, 480);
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
    const fs::path Moved = Dir / "moved";
#if KELVOR_PORTABLE_LAYOUT
    ASSERT_NO_FATAL_FAILURE(InstallAndMove(KELVOR_BUILD_DIR, Dir, PortableFiles("kelvor")));
    S.Desk->Prepare(S, Dir.string());
    Start((Moved / "kelvor").string());
    const fs::path ProgramDir = Moved;
#else
    // Started through its link, it finds gfx/ beside the program, not the link.
    ASSERT_NO_FATAL_FAILURE(InstallAndMove(KELVOR_BUILD_DIR, Dir, SystemFiles()));
    S.Desk->Prepare(S, Dir.string());
    ASSERT_TRUE(fs::is_symlink(Moved / SystemLink));
    Start((Moved / SystemLink).string());
    const fs::path ProgramDir = (Moved / SystemProgram).parent_path();
#endif
    ASSERT_TRUE(WaitForFrames(S, 2)) << Child.Err;
    const std::string Lines = TextureLines(ProgramDir.string());
    EXPECT_EQ(Child.Out.compare(0, Lines.size(), Lines), 0) << Child.Out.substr(0, 400);
    EndWithEscape(S);
}

// Paths are bytes: a folder whose name is no UTF-8, or has spaces, holds
// images like any other.
TEST_P(Kelvor, FoldersNamedInAnyBytesOrWithSpacesFindTheirImages) {
    const fs::path Dir = S.Temp = MakeTempDir("kelvor-e2e-");
    const fs::path Gfx = fs::path(Program).parent_path() / "gfx";
    for (const char* Name : {"kelvor \xFF\xFE not \xC3 UTF-8", "kelvor folder with spaces"}) {
        SCOPED_TRACE(Name);
        const fs::path Home = Dir / Name;
        fs::create_directories(Home / "gfx");
        fs::copy_file(Program, Home / "kelvor");
        for (const char* Image : {"player_body.tga", "player_head.tga", "ground.tga", "ground1.tga"})
            fs::copy_file(Gfx / Image, Home / "gfx" / Image);
        S.Desk->Prepare(S, Dir.string());
        Start((Home / "kelvor").string());
        ASSERT_TRUE(WaitForFrames(S, 2)) << Child.Err;
        const std::string Lines = TextureLines(Home.string());
        EXPECT_EQ(Child.Out.compare(0, Lines.size(), Lines), 0) << Child.Out.substr(0, 400);
        EndWithEscape(S);
        Child = TChild();
    }
}

INSTANTIATE_TEST_SUITE_P(X11, Kelvor, ::testing::Values(&XDesk), DeskName);
INSTANTIATE_TEST_SUITE_P(Wayland, Kelvor, ::testing::Values(&WaylandDesk), DeskName);

}  // namespace
