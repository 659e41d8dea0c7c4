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
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "scene_pixels.h"
#include "xharness.h"

namespace fs = std::filesystem;

namespace {

const std::string WindowsDir = KELVOR_WINDOWS_DIR;
const std::string Program = WindowsDir + "/kelvor.exe";
const std::string PostClose = WindowsDir + "/tests/win32/post_close.exe";
const std::string BoxText = WindowsDir + "/tests/e2e/windows/box_text.exe";
const std::string WineRun = WINE_RUN;

// Wine starts slowly, more so on a loaded machine: generous limits, only
// to catch a hang.
const int StartLimitMs = 90000;
const int LimitMs = 20000;

// Wine's windows come and go while the test looks at them; a window gone
// in between is not a fault of the test.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct TGeometry {
    int X = -1, Y = -1, Width = 0, Height = 0;
    bool Viewable = false;
};

TGeometry GeometryOf(Display* Dpy, Window W) {
    TGeometry G;
    XWindowAttributes A;
    if (!XGetWindowAttributes(Dpy, W, &A)) return G;
    Window Child;
    XTranslateCoordinates(Dpy, W, DefaultRootWindow(Dpy), 0, 0, &G.X, &G.Y, &Child);
    G.Width = A.width;
    G.Height = A.height;
    G.Viewable = A.map_state == IsViewable;
    return G;
}

// The shown top-level windows with that title.
std::vector<Window> ShownWindows(Display* Dpy, const std::string& Title) {
    std::vector<Window> Shown;
    for (Window W : FindWindowsByName(Dpy, Title))
        if (GeometryOf(Dpy, W).Viewable) Shown.push_back(W);
    return Shown;
}

class KelvorExe : public ::testing::Test {
  protected:
    TXServer Server;
    TChild Child;
    std::string Session;
    fs::path Temp;

    void SetUp() override {
        ASSERT_TRUE(fs::exists(Program)) << Program << " is missing: build the Windows build first";
        ASSERT_TRUE(LoadArt(WindowsDir + "/gfx/")) << "cannot read the images beside " << Program;
        XSetErrorHandler(IgnoreXError);
        std::string Error;
        ASSERT_TRUE(StartXServer(Server, Error)) << Error;
        std::random_device R;
        Session = "e2e-" + std::to_string(getpid()) + "-" + std::to_string(R() % 1000000);
    }
    void TearDown() override {
        Stop(Child);
        TChild End;
        if (StartChild(End, {WineRun, "--end-session"}, Server.Name, SessionEnv())) WaitChild(End, LimitMs);
        StopXServer(Server);
        if (!Temp.empty()) fs::remove_all(Temp);
    }
    std::vector<std::string> SessionEnv() const { return {"KELVOR_WINE_SESSION=" + Session}; }
    // A program still running is asked to end, then made to.
    static void Stop(TChild& C) {
        if (C.Pid <= 0 || C.Exited) return;
        kill(-C.Pid, SIGTERM);
        if (!PumpUntil(C, 5000, [&] { return C.Exited; })) KillChild(C);
    }
    fs::path MakeTemp() {
        std::random_device R;
        Temp = fs::temp_directory_path() / ("kelvor-win-e2e-" + std::to_string(R()) + std::to_string(R()));
        fs::create_directories(Temp);
        return Temp;
    }
    void Start(const std::string& Exe = Program) {
        ASSERT_TRUE(StartChild(Child, {WineRun, Exe}, Server.Name, SessionEnv()));
    }
    // Runs a helper in the program's session to its end; its exit status.
    int RunHelper(const std::string& Exe, std::string* Out = nullptr) {
        TChild H;
        if (!StartChild(H, {WineRun, Exe}, Server.Name, SessionEnv())) return -1;
        // Reading the program's output meanwhile keeps its pipe from filling.
        const bool Ended = PumpUntil(H, StartLimitMs, [&] {
            Pump(Child);
            return H.Exited;
        });
        if (!Ended) KillChild(H);
        if (Out) *Out = H.Out;
        return H.ExitCode;
    }
    size_t LineCount() const { return static_cast<size_t>(std::count(Child.Out.begin(), Child.Out.end(), '\r')); }
    // The window is there and at least Frames frames have been written.
    bool WaitForFrames(size_t Frames) {
        return PumpUntil(Child, StartLimitMs, [&] {
            return Child.Exited || (LineCount() >= Frames && !ShownWindows(Server.Dpy, "kelvor").empty());
        }) && !Child.Exited;
    }
    void PumpFor(int Ms) { PumpUntil(Child, Ms, [] { return false; }); }
    // Until a few more frames have been written: what was sent has been seen.
    void WaitFrames(size_t More) {
        const size_t Target = LineCount() + More;
        PumpUntil(Child, LimitMs, [&] { return LineCount() >= Target || Child.Exited; });
    }
    TLine LastLine() {
        std::vector<TLine> L;
        EXPECT_TRUE(MouseLines(Child.Out, L));
        return L.empty() ? TLine{-1, -1} : L.back();
    }
    bool WaitForLine(const std::string& Line) {
        return PumpUntil(Child, LimitMs, [&] { return Child.Out.find(Line) != std::string::npos || Child.Exited; }) &&
               Child.Out.find(Line) != std::string::npos;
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
        const bool Ended = WaitChild(Child, LimitMs);
        PressKey(Server.Dpy, XK_Escape, false);
        ASSERT_TRUE(Ended) << "still running after Escape";
        EXPECT_EQ(Child.ExitCode, 0);
    }
};

