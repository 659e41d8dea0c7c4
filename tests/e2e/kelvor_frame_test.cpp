// SPDX-License-Identifier: Zlib
// The window on a compositor that draws no frame (weston): a title bar of
// libdecor's outside the 640 x 480 of content, and without libdecor the
// bare window as before; on an output of scale 2 the content drawn at
// 1280 x 960, sharp, not upscaled, and (on sway, with two outputs) the
// scale following the window from one output to another.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kelvor_session.h"
#include "sanitizer_env.h"
#include "scene_pixels.h"
#include "without_library.h"
#include "weston_desk.h"
#include "wlharness.h"

namespace fs = std::filesystem;

namespace {

const std::string Program = KELVOR_EXE;

// The scene of the first frame at a point of the window in logical pixels:
// the player unturned at the centre over the ground.
TColor SceneAt(double X, double Y) {
    TColor C;
    if (SpriteAt(Art().Head, X - 320, Y - 240, 0, C)) return C;
    if (SpriteAt(Art().Body, X - 320, Y - 240, 0, C)) return C;
    return GroundAt(X, Y);
}

// Buffer pixel (X, Y) of content drawn at Scale: its centre, in logical
// pixels.
TColor Drawn(int X, int Y, int Scale) { return SceneAt((X + 0.5) / Scale, (Y + 0.5) / Scale); }

// Where the content's top-left corner lies on the screen: the one place
// where a grid of samples of the ground all fit.
bool FindContent(const TPixels& Screen, int Scale, int& X0, int& Y0) {
    struct TSample {
        int X, Y;
        TColor C;
    };
    std::vector<TSample> Samples;
    for (int LY = 20; LY < 480; LY += 45)
        for (int LX = 20; LX < 640; LX += 55) {
            if (LX > 280 && LX < 360 && LY > 200 && LY < 280) continue;
            Samples.push_back({LX * Scale, LY * Scale, Drawn(LX * Scale, LY * Scale, Scale)});
        }
    // Of the places where every sample is near, the nearest in all.
    double Best = -1;
    for (int Y = 0; Y + 480 * Scale <= Screen.Height; ++Y)
        for (int X = 0; X + 640 * Scale <= Screen.Width; ++X) {
            double Sum = 0;
            for (const TSample& S : Samples) {
                const double D = Diff(S.C, Screen.At(X + S.X, Y + S.Y));
                if (D > 16) {
                    Sum = -1;
                    break;
                }
                Sum += D;
            }
            if (Sum >= 0 && (Best < 0 || Sum < Best)) {
                Best = Sum;
                X0 = X;
                Y0 = Y;
            }
        }
    return Best >= 0;
}

// How far the content at (X0, Y0) lies from the scene drawn at Scale
// (mean largest channel difference) over a rectangle of buffer pixels, and
// from the scene drawn at scale 1 and enlarged.
struct TMisfit {
    double Sharp = 0, Enlarged = 0;
};
TMisfit MisfitIn(const TPixels& Screen, int X0, int Y0, int Scale, int BX, int BY, int W, int H) {
    TMisfit M;
    for (int Y = BY; Y < BY + H; ++Y)
        for (int X = BX; X < BX + W; ++X) {
            const TRGB P = Screen.At(X0 + X, Y0 + Y);
            M.Sharp += Diff(Drawn(X, Y, Scale), P);
            M.Enlarged += Diff(SceneAt(X / Scale + 0.5, Y / Scale + 0.5), P);
        }
    M.Sharp /= W * H;
    M.Enlarged /= W * H;
    return M;
}

// Whether two screens agree in a rectangle.
bool Same(const TPixels& A, const TPixels& B, int X0, int Y0, int W, int H) {
    if (A.Width != B.Width || A.Height != B.Height) return false;
    for (int Y = Y0; Y < Y0 + H; ++Y)
        for (int X = X0; X < X0 + W; ++X) {
            const TRGB P = A.At(X, Y), Q = B.At(X, Y);
            if (P.R != Q.R || P.G != Q.G || P.B != Q.B) return false;
        }
    return true;
}

// The largest channel difference of two screen pixels.
int Apart(TRGB P, TRGB Q) { return std::max({std::abs(P.R - Q.R), std::abs(P.G - Q.G), std::abs(P.B - Q.B)}); }

// The share of a row's pixels from X0 over Width that are of the colour
// Bar, give or take a little: a title bar is of one colour, whichever
// libdecor's plugin draws it (cairo's dark, gtk's light) and the desktop
// behind it is not.
double ShareOf(TRGB Bar, const TPixels& Screen, int X0, int Y, int Width) {
    int Like = 0;
    for (int X = X0; X < X0 + Width; ++X) Like += Apart(Screen.At(X, Y), Bar) <= 8;
    return static_cast<double>(Like) / Width;
}

// The share of a row's pixels from X0 over Width that are dark, as
// cairo's title bar is.
double DarkShare(const TPixels& Screen, int X0, int Y, int Width) {
    int Dark = 0;
    for (int X = X0; X < X0 + Width; ++X) {
        const TRGB P = Screen.At(X, Y);
        Dark += std::max({P.R, P.G, P.B}) < 80;
    }
    return static_cast<double>(Dark) / Width;
}


// The program on weston as weston's user, Before its own arguments; true
// once it has drawn a few frames.
// The sanitizer reports of the program run as the desktop's user, who can
// reach neither the run's log folder nor its suppressions: brought back to
// the run's folder when the test ends.
std::vector<TReportsBack> Reports;

void RunOnWeston(const TWeston& W, TChild& Child, std::vector<std::string> Before,
                 const std::vector<std::string>& Env = {}) {
    for (const std::string& A : AsWestonUser(W)) Before.push_back(A);
    const std::string Placed = PlaceForWeston(W, Program);
    ASSERT_FALSE(Placed.empty()) << "cannot copy " << Program << " for weston's user";
    Before.push_back(Placed);
    std::vector<std::string> All = WestonEnv(W);
    All.insert(All.end(), Env.begin(), Env.end());
    for (const std::string& E : SanitizersIn(W.Dir, Reports)) All.push_back(E);
    ASSERT_TRUE(StartChild(Child, Before, "", All));
    ASSERT_TRUE(PumpUntil(Child, 30000, [&] { return Child.Exited || LineCount(Child.Out) >= 5; }))
        << "no frames: " << Child.Err;
    ASSERT_FALSE(Child.Exited) << Child.Err;
}

// The screen once the content is found on it and has stopped changing
// (weston fades a new window in); fails the test if never.
TPixels SteadyContent(const TWeston& W, TChild& Child, int Scale, int& X0, int& Y0) {
    TPixels Screen, Before;
    int BX = -1, BY = -1;
    const int64_t End = NowMs() + 20000;
    do {
        Pump(Child);
        Screen = WestonScreenshot(W);
        if (Screen.Width > 0 && FindContent(Screen, Scale, X0, Y0)) {
            if (X0 == BX && Y0 == BY && Same(Screen, Before, X0, Y0, 640 * Scale, 480 * Scale)) return Screen;
            Before = Screen;
            BX = X0;
            BY = Y0;
        }
    } while (NowMs() < End);
    ADD_FAILURE() << "the scene is nowhere on the screen, or never still";
    return {};
}

class OnWeston : public ::testing::Test {
  protected:
    TWeston W;
    TChild Child;

