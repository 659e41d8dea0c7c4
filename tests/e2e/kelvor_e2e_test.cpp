// The real kelvor program in a private Xvfb: real input through XTest, real
// pixels read back from the server, and its console output. Pixel checks
// compare the window with what the images predict (scene_pixels.h).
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
#include <random>
#include <string>
#include <vector>

#include "scene_pixels.h"
#include "xharness.h"

namespace fs = std::filesystem;

namespace {

const std::string Program = KELVOR_EXE;

class Kelvor : public ::testing::Test {
  protected:
    TXServer Server;
    TChild Child;
    fs::path Temp;

    void SetUp() override {
        ASSERT_TRUE(LoadArt(fs::path(Program).parent_path().string() + "/gfx/")) << "cannot read the images beside "
                                                                                 << Program;
        std::string Error;
        ASSERT_TRUE(StartXServer(Server, Error)) << Error;
    }
    void TearDown() override {
        KillChild(Child);
        StopXServer(Server);
        if (!Temp.empty()) fs::remove_all(Temp);
    }
    fs::path MakeTemp() {
        std::random_device R;
        Temp = fs::temp_directory_path() / ("kelvor-e2e-" + std::to_string(R()) + std::to_string(R()));
        fs::create_directories(Temp);
        return Temp;
    }
    void Start(const std::string& Exe = Program) { ASSERT_TRUE(StartChild(Child, {Exe}, Server.Name)); }
    size_t LineCount() const {
        size_t N = 0;
        for (char C : Child.Out) N += C == '\r';
        return N;
    }
    // The window is there and at least Frames frames have been written.
    bool WaitForFrames(size_t Frames) {
        return PumpUntil(Child, 30000, [&] {
            return Child.Exited || (LineCount() >= Frames && !FindWindowsByName(Server.Dpy, "kelvor").empty());
        }) && !Child.Exited;
    }
    // Waits while reading the program's output, so its pipe never fills.
    void PumpFor(int Ms) { PumpUntil(Child, Ms, [] { return false; }); }
    // Until a few more frames have been written: what was sent has been seen.
    void WaitFrames(size_t More) {
        const size_t Target = LineCount() + More;
        PumpUntil(Child, 10000, [&] { return LineCount() >= Target || Child.Exited; });
    }
    TLine LastLine() {
        std::vector<TLine> L;
        EXPECT_TRUE(MouseLines(Child.Out, L));
        return L.empty() ? TLine{-1, -1} : L.back();
    }
    TPixels Screenshot() { return ReadScreen(Server.Dpy, 0, 0, 640, 480); }
    // Screenshots until two in a row agree: the picture has stopped moving.
    TPixels SteadyWindow() {
        TPixels Prev = Screenshot();
        for (int I = 0; I < 100; ++I) {
            WaitFrames(3);
            PumpFor(100);
            TPixels Now = Screenshot();
            if (std::memcmp(Now.Data.data(), Prev.Data.data(), Now.Data.size() * sizeof(TRGB)) == 0) return Now;
            Prev = Now;
        }
        ADD_FAILURE() << "the picture never came to rest";
        return Prev;
    }
    void EndWithEscape() {
        PressKey(Server.Dpy, XK_Escape, true);
        bool Ended = WaitChild(Child, 10000);
        PressKey(Server.Dpy, XK_Escape, false);
        ASSERT_TRUE(Ended);
        EXPECT_EQ(Child.ExitCode, 0);
    }
};

std::string TextureLines(const std::string& Dir) {
    return Dir + "/gfx/player_body.tga 64 64 32\n" + Dir + "/gfx/player_head.tga 64 64 32\n" + Dir +
           "/gfx/ground.tga 128 128 24\n" + Dir + "/gfx/ground1.tga 128 128 24\n";
}

// ------------------------------------------------------------ tests

TEST_F(Kelvor, TheFirstFrameShowsTheGroundEverywhereAndThePlayerCentred) {
    Start();
    MovePointer(Server.Dpy, 630, 470);
    ASSERT_TRUE(WaitForFrames(3)) << Child.Err;
    const TPixels Screen = Screenshot();
    const std::string Dir = fs::path(Program).parent_path().string();
    EXPECT_EQ(Child.Out.compare(0, TextureLines(Dir).size(), TextureLines(Dir)), 0) << Child.Out.substr(0, 400);

    // Outside the player's square every pixel is the ground the map names.
    int Wrong = 0;
    double Worst = 0;
    for (int Y = 0; Y < 480; ++Y)
        for (int X = 0; X < 640; ++X) {
            if (X >= 300 && X < 340 && Y >= 220 && Y < 260) continue;
            const double D = Diff(Ground(X, Y), Screen.At(X, Y));
            Worst = std::max(Worst, D);
            Wrong += D > 12;
        }
    std::printf("ground: %d of %d pixels off by more than 12, worst %.1f\n", Wrong, 640 * 480 - 1600, Worst);
    EXPECT_LT(Wrong, 100);

    // The player is there, drawn over the ground...
    int Covered = 0;
    for (int Y = 224; Y < 256; ++Y)
        for (int X = 304; X < 336; ++X) Covered += Diff(Ground(X, Y), Screen.At(X, Y)) > 30;
    EXPECT_GT(Covered, 150);
    // ...and fits best unturned and centred on (320, 240).
    double Best = 1e18;
    TPose Found = {0, 0, 0, 0};
    for (int DY = -4; DY <= 4; ++DY)
        for (int DX = -4; DX <= 4; ++DX) {
            const TPose P = {320.0 + DX, 240.0 + DY, 0, 0};
            const double M = Misfit(Screen, P);
            if (M < Best) Best = M, Found = P;
        }
    std::printf("player found at (%.0f, %.0f), misfit %.2f\n", Found.X, Found.Y, Best);
    EXPECT_EQ(Found.X, 320);
    EXPECT_EQ(Found.Y, 240);
    EXPECT_LT(Best, 6);
}

TEST_F(Kelvor, HoldingWMovesThePlayerUpAtFiftyPixelsPerSecond) {
    Start();
    MovePointer(Server.Dpy, 600, 40);
    ASSERT_TRUE(WaitForFrames(3)) << Child.Err;

    PressKey(Server.Dpy, XK_w, true);
    const int64_t Pressed = NowMs();
    const size_t LinesBefore = LineCount();
    PumpFor(1000);
    PressKey(Server.Dpy, XK_w, false);
    const int64_t Held = NowMs() - Pressed;
    const size_t Frames = LineCount() - LinesBefore;
    const TPixels Screen = SteadyWindow();

    // The camera stays at the top of the ground, so the player moves up
    // the window; find where by fitting the unturned player.
    double Best = 1e18, Y = 0;
    for (double Try = 120; Try <= 245; Try += 0.25) {
        const double M = Misfit(Screen, {320, Try, 0, 0});
        if (M < Best) Best = M, Y = Try;
    }
    const double Moved = 240 - Y, Expected = 0.05 * Held;
    // The frames that saw W cover the time it was held give or take a frame
    // at either end, whose length follows from the frames written.
    const double FrameMs = Frames ? static_cast<double>(Held) / Frames : Held;
    const double Slack = 0.05 * std::max(150.0, 4 * FrameMs) + 1.5;
    std::printf("W held %lld ms over %zu frames: moved %.2f px, expected %.2f +- %.2f (misfit %.2f)\n",
                static_cast<long long>(Held), Frames, Moved, Expected, Slack, Best);
    EXPECT_NEAR(Moved, Expected, Slack);
    EXPECT_LT(Best, 8);
    EndWithEscape();
}

TEST_F(Kelvor, DTurnsTheHeadClockwiseAndTheBodyFollowsMoreSlowly) {
    Start();
    MovePointer(Server.Dpy, 600, 40);
    ASSERT_TRUE(WaitForFrames(3)) << Child.Err;

    PressKey(Server.Dpy, XK_d, true);
    PumpFor(300);
    WaitFrames(2);
    const TPixels Turning = Screenshot();
    PressKey(Server.Dpy, XK_d, false);
    TPose P = {320, 240, 0, 0};
    FitAngles(Turning, P);
    const double Head = Around(P.Head, -30), Body = Around(P.Body, -30);
    std::printf("while turning: head %.2f, body %.2f (ratio %.3f)\n", Head, Body, Body / Head);
    // Clockwise, and the body at 0.075 / 0.2 of the head's turn so far.
    EXPECT_GT(Head, 15);
    EXPECT_LT(Head, 250);
    EXPECT_NEAR(Body, Head * 0.375, 3 + Head * 0.04);

    // Once D is let go the body catches up and stops on (or just short of) the head.
    const TPixels Rest = SteadyWindow();
    TPose R = {320, 240, 0, 0};
    FitAngles(Rest, R);
    const double RestHead = Around(R.Head, -30), RestBody = Around(R.Body, -30);
    std::printf("at rest: head %.2f, body %.2f\n", RestHead, RestBody);
    EXPECT_GE(RestHead, Head - 2);
    EXPECT_NEAR(RestBody, RestHead, 2.5);
    EndWithEscape();
}

TEST_F(Kelvor, EachFrameWritesWhereThePointerIs) {
    Start();
    ASSERT_TRUE(WaitForFrames(2)) << Child.Err;
    const struct {
        int X, Y;
        const char* Line;
    } Cases[] = {
        {123, 45, "Mouse position X: 123 Y:  45\r"},
        {7, 400, "Mouse position X:   7 Y: 400\r"},
        {639, 479, "Mouse position X: 639 Y: 479\r"},
    };
    for (const auto& C : Cases) {
        MovePointer(Server.Dpy, C.X, C.Y);
        EXPECT_TRUE(PumpUntil(Child, 10000, [&] { return Child.Out.find(C.Line) != std::string::npos; }))
            << "no line " << C.Line;
    }
    std::vector<TLine> Lines;
    EXPECT_TRUE(MouseLines(Child.Out, Lines)) << "a line of another form was written";
    EXPECT_EQ(Child.Out.find('\n', Child.Out.find("Mouse")), std::string::npos);
    EndWithEscape();
}

TEST_F(Kelvor, WhileLeftShiftIsHeldThePointerIsKeptAtOneHundred) {
    Start();
    ASSERT_TRUE(WaitForFrames(2)) << Child.Err;
    // The window only hears of motion once it exists.
    MovePointer(Server.Dpy, 300, 300);
    ASSERT_TRUE(PumpUntil(Child, 10000, [&] { return LastLine().X == 300; }));

    PressKey(Server.Dpy, XK_Shift_L, true);
    auto AtHundred = [&] {
        int X, Y;
        PointerPosition(Server.Dpy, X, Y);
        const TLine L = LastLine();
        return X == 100 && Y == 100 && L.X == 100 && L.Y == 100;
    };
    EXPECT_TRUE(PumpUntil(Child, 10000, AtHundred));
    // Moved away while Shift is still down, it is put back at once.
    MovePointer(Server.Dpy, 500, 200);
    EXPECT_TRUE(PumpUntil(Child, 10000, AtHundred));
    const size_t From = Child.Out.rfind('\r') + 1;
    WaitFrames(5);
    std::vector<TLine> Later;
    ASSERT_TRUE(MouseLines(Child.Out.substr(From), Later));
    ASSERT_GE(Later.size(), 5u);
    for (const TLine& L : Later) {
        EXPECT_EQ(L.X, 100);
        EXPECT_EQ(L.Y, 100);
    }
    PressKey(Server.Dpy, XK_Shift_L, false);
    // A warp the last frame with Shift down asked for may still be on its way.
    WaitFrames(3);

    // Let go, the pointer stays where it is moved.
    MovePointer(Server.Dpy, 200, 210);
    EXPECT_TRUE(PumpUntil(Child, 10000, [&] { return LastLine().X == 200 && LastLine().Y == 210; }));
    WaitFrames(3);
    EXPECT_EQ(LastLine().X, 200);
    EndWithEscape();
}

TEST_F(Kelvor, EscapeEndsItWithStatusZeroAfterThatFramesLine) {
    Start();
    ASSERT_TRUE(WaitForFrames(2)) << Child.Err;
    MovePointer(Server.Dpy, 321, 123);
    ASSERT_TRUE(PumpUntil(Child, 10000, [&] { return LastLine().X == 321; }));
    EndWithEscape();
    EXPECT_EQ(Child.Err, "");
    ASSERT_FALSE(Child.Out.empty());
    EXPECT_EQ(Child.Out.back(), '\r');
    const size_t Last = Child.Out.rfind("Mouse position");
    ASSERT_NE(Last, std::string::npos);
    EXPECT_EQ(Child.Out.substr(Last), "Mouse position X: 321 Y: 123\r");
    EXPECT_TRUE(FindWindowsByName(Server.Dpy, "kelvor").empty());
}

TEST_F(Kelvor, ACloseRequestEndsItWithStatusZero) {
    Start();
    ASSERT_TRUE(WaitForFrames(2)) << Child.Err;
    const std::vector<Window> Found = FindWindowsByName(Server.Dpy, "kelvor");
    ASSERT_EQ(Found.size(), 1u);
    XEvent E;
    std::memset(&E, 0, sizeof E);
    E.xclient.type = ClientMessage;
    E.xclient.window = Found[0];
    E.xclient.message_type = XInternAtom(Server.Dpy, "WM_PROTOCOLS", False);
    E.xclient.format = 32;
    E.xclient.data.l[0] = static_cast<long>(XInternAtom(Server.Dpy, "WM_DELETE_WINDOW", False));
    E.xclient.data.l[1] = CurrentTime;
    XSendEvent(Server.Dpy, Found[0], False, NoEventMask, &E);
    XSync(Server.Dpy, False);
    ASSERT_TRUE(WaitChild(Child, 10000));
    EXPECT_EQ(Child.ExitCode, 0);
    EXPECT_EQ(Child.Err, "");
    EXPECT_EQ(Child.Out.back(), '\r');
}

TEST_F(Kelvor, WithoutGfxItReportsTheFourImagesAndDrawsWhiteSquares) {
    const fs::path Dir = MakeTemp();
    fs::copy_file(Program, Dir / "kelvor");
    Start((Dir / "kelvor").string());
    MovePointer(Server.Dpy, 630, 470);
    ASSERT_TRUE(WaitForFrames(3)) << Child.Err;
    const std::string D = Dir.string();
    const std::string Missing = "File not found :" + D + "/gfx/player_body.tga\nFile not found :" + D +
                                "/gfx/player_head.tga\nFile not found :" + D + "/gfx/ground.tga\nFile not found :" +
                                D + "/gfx/ground1.tga\n";
    EXPECT_EQ(Child.Out.compare(0, Missing.size(), Missing), 0) << Child.Out.substr(0, 400);
    EXPECT_EQ(Child.Out.compare(Missing.size(), 15, "Mouse position "), 0);

    // Ground and player alike: untextured quads in white.
    const TPixels Screen = Screenshot();
    int NotWhite = 0;
    for (const TRGB& C : Screen.Data) NotWhite += !(C.R == 255 && C.G == 255 && C.B == 255);
    EXPECT_EQ(NotWhite, 0);

    // And it goes on running: more frames, then a normal end.
    WaitFrames(5);
    EXPECT_FALSE(Child.Exited);
    EndWithEscape();
    EXPECT_EQ(Child.Err, "");
}

TEST_F(Kelvor, AnInstalledCopyRunsWhereverItIsMoved) {
    const fs::path Dir = MakeTemp();
    const std::string Install = std::string("\"") + CMAKE_COMMAND_PATH + "\" --install \"" + KELVOR_BUILD_DIR +
                                "\" --prefix \"" + (Dir / "installed").string() + "\" > /dev/null";
    ASSERT_EQ(std::system(Install.c_str()), 0) << Install;
    // The program and its images, nothing else.
    std::vector<std::string> Files;
    for (const auto& E : fs::recursive_directory_iterator(Dir / "installed"))
        if (E.is_regular_file()) Files.push_back(fs::relative(E.path(), Dir / "installed").generic_string());
    std::sort(Files.begin(), Files.end());
    EXPECT_EQ(Files, (std::vector<std::string>{"gfx/ground.tga", "gfx/ground1.tga", "gfx/player_body.tga",
                                               "gfx/player_head.tga", "kelvor"}));
    fs::rename(Dir / "installed", Dir / "moved");

    Start((Dir / "moved" / "kelvor").string());
    ASSERT_TRUE(WaitForFrames(2)) << Child.Err;
    const std::string Lines = TextureLines((Dir / "moved").string());
    EXPECT_EQ(Child.Out.compare(0, Lines.size(), Lines), 0) << Child.Out.substr(0, 400);
    EndWithEscape();
}

}  // namespace