// The player unturned at (320, Y): the Y that fits the screen best.
double FitUpright(const TPixels& Screen, double& Residual) {
    double Best = 1e18, Y = 0;
    for (double Try = 100; Try <= 245; Try += 0.25) {
        const double M = Misfit(Screen, {320, Try, 0, 0});
        if (M < Best) Best = M, Y = Try;
    }
    Residual = Best;
    return Y;
}

TEST_F(KelvorExe, TheInstalledCopyOpensItsWindowAtTheOriginAndDrawsTheScene) {
    // cmake --install gives the program and its images, nothing else.
    const fs::path Dir = MakeTemp();
    const std::string Install = std::string("\"") + CMAKE_COMMAND_PATH + "\" --install \"" + WindowsDir +
                                "\" --prefix \"" + (Dir / "installed").string() + "\" > /dev/null";
    ASSERT_EQ(std::system(Install.c_str()), 0) << Install;
    std::vector<std::string> Files;
    for (const auto& E : fs::recursive_directory_iterator(Dir / "installed"))
        if (E.is_regular_file()) Files.push_back(fs::relative(E.path(), Dir / "installed").generic_string());
    std::sort(Files.begin(), Files.end());
    EXPECT_EQ(Files, (std::vector<std::string>{"gfx/ground.tga", "gfx/ground1.tga", "gfx/player_body.tga",
                                               "gfx/player_head.tga", "kelvor.exe"}));
    // Moved away from where it was installed, it still finds gfx\ beside it.
    fs::rename(Dir / "installed", Dir / "moved");

    Start((Dir / "moved" / "kelvor.exe").string());
    ASSERT_TRUE(WaitForFrames(3)) << Child.Err;

    // One shown window, 640 x 480 at the screen's origin, titled as the shell's caption.
    const std::vector<Window> Found = ShownWindows(Server.Dpy, "kelvor");
    ASSERT_EQ(Found.size(), 1u);
    const TGeometry G = GeometryOf(Server.Dpy, Found[0]);
    EXPECT_EQ(G.X, 0);
    EXPECT_EQ(G.Y, 0);
    EXPECT_EQ(G.Width, 640);
    EXPECT_EQ(G.Height, 480);

    // The pointer was put in the window's middle, and nothing else is written
    // on the console: no line per texture in this build.
    int PX, PY;
    PointerPosition(Server.Dpy, PX, PY);
    EXPECT_EQ(PX, 320);
    EXPECT_EQ(PY, 240);
    EXPECT_EQ(Child.Out.rfind("Mouse position X: 320 Y: 240\r", 0), 0u) << Child.Out.substr(0, 200);

    // The first frames: the ground everywhere the player is not, textured
    // from the installed images...
    const TPixels Screen = Screenshot();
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
    // ...and the player unturned at (320, 240).
    double Best = 1e18;
    TPose At = {0, 0, 0, 0};
    for (int DY = -4; DY <= 4; ++DY)
        for (int DX = -4; DX <= 4; ++DX) {
            const TPose P = {320.0 + DX, 240.0 + DY, 0, 0};
            const double M = Misfit(Screen, P);
            if (M < Best) Best = M, At = P;
        }
    std::printf("player found at (%.0f, %.0f), misfit %.2f\n", At.X, At.Y, Best);
    EXPECT_EQ(At.X, 320);
    EXPECT_EQ(At.Y, 240);
    EXPECT_LT(Best, 6);

    // Escape: status 0 after that frame's line, and the window is gone.
    MovePointer(Server.Dpy, 321, 123);
    ASSERT_TRUE(WaitForLine("Mouse position X: 321 Y: 123\r")) << Child.Out.substr(Child.Out.size() - 200);
    EndWithEscape();
    EXPECT_EQ(Child.Err, "");
    std::vector<TLine> Lines;
    EXPECT_TRUE(MouseLines(Child.Out, Lines)) << "a line of another form was written";
    EXPECT_EQ(Child.Out.find('\n'), std::string::npos);
    const size_t Last = Child.Out.rfind("Mouse position");
    ASSERT_NE(Last, std::string::npos);
    EXPECT_EQ(Child.Out.substr(Last), "Mouse position X: 321 Y: 123\r");
    EXPECT_TRUE(ShownWindows(Server.Dpy, "kelvor").empty());
}