    void StartDesk(int Scale, const std::string& Renderer) {
        const std::string Unavailable = KELVOR_WAYLAND_SKIP;
        if (!Unavailable.empty()) GTEST_SKIP() << Unavailable;
        std::string Missing;
        if (WestonMissing(Missing)) GTEST_SKIP() << Missing << " is not installed (scripts/deps.sh test installs it)";
        ASSERT_TRUE(LoadArt(fs::path(Program).parent_path().string() + "/gfx/"));
        std::string Error;
        ASSERT_TRUE(StartWeston(W, Error, 1280, 1024, Scale, Renderer)) << Error;
    }
    void Run(std::vector<std::string> Before, const std::vector<std::string>& Env = {}) {
        RunOnWeston(W, Child, Before, Env);
    }
    TPixels Content(int Scale, int& X0, int& Y0) { return SteadyContent(W, Child, Scale, X0, Y0); }
    void TearDown() override {
        KillChild(Child);
        BringReportsBack(Reports);
        StopWeston(W);
    }
};

// Exactly 640 x 480 of scene: its last column and row fit, the next ones
// (where the ground would go on in a larger window) do not.
void ExpectContentOfItsOwnSize(const TPixels& Screen, int X0, int Y0) {
    int RightIn = 0, RightOut = 0, BottomIn = 0, BottomOut = 0;
    for (int Y = 0; Y < 480; ++Y) {
        RightIn += Diff(Ground(639, Y), Screen.At(X0 + 639, Y0 + Y)) <= 12;
        RightOut += Diff(Ground(640, Y), Screen.At(X0 + 640, Y0 + Y)) <= 12;
    }
    for (int X = 0; X < 640; ++X) {
        BottomIn += Diff(Ground(X, 479), Screen.At(X0 + X, Y0 + 479)) <= 12;
        BottomOut += Diff(Ground(X, 480), Screen.At(X0 + X, Y0 + 480)) <= 12;
    }
    EXPECT_GT(RightIn, 470);
    EXPECT_LT(RightOut, 240);
    EXPECT_GT(BottomIn, 630);
    EXPECT_LT(BottomOut, 320);
}

// With either of weston's renderers.
TEST_F(OnWeston, WhereTheCompositorDrawsNoFrameLibdecorDrawsATitleBarAboveContentOfItsOwnSize) {
    for (const char* Renderer : {"pixman", "gl"}) {
        SCOPED_TRACE(Renderer);
        ASSERT_NO_FATAL_FAILURE(StartDesk(1, Renderer));
        if (IsSkipped()) return;
        if (LibraryDir("libdecor-0.so.0").empty()) GTEST_SKIP() << "libdecor-0-0 is not installed";
        // Every request the program and libdecor send, on standard error.
        ASSERT_NO_FATAL_FAILURE(Run({}, {"WAYLAND_DEBUG=client"}));
        int X0 = 0, Y0 = 0;
        const TPixels Screen = Content(1, X0, Y0);
        ASSERT_GT(Screen.Width, 0);
        std::printf("%s: content at (%d, %d)\n", Renderer, X0, Y0);
        TPixels Window;
        Window.Width = 640, Window.Height = 480;
        for (int Y = 0; Y < 480; ++Y)
            for (int X = 0; X < 640; ++X) Window.Data.push_back(Screen.At(X0 + X, Y0 + Y));
        ExpectGroundAroundThePlayer(Window);
        ExpectCentredPlayer(Window);
        ASSERT_LT(Y0 + 480, Screen.Height);
        ExpectContentOfItsOwnSize(Screen, X0, Y0);
        // The bar right above the content, as wide, with the title on it...
        const TRGB Bar = Screen.At(X0 + 100, Y0 - 3);
        EXPECT_GT(ShareOf(Bar, Screen, X0, Y0 - 12, 640), 0.8);
        EXPECT_GT(ShareOf(Bar, Screen, X0, Y0 - 3, 640), 0.95);
        // ...and no wider: the frame fits the content.
        EXPECT_LT(ShareOf(Bar, Screen, X0 + 643, Y0 - 12, 8), 0.2);
        EXPECT_LT(ShareOf(Bar, Screen, X0 - 11, Y0 - 12, 8), 0.2);
        int Title = 0;
        for (int Y = Y0 - 24; Y < Y0 - 4; ++Y)
            for (int X = X0 + 280; X < X0 + 360; ++X) Title += Apart(Screen.At(X, Y), Bar) > 60;
        EXPECT_GT(Title, 40) << "no title in the middle of the bar";
        Pump(Child);
        EXPECT_NE(Child.Err.find("set_title(\"kelvor\")"), std::string::npos);
        // "name@id" before libwayland 1.22, "name#id" since.
        EXPECT_TRUE(Child.Err.find("wl_subcompositor@") != std::string::npos ||
                    Child.Err.find("wl_subcompositor#") != std::string::npos)
            << "the frame's parts are subsurfaces";
        KillChild(Child);
        Child = TChild();
        StopWeston(W);
    }
}

// Without the library, or without a plugin of it, the window is the bare
// one, and libdecor says nothing on standard error.
TEST_F(OnWeston, WithoutLibdecorOrItsPluginTheWindowIsBareAsBefore) {
    ASSERT_NO_FATAL_FAILURE(StartDesk(1, "gl"));
    if (IsSkipped()) return;
    const std::string Lib = LibraryDir("libdecor-0.so.0");
    const bool Namespaces = !Lib.empty() && system("unshare -rm true 2>/dev/null") == 0;
    const std::string Empty = W.Dir + "/no-plugins";
    fs::create_directory(Empty);
    const struct {
        const char* What;
        bool HideLibrary;
        std::vector<std::string> Env;
    } Cases[] = {
        {"no plugin", false, {"LIBDECOR_PLUGIN_DIR=" + Empty}},
        {"no libdecor", true, {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        std::vector<std::string> Before;
        if (C.HideLibrary) {
            if (!Namespaces) {
                std::printf("libdecor cannot be taken away here (not installed, or no mount namespace)\n");
                continue;
            }
            const std::string Work = W.Dir + "/without-libdecor";
            fs::create_directory(Work);
            Before = {"unshare", geteuid() == 0 ? "-m" : "-rm", "sh", "-c", WithoutLibrary, "without", Lib,
                      "libdecor-0.so.0", Work};
        }
        ASSERT_NO_FATAL_FAILURE(Run(Before, C.Env));
        int X0 = 0, Y0 = 0;
        const TPixels Screen = Content(1, X0, Y0);
        ASSERT_GT(Screen.Width, 0);
        ExpectContentOfItsOwnSize(Screen, X0, Y0);
        EXPECT_LT(DarkShare(Screen, X0, Y0 - 12, 640), 0.1) << "a bar above the content";
        Pump(Child);
        EXPECT_EQ(Child.Err, "");
        KillChild(Child);
        Child = TChild();
    }
}

// At scale 2 the content covers 1280 x 960 buffer pixels, drawn at that
// size: the 64-texel sprites show every texel (each 1 buffer pixel wide,
// where an enlarged frame would make each pair of texels 2 blurred ones).
TEST_F(OnWeston, AtScaleTwoTheContentIsDrawnSharpAtTwiceItsSize) {
    ASSERT_NO_FATAL_FAILURE(StartDesk(2, "gl"));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(Run({}));
    int X0 = 0, Y0 = 0;
    TPixels Screen;
    // The first frames go out at scale 1, before the surface is on the output.
    TMisfit Player;
    const int64_t End = NowMs() + 20000;
    do {
        Screen = Content(2, X0, Y0);
        ASSERT_GT(Screen.Width, 0);
        Player = MisfitIn(Screen, X0, Y0, 2, 600, 440, 80, 80);
    } while (Player.Sharp > Player.Enlarged / 4 && NowMs() < End);
    std::printf("content at (%d, %d); around the player off by %.1f from the sharp scene, %.1f from the enlarged one\n",
                X0, Y0, Player.Sharp, Player.Enlarged);
    EXPECT_LT(Player.Sharp, 3);
    EXPECT_LT(Player.Sharp, Player.Enlarged / 4);
    const TMisfit Whole = MisfitIn(Screen, X0, Y0, 2, 0, 0, 1280, 960);
    std::printf("the whole content off by %.1f\n", Whole.Sharp);
    EXPECT_LT(Whole.Sharp, 2);
}

// The scales the surface is drawn at, in order and in 120ths, from
// libwayland's trace: each buffer scale the program tells it, or, where the
// compositor offers fractional scales (sway 1.8 and later), each preferred
// scale it is sent, which it follows with the buffer's size while its
// buffer scale stays 1.
std::vector<int> ScalesTold(const std::string& Trace) {
    std::vector<std::pair<size_t, int>> Told;
    for (const auto& [Text, Unit] : {std::pair<const char*, int>{".set_buffer_scale(", 120}, {".preferred_scale(", 1}})
        for (size_t At = Trace.find(Text); At != std::string::npos; At = Trace.find(Text, At + 1))
            Told.push_back({At, std::atoi(Trace.c_str() + At + std::strlen(Text)) * Unit});
    std::sort(Told.begin(), Told.end());
    std::vector<int> Scales;
    for (const auto& T : Told) Scales.push_back(T.second);
    return Scales;
}

class OnSway : public ::testing::Test {
  protected:
    TWlServer S;
    TChild Child;
    void TearDown() override {
        KillChild(Child);
        BringReportsBack(Reports);
        StopWayland(S);
    }
    // The window's rectangle of the layout at Scale, read with grim.
    TPixels Read(int X, int Y, int Scale) {
        std::vector<std::string> Argv = AsDesktopUser(S);
        for (const std::string& A : {std::string("grim"), std::string("-s"), std::to_string(Scale), std::string("-t"),
                                     std::string("ppm"), std::string("-g"),
                                     std::to_string(X) + "," + std::to_string(Y) + " 640x480", std::string("-")})
            Argv.push_back(A);
        TChild Grim;
        if (!StartChild(Grim, Argv, "", DesktopEnv(S)) || !WaitChild(Grim, 20000) || Grim.ExitCode != 0) return {};
        return PixelsFromPpm(Grim.Out);
    }
    // Until the program has told the surface Scale again after Told scales.
    bool WaitForScale(size_t Told, int Scale) {
        return PumpUntil(Child, 20000, [&] {
            const std::vector<int> Now = ScalesTold(Child.Err);
            return Child.Exited || (Now.size() > Told && Now.back() == Scale * 120);
        }) && !Child.Exited;
    }
    // The window drawn at Scale (or enlarged from 1) around the player.
    TMisfit Player(int X, int Y, int Scale) {
        TMisfit M;
        const int64_t End = NowMs() + 10000;
        do {
            Pump(Child);
            const TPixels P = Read(X, Y, Scale);
            if (P.Width != 640 * Scale) {
                ADD_FAILURE() << "grim read nothing";
                return M;
            }
            M = MisfitIn(P, 0, 0, Scale, 296 * Scale, 216 * Scale, 48 * Scale, 48 * Scale);
        } while (M.Sharp > 3 && NowMs() < End);
        return M;
    }
};

// sway's output at scale 2 and a second one at scale 1 to its right: the
// window is sharp on the first, drawn at 1 on the second, at 2 again across
// both (as sharp as the sharper one needs), while its size and the mouse
// line stay in logical pixels.
TEST_F(OnSway, TheBufferScaleFollowsTheWindowFromOutputToOutputInLogicalPixels) {
    const std::string Unavailable = KELVOR_WAYLAND_SKIP;
    if (!Unavailable.empty()) GTEST_SKIP() << Unavailable;
    std::string Missing;
    if (WaylandToolsMissing(Missing)) GTEST_SKIP() << Missing << " is not installed (scripts/deps.sh test installs it)";
    ASSERT_TRUE(LoadArt(fs::path(Program).parent_path().string() + "/gfx/"));
    std::string Error;
    ASSERT_TRUE(StartWayland(S, Error)) << Error;
    // Still 1024 x 768 of layout, where the harness's pointer moves.
    ASSERT_TRUE(WlCommand(S, "output HEADLESS-1 resolution 2048x1536 position 0 0 scale 2"));
    const fs::path Dir = fs::path(S.Dir) / "program";
    fs::create_directories(Dir);
    fs::copy_file(Program, Dir / "kelvor");
    fs::copy(fs::path(Program).parent_path() / "gfx", Dir / "gfx", fs::copy_options::recursive);
    GiveToDesktopUser(S, Dir.string());
    std::vector<std::string> Argv = AsDesktopUser(S), Env = DesktopEnv(S);
    Argv.push_back((Dir / "kelvor").string());
    Env.push_back("WAYLAND_DEBUG=client");
    for (const std::string& E : SanitizersIn(S.Dir, Reports)) Env.push_back(E);
    ASSERT_TRUE(StartChild(Child, Argv, "", Env));
    ASSERT_TRUE(WaitForScale(0, 2)) << "never told scale 2";
    const std::vector<TWlWindow> Found = WlFindWindows(S, "kelvor");
    ASSERT_EQ(Found.size(), 1u);
    const TWlWindow Win = Found[0];
    EXPECT_EQ(Win.Width, 640);
    EXPECT_EQ(Win.Height, 480);

    WlMovePointer(S, Win.X + 100, Win.Y + 50);
    std::vector<TLine> Lines;
    EXPECT_TRUE(PumpUntil(Child, 10000, [&] {
        return MouseLines(Child.Out, Lines) && !Lines.empty() && Lines.back().X == 100 && Lines.back().Y == 50;
    })) << "the mouse line is not in logical pixels";

    TMisfit M = Player(Win.X, Win.Y, 2);
    std::printf("at scale 2: off by %.1f from the sharp scene, %.1f from the enlarged one\n", M.Sharp, M.Enlarged);
    EXPECT_LT(M.Sharp, 3);
    EXPECT_LT(M.Sharp, M.Enlarged / 4);

    ASSERT_TRUE(WlCommand(S, "create_output"));
    ASSERT_TRUE(WlCommand(S, "output HEADLESS-2 resolution 1024x768 position 1024 0 scale 1"));
    const std::string Move = "[pid=" + std::to_string(Win.Pid) + "] move absolute position ";
    size_t Told = ScalesTold(Child.Err).size();
    ASSERT_TRUE(WlCommand(S, Move + "1200 100"));
    EXPECT_TRUE(WaitForScale(Told, 1)) << "not back to scale 1 on the second output";
    M = Player(1200, 100, 1);
    std::printf("at scale 1: off by %.1f\n", M.Sharp);
    EXPECT_LT(M.Sharp, 3);

    // From 500 to 1140: the player, at 820, on the first output.
    Told = ScalesTold(Child.Err).size();
    ASSERT_TRUE(WlCommand(S, Move + "500 100"));
    EXPECT_TRUE(WaitForScale(Told, 2)) << "not at scale 2 across both outputs";
    M = Player(500, 100, 2);
    std::printf("across both: off by %.1f from the sharp scene, %.1f from the enlarged one\n", M.Sharp, M.Enlarged);
    EXPECT_LT(M.Sharp, M.Enlarged / 4);
}

// The mouse line's last position.
bool LastLineIs(const TChild& Child, int X, int Y) {
    std::vector<TLine> Lines;
    return MouseLines(Child.Out, Lines) && !Lines.empty() && Lines.back().X == X && Lines.back().Y == Y;
}

// weston full screen on sway's output takes sway's virtual pointer for its
// seat (its headless output has none): libdecor's title bar moves the
// window, its close button ends the program with status 0, and the frame
// is no part of the content, so over it the mouse line keeps the last
// position in the window, as over a window manager's frame on X11.
TEST_F(OnSway, LibdecorsFrameMovesTheWindowAndItsCloseButtonEndsTheProgram) {
    const std::string Unavailable = KELVOR_WAYLAND_SKIP;
    if (!Unavailable.empty()) GTEST_SKIP() << Unavailable;
    std::string Missing;
    if (WaylandToolsMissing(Missing) || WestonMissing(Missing))
        GTEST_SKIP() << Missing << " is not installed (scripts/deps.sh test installs it)";
    if (LibraryDir("libdecor-0.so.0").empty()) GTEST_SKIP() << "libdecor-0-0 is not installed";
    ASSERT_TRUE(LoadArt(fs::path(Program).parent_path().string() + "/gfx/"));
    std::string Error;
    ASSERT_TRUE(StartWayland(S, Error)) << Error;
    TWeston W;
    ASSERT_TRUE(StartWeston(W, Error, 900, 700, 1, "pixman", S.Runtime + "/" + S.Socket)) << Error;
    ASSERT_NO_FATAL_FAILURE(RunOnWeston(W, Child, {}));
    int WX = 0, WY = 0;
    ASSERT_GT(SteadyContent(W, Child, 1, WX, WY).Width, 0);
    // weston's output is a window on sway's: where the content lies there.
    int X0 = 0, Y0 = 0;
    ASSERT_TRUE(FindContent(WlReadScreen(S, 0, 0, S.Width, S.Height), 1, X0, Y0));
    const int DX = X0 - WX, DY = Y0 - WY;

    // weston's window lies half a pixel off sway's: a line of 50, 59 or 60.
    WlMovePointer(S, X0 + 50, Y0 + 60);
    std::vector<TLine> Lines;
    ASSERT_TRUE(PumpUntil(Child, 10000, [&] {
        return MouseLines(Child.Out, Lines) && !Lines.empty() && Lines.back().X == 50 &&
               std::abs(Lines.back().Y - 60) <= 1;
    })) << "the pointer never reached the window";
    const TLine InContent = Lines.back();
    // Onto the title bar, along it, and a few frames there.
    WlMovePointer(S, X0 + 200, Y0 - 12);
    WlMovePointer(S, X0 + 210, Y0 - 10);
    const size_t Seen = LineCount(Child.Out);
    PumpUntil(Child, 10000, [&] { return LineCount(Child.Out) > Seen + 20; });
    EXPECT_TRUE(LastLineIs(Child, InContent.X, InContent.Y)) << "the frame counted as content";

    // Dragged by the title bar, 90 left and 60 down (in weston's output).
    // The move begins once the program has seen the press and asked for
    // it. libdecor takes a press within 400 ms of the stamp 0 for the
    // second of a double click: the virtual pointer's stamps start at 1.
    S.Time += 100000;
    WlPressButton(S, 1, true);
    SleepMs(300);
    for (int Step = 1; Step <= 6; ++Step) {
        WlMovePointer(S, X0 + 210 - 15 * Step, Y0 - 10 + 10 * Step);
        SleepMs(50);
    }
    SleepMs(200);
    WlPressButton(S, 1, false);
    int X1 = 0, Y1 = 0;
    ASSERT_GT(SteadyContent(W, Child, 1, X1, Y1).Width, 0);
    X1 += DX;
    Y1 += DY;
    EXPECT_EQ(X1, X0 - 90);
    EXPECT_EQ(Y1, Y0 + 60);

    // The close button, the last of the bar's buttons on the right.
    WlMovePointer(S, X1 + 627, Y1 - 12);
    SleepMs(100);
    WlPressButton(S, 1, true);
    WlPressButton(S, 1, false);
    EXPECT_TRUE(WaitChild(Child, 10000)) << "still running after its close button";
    EXPECT_EQ(Child.ExitCode, 0);
    StopWeston(W);
}

}  // namespace
