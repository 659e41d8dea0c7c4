// SPDX-License-Identifier: Zlib
// The window on a compositor that draws no frame (weston): a title bar of
// libdecor's outside the 640 x 480 of content, and without libdecor the
// bare window as before.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvor_session.h"
#include "scene_pixels.h"
#include "weston_desk.h"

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
    for (int Y = 0; Y + 480 * Scale <= Screen.Height; ++Y)
        for (int X = 0; X + 640 * Scale <= Screen.Width; ++X) {
            bool Fits = true;
            for (const TSample& S : Samples)
                if (Diff(S.C, Screen.At(X + S.X, Y + S.Y)) > 16) {
                    Fits = false;
                    break;
                }
            if (Fits) {
                X0 = X;
                Y0 = Y;
                return true;
            }
        }
    return false;
}

// The share of a row's pixels from X0 over Width that are dark, as
// libdecor's title bar is (its title and buttons light on it).
double DarkShare(const TPixels& Screen, int X0, int Y, int Width) {
    int Dark = 0;
    for (int X = X0; X < X0 + Width; ++X) {
        const TRGB P = Screen.At(X, Y);
        Dark += std::max({P.R, P.G, P.B}) < 80;
    }
    return static_cast<double>(Dark) / Width;
}

// The directory the dynamic linker takes Name from, or empty.
std::string LibraryDir(const char* Name) {
    void* Handle = dlopen(Name, RTLD_LAZY | RTLD_LOCAL);
    if (!Handle) return "";
    link_map* Map = nullptr;
    std::string Dir;
    if (dlinfo(Handle, RTLD_DI_LINKMAP, &Map) == 0 && Map && Map->l_name)
        Dir = fs::canonical(Map->l_name).parent_path().string();
    dlclose(Handle);
    return Dir;
}

// Runs the rest of the arguments in a mount namespace where the library
// directory $1 lacks $2 and its versions, as on a machine without that
// package; $3 is an empty directory to work in.
const char* const WithoutLibrary = R"(set -eu
Lib=$1 Name=$2 Work=$3
shift 3
mkdir "$Work/keep" "$Work/farm"
mount --bind "$Lib" "$Work/keep"
ln -s "$Work/keep"/* "$Work/farm/"
rm -f "$Work/farm/$Name" "$Work/farm/$Name".*
mount --bind "$Work/farm" "$Lib"
exec "$@")";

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
    // The program as weston's user, Before its own arguments.
    void Run(std::vector<std::string> Before, const std::vector<std::string>& Env = {}) {
        for (const std::string& A : AsWestonUser(W)) Before.push_back(A);
        const std::string Placed = PlaceForWeston(W, Program);
        ASSERT_FALSE(Placed.empty()) << "cannot copy " << Program << " for weston's user";
        Before.push_back(Placed);
        std::vector<std::string> All = WestonEnv(W);
        All.insert(All.end(), Env.begin(), Env.end());
        ASSERT_TRUE(StartChild(Child, Before, "", All));
        ASSERT_TRUE(PumpUntil(Child, 30000, [&] { return Child.Exited || LineCount(Child.Out) >= 5; }))
            << "no frames: " << Child.Err;
        ASSERT_FALSE(Child.Exited) << Child.Err;
    }
    // The screen once the content is found on it; fails the test if never.
    TPixels Content(int Scale, int& X0, int& Y0) {
        TPixels Screen;
        const int64_t End = NowMs() + 20000;
        do {
            Pump(Child);
            Screen = WestonScreenshot(W);
            if (Screen.Width > 0 && FindContent(Screen, Scale, X0, Y0)) return Screen;
        } while (NowMs() < End);
        ADD_FAILURE() << "the scene is nowhere on the screen";
        return {};
    }
    void TearDown() override {
        KillChild(Child);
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

TEST_F(OnWeston, WhereTheCompositorDrawsNoFrameLibdecorDrawsATitleBarAboveContentOfItsOwnSize) {
    ASSERT_NO_FATAL_FAILURE(StartDesk(1, "gl"));
    if (IsSkipped()) return;
    if (LibraryDir("libdecor-0.so.0").empty()) GTEST_SKIP() << "libdecor-0-0 is not installed";
    // Every request the program and libdecor send, on standard error.
    ASSERT_NO_FATAL_FAILURE(Run({}, {"WAYLAND_DEBUG=client"}));
    int X0 = 0, Y0 = 0;
    const TPixels Screen = Content(1, X0, Y0);
    ASSERT_GT(Screen.Width, 0);
    std::printf("content at (%d, %d)\n", X0, Y0);
    TPixels Window;
    Window.Width = 640, Window.Height = 480;
    for (int Y = 0; Y < 480; ++Y)
        for (int X = 0; X < 640; ++X) Window.Data.push_back(Screen.At(X0 + X, Y0 + Y));
    ExpectGroundAroundThePlayer(Window);
    ExpectCentredPlayer(Window);
    ASSERT_LT(Y0 + 480, Screen.Height);
    ExpectContentOfItsOwnSize(Screen, X0, Y0);
    // The bar right above the content, as wide, with the title on it.
    EXPECT_GT(DarkShare(Screen, X0, Y0 - 12, 640), 0.8);
    EXPECT_GT(DarkShare(Screen, X0, Y0 - 3, 640), 0.95);
    // ...and no wider: the frame fits the content.
    EXPECT_LT(DarkShare(Screen, X0 + 643, Y0 - 12, 8), 0.2);
    EXPECT_LT(DarkShare(Screen, X0 - 11, Y0 - 12, 8), 0.2);
    int Light = 0;
    for (int Y = Y0 - 20; Y < Y0 - 4; ++Y)
        for (int X = X0 + 280; X < X0 + 360; ++X) Light += std::max({Screen.At(X, Y).R, Screen.At(X, Y).G}) > 120;
    EXPECT_GT(Light, 40) << "no title in the middle of the bar";
    Pump(Child);
    EXPECT_NE(Child.Err.find("set_title(\"kelvor\")"), std::string::npos);
    EXPECT_NE(Child.Err.find("wl_subcompositor@"), std::string::npos) << "the frame's parts are subsurfaces";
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

}  // namespace