TEST_F(KelvorExe, TheMouseLineFollowsThePointerClampedToTheWindowAndLeftShiftKeepsItAtOneHundred) {
    Start();
    ASSERT_TRUE(WaitForFrames(2)) << Child.Err;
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
        EXPECT_TRUE(WaitForLine(C.Line)) << "pointer at (" << C.X << ", " << C.Y << "): no line " << C.Line
                                         << ", last " << LastLine().X << " " << LastLine().Y;
    }

    // Right Shift has a code of its own, which the demo does not read.
    PressKey(Server.Dpy, XK_Shift_R, true);
    WaitFrames(10);
    PressKey(Server.Dpy, XK_Shift_R, false);
    WaitFrames(3);
    int X, Y;
    PointerPosition(Server.Dpy, X, Y);
    EXPECT_EQ(X, 300);
    EXPECT_EQ(Y, 300);
    EXPECT_EQ(LastLine().X, 300);

    // Left Shift puts the pointer back at (100, 100) in every frame.
    PressKey(Server.Dpy, XK_Shift_L, true);
    auto AtHundred = [&] {
        int PX, PY;
        PointerPosition(Server.Dpy, PX, PY);
        const TLine L = LastLine();
        return PX == 100 && PY == 100 && L.X == 100 && L.Y == 100;
    };
    EXPECT_TRUE(PumpUntil(Child, LimitMs, AtHundred));
    MovePointer(Server.Dpy, 500, 200);
    EXPECT_TRUE(PumpUntil(Child, LimitMs, AtHundred));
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
    WaitFrames(3);
    // Let go, the pointer stays where it is moved.
    MovePointer(Server.Dpy, 200, 210);
    EXPECT_TRUE(WaitForLine("Mouse position X: 200 Y: 210\r"));
    WaitFrames(5);
    EXPECT_EQ(LastLine().X, 200);
    EXPECT_EQ(LastLine().Y, 210);

    std::vector<TLine> All;
    EXPECT_TRUE(MouseLines(Child.Out, All)) << "a line of another form was written";
    EndWithEscape();
}

TEST_F(KelvorExe, WMovesThePlayerAndAAndDTurnTheHeadWithTheBodyFollowing) {
    Start();
    ASSERT_TRUE(WaitForFrames(3)) << Child.Err;
    // Over the window, where key presses go, and away from the player.
    MovePointer(Server.Dpy, 600, 40);
    WaitFrames(2);

    // W: up the window, as the camera stays at the top of the ground.
    PressKey(Server.Dpy, XK_w, true);
    const int64_t Pressed = NowMs();
    const size_t LinesBefore = LineCount();
    PumpFor(1000);
    PressKey(Server.Dpy, XK_w, false);
    const int64_t Held = NowMs() - Pressed;
    const size_t Frames = LineCount() - LinesBefore;
    const TPixels Moved = SteadyWindow();
    double MoveMisfit;
    const double Y = FitUpright(Moved, MoveMisfit);
    // Movement follows the measured frame times, so the distance follows the
    // time W was held; loosely, as the press and the release may reach the
    // program with different delays on a loaded machine.
    const double FrameMs = Frames ? static_cast<double>(Held) / Frames : Held;
    const double Expected = 0.05 * Held, Slack = std::max(0.5 * Expected, 0.05 * 6 * FrameMs) + 2;
    std::printf("W held %lld ms over %zu frames: moved %.2f px, expected %.2f +- %.2f (misfit %.2f)\n",
                static_cast<long long>(Held), Frames, 240 - Y, Expected, Slack, MoveMisfit);
    EXPECT_NEAR(240 - Y, Expected, Slack);
    EXPECT_LT(MoveMisfit, 8);

    // D: clockwise, the body at 0.075 / 0.2 of the head's turn so far.
    PressKey(Server.Dpy, XK_d, true);
    PumpFor(300);
    WaitFrames(2);
    const TPixels Turning = Screenshot();
    PressKey(Server.Dpy, XK_d, false);
    TPose P = {320, Y, 0, 0};
    FitAngles(Turning, P);
    const double Head = Around(P.Head, -30), Body = Around(P.Body, -30);
    std::printf("D, turning: head %.2f, body %.2f (ratio %.3f)\n", Head, Body, Body / Head);
    EXPECT_GT(Head, 15);
    EXPECT_LT(Head, 250);
    EXPECT_NEAR(Body, Head * 0.375, 3 + Head * 0.04);
    // Let go, the body catches up and stops on (or just short of) the head.
    TPose R = {320, Y, 0, 0};
    FitAngles(SteadyWindow(), R);
    const double RestHead = Around(R.Head, -30), RestBody = Around(R.Body, -30);
    std::printf("D, at rest: head %.2f, body %.2f\n", RestHead, RestBody);
    EXPECT_GE(RestHead, Head - 2);
    EXPECT_NEAR(RestBody, RestHead, 2.5);

    // A: back anticlockwise, and the body follows it down.
    PressKey(Server.Dpy, XK_a, true);
    PumpFor(150);
    WaitFrames(2);
    PressKey(Server.Dpy, XK_a, false);
    TPose Back = {320, Y, 0, 0};
    FitAngles(SteadyWindow(), Back);
    const double BackHead = Around(Back.Head, RestHead - 300), BackBody = Around(Back.Body, RestHead - 300);
    std::printf("A, at rest: head %.2f, body %.2f\n", BackHead, BackBody);
    EXPECT_LT(BackHead, RestHead - 10);
    EXPECT_NEAR(BackBody, BackHead, 2.5);
    EndWithEscape();
}

TEST_F(KelvorExe, ACloseRequestEndsItWithStatusZero) {
    Start();
    ASSERT_TRUE(WaitForFrames(2)) << Child.Err;
    // post_close posts WM_CLOSE to the window of class "OpenGL - OpenGL".
    EXPECT_EQ(RunHelper(PostClose), 0) << PostClose;
    ASSERT_TRUE(WaitChild(Child, LimitMs)) << "still running after the close request";
    EXPECT_EQ(Child.ExitCode, 0);
    EXPECT_EQ(Child.Err, "");
    ASSERT_FALSE(Child.Out.empty());
    EXPECT_EQ(Child.Out.back(), '\r');
    EXPECT_TRUE(ShownWindows(Server.Dpy, "kelvor").empty());
}

TEST_F(KelvorExe, WithoutGfxEachImageHasAMessageBoxAndTheDemoRunsOnInWhite) {
    const fs::path Dir = MakeTemp();
    fs::copy_file(Program, Dir / "kelvor.exe");
    Start((Dir / "kelvor.exe").string());

    // Wine names the directory on drive Z:, the root of the file system.
    std::string WinDir = "Z:" + Dir.string();
    std::replace(WinDir.begin(), WinDir.end(), '/', '\\');
    const char* const Names[] = {"player_body.tga", "player_head.tga", "ground.tga", "ground1.tga"};
    for (const char* Name : Names) {
        std::vector<Window> Boxes;
        ASSERT_TRUE(PumpUntil(Child, StartLimitMs, [&] {
            Boxes = ShownWindows(Server.Dpy, "Error");
            return !Boxes.empty() || Child.Exited;
        }) && !Boxes.empty())
            << "no message box for " << Name;
        ASSERT_EQ(Boxes.size(), 1u);
        // The loading waits on the box: no frame yet.
        EXPECT_EQ(Child.Out, "");
        std::string Text;
        EXPECT_EQ(RunHelper(BoxText, &Text), 0);
        EXPECT_EQ(Text, "File not found:\r" + WinDir + "\\gfx\\" + Name);

        // Return, with the pointer over the box, dismisses it. (Wine waits
        // two seconds for a window manager to see the box go; there is none.)
        const TGeometry G = GeometryOf(Server.Dpy, Boxes[0]);
        MovePointer(Server.Dpy, G.X + G.Width / 2, G.Y + G.Height / 2);
        PressKey(Server.Dpy, XK_Return, true);
        PressKey(Server.Dpy, XK_Return, false);
        EXPECT_TRUE(PumpUntil(Child, LimitMs, [&] { return !GeometryOf(Server.Dpy, Boxes[0]).Viewable; }))
            << "the box for " << Name << " stayed";
    }

    // Then it runs: its window, its lines, and no fifth box.
    MovePointer(Server.Dpy, 630, 470);
    ASSERT_TRUE(WaitForFrames(3)) << Child.Err;
    EXPECT_TRUE(WaitForLine("Mouse position X: 630 Y: 470\r"));
    EXPECT_TRUE(ShownWindows(Server.Dpy, "Error").empty());
    EXPECT_EQ(Child.Out.rfind("Mouse position ", 0), 0u) << Child.Out.substr(0, 200);
    // Ground and player alike: untextured quads in white.
    const TPixels Screen = Screenshot();
    int NotWhite = 0;
    for (const TRGB& C : Screen.Data) NotWhite += !(C.R == 255 && C.G == 255 && C.B == 255);
    EXPECT_EQ(NotWhite, 0);
    WaitFrames(5);
    EXPECT_FALSE(Child.Exited);
    EndWithEscape();
    EXPECT_EQ(Child.Err, "");
}

}  // namespace
