// SPDX-License-Identifier: Zlib
#include "kelvor_session.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "leftovers.h"

namespace fs = std::filesystem;

// The runner goes in front of Argv: with an empty Runner the program is started directly, after
// UseWineSession its path and arguments become arguments of the Wine launcher.
bool StartIn(const TKelvorSession& S, TChild& Child, const std::vector<std::string>& Argv, const std::string& Dir) {
    std::vector<std::string> All = S.Runner;
    All.insert(All.end(), Argv.begin(), Argv.end());
    return StartChild(Child, All, S.Desk->DisplayName(S), S.Env, Dir);
}

namespace {

// Wine's windows come and go while a test looks at them; a window gone in
// between is not a fault of the test.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// A bare Xvfb: the window stays at the origin, where XTest input and
// XGetImage reach it in root coordinates.
bool StartX(TKelvorSession& S, std::string& Error, bool&) { return StartXServer(S.Server, Error); }
void StopX(TKelvorSession& S) { StopXServer(S.Server); }
std::string XDisplayName(const TKelvorSession& S) { return S.Server.Name; }
void PrepareX(const TKelvorSession&, const std::string&) {}
std::string PlaceX(TKelvorSession&, const std::string& Path) { return Path; }
void XKey(TKelvorSession& S, unsigned long Keysym, bool Down) { PressKey(S.Server.Dpy, Keysym, Down); }
void XButton(TKelvorSession& S, unsigned int Button, bool Down) { PressButton(S.Server.Dpy, Button, Down); }
void XMoveTo(TKelvorSession& S, int X, int Y) { MovePointer(S.Server.Dpy, X, Y); }
void XMoveBy(TKelvorSession& S, int DX, int DY) {
    XTestFakeRelativeMotionEvent(S.Server.Dpy, DX, DY, CurrentTime);
    XSync(S.Server.Dpy, False);
}
bool XFind(TKelvorSession& S, TGeometry& G) {
    if (S.Windows(S.Server.Dpy, "kelvor").empty()) return false;
    G = {0, 0, 640, 480, true};
    return true;
}
TPixels XRead(TKelvorSession& S) { return ReadScreen(S.Server.Dpy, 0, 0, 640, 480); }
bool XClose(TKelvorSession& S) {
    const std::vector<Window> Found = FindWindowsByName(S.Server.Dpy, "kelvor");
    if (Found.size() != 1) return false;
    const bool Sent = SendCloseRequest(S.Server.Dpy, Found[0]);
    EXPECT_TRUE(Sent) << "the window's WM_PROTOCOLS do not name WM_DELETE_WINDOW";
    return Sent;
}
void XLose(TKelvorSession& S, int Signal) {
    XCloseDisplay(S.Server.Dpy);
    S.Server.Dpy = nullptr;
    kill(S.Server.Pid, Signal);
}

}  // namespace

// The entries follow the field order of TDesk. MoveTo and MoveBy have the same signature, so
// swapping them would still compile.
const TDesk XDesk = {"X11",   StartX,  StopX, XDisplayName, PrepareX, PlaceX, XKey,
                     XButton, XMoveTo, XMoveBy, XFind,      XRead,    XClose, XLose,
                     "kelvor: lost the connection to the X display"};

// GTEST_SKIP and FAIL return from this function, not from the test that called it. A test
// therefore wraps the call in ASSERT_NO_FATAL_FAILURE and then asks IsSkipped before it goes on.
void StartDesk(TKelvorSession& S) {
    std::string Error;
    bool Skip = false;
    if (S.Desk->Start(S, Error, Skip)) return;
    if (Skip) GTEST_SKIP() << Error;
    FAIL() << Error;
}

// GoogleTest builds the test's name from this, so the names of the desks must differ and hold
// nothing but letters, digits and underscores.
std::string DeskName(const ::testing::TestParamInfo<const TDesk*>& Info) { return Info.param->Name; }

void SendKey(TKelvorSession& S, unsigned long Keysym, bool Down) { S.Desk->Key(S, Keysym, Down); }
void SendButton(TKelvorSession& S, unsigned int Button, bool Down) { S.Desk->Button(S, Button, Down); }
void MoveTo(TKelvorSession& S, int X, int Y) { S.Desk->MoveTo(S, X, Y); }
void MoveBy(TKelvorSession& S, int DX, int DY) { S.Desk->MoveBy(S, DX, DY); }
bool WindowShown(TKelvorSession& S) {
    TGeometry G;
    return S.Desk->Find(S, G);
}

void UseWineSession(TKelvorSession& S, const std::string& WineRun) {
    // Wine starts slowly, more so on a loaded machine: generous limits, only
    // to catch a hang.
    S.StartLimitMs = 90000;
    S.LimitMs = 20000;
    S.Windows = ShownWindows;
    S.Runner = {WineRun};
    // The process id keeps runs going on at the same time apart; the random part does so where an
    // id is used again or two runs have separate id spaces.
    std::random_device R;
    const std::string Name = "e2e-" + std::to_string(getpid()) + "-" + std::to_string(R() % 1000000);
    // This must stay the first entry: EndWineSession reads the session's name back from Env[0].
    // Later entries may be appended.
    S.Env = {"KELVOR_WINE_SESSION=" + Name};
    // Its wineserver is nobody's child and the copy of the prefix lies in
    // the build tree: both ended by wine-run, whenever this program ends.
    const char* Prefix = std::getenv("KELVOR_WINEPREFIX");
    WatchCommand(Name, (Prefix ? "KELVOR_WINEPREFIX='" + std::string(Prefix) + "' " : std::string()) +
                           "KELVOR_WINE_SESSION=" + Name + " '" + WineRun + "' --end-session");
    // The handler holds for the whole process. Xlib's default one would end the test program on
    // the first request naming a window that has just gone.
    XSetErrorHandler(IgnoreXError);
}

// The program is stopped before the session under it is ended. The watched command is forgotten
// only once the session has ended with status 0; otherwise it stays registered for the end of this
// program. The name is what follows "=": "KELVOR_WINE_SESSION=e2e-12-34" gives "e2e-12-34".
void EndWineSession(TKelvorSession& S) {
    StopGently(S.Child);
    TChild End;
    if (StartIn(S, End, {"--end-session"}) && WaitChild(End, S.LimitMs) && End.ExitCode == 0)
        ForgetCommand(S.Env[0].substr(S.Env[0].find('=') + 1));
}

void StopGently(TChild& C) {
    if (C.Pid <= 0 || C.Exited) return;
    // A negative id signals the whole process group, so that helpers the child started in it are
    // asked to end as well.
    kill(-C.Pid, SIGTERM);
    // The output is still read during these five seconds, so a child blocked on a full pipe can
    // get on with ending.
    if (!PumpUntil(C, 5000, [&] { return C.Exited; })) KillChild(C);
}

TGeometry GeometryOf(Display* Dpy, Window W) {
    TGeometry G;
    XWindowAttributes A;
    // A window that has gone gives the default geometry: at (-1, -1), without size and not
    // viewable.
    if (!XGetWindowAttributes(Dpy, W, &A)) return G;
    Window Child;
    // The attributes give a position relative to the parent window, which need not be the root;
    // translating the corner (0, 0) gives the place on the screen.
    XTranslateCoordinates(Dpy, W, DefaultRootWindow(Dpy), 0, 0, &G.X, &G.Y, &Child);
    G.Width = A.width;
    G.Height = A.height;
    // IsViewable asks more than being mapped: the window's ancestors must be mapped too.
    G.Viewable = A.map_state == IsViewable;
    return G;
}

std::vector<Window> ShownWindows(Display* Dpy, const std::string& Title) {
    std::vector<Window> Shown;
    for (Window W : FindWindowsByName(Dpy, Title))
        if (GeometryOf(Dpy, W).Viewable) Shown.push_back(W);
    return Shown;
}

void ExpectOneWindowAtTheOrigin(const TKelvorSession& S) {
    const std::vector<Window> Found = ShownWindows(S.Server.Dpy, "kelvor");
    ASSERT_EQ(Found.size(), 1u);
    const TGeometry G = GeometryOf(S.Server.Dpy, Found[0]);
    EXPECT_EQ(G.X, 0);
    EXPECT_EQ(G.Y, 0);
    EXPECT_EQ(G.Width, 640);
    EXPECT_EQ(G.Height, 480);
}

// The program goes before the server, so it does not see its display vanish, and the directory
// goes last, when neither should still be using it. TearDown comes here after a skipped or failed
// start as well.
void EndSession(TKelvorSession& S) {
    KillChild(S.Child);
    S.Desk->Stop(S);
    if (!S.Temp.empty()) RemoveScratchDir(S.Temp);
}

size_t LineCount(const std::string& Out) { return static_cast<size_t>(std::count(Out.begin(), Out.end(), '\r')); }

// Frames counts from the start of the program, not from this call. The window is looked for once
// enough lines are there, and its place is left in S.Win. The end of the program also stops the
// wait, hence the second look at Exited.
bool WaitForFrames(TKelvorSession& S, size_t Frames) {
    TChild& Child = S.Child;
    return PumpUntil(Child, S.StartLimitMs, [&] {
               return Child.Exited || (LineCount(Child.Out) >= Frames && S.Desk->Find(S, S.Win));
           }) &&
           !Child.Exited;
}

bool WaitFrames(TKelvorSession& S, size_t More) {
    TChild& Child = S.Child;
    // The target is counted from the output read so far: with 12 lines there and More at 3, the
    // wait is for the 15th.
    const size_t Target = LineCount(Child.Out) + More;
    return PumpUntil(Child, S.LimitMs, [&] { return Child.Exited || LineCount(Child.Out) >= Target; }) &&
           !Child.Exited;
}

// The condition is never met, so a running program is read until the time is up.
void PumpFor(TKelvorSession& S, int Ms) { PumpUntil(S.Child, Ms, [] { return false; }); }

// The whole output is searched, so a line written before the call counts at once. The second
// search settles the case where the program wrote the line and ended before the next look.
bool WaitForLine(TKelvorSession& S, const std::string& Line) {
    TChild& Child = S.Child;
    return PumpUntil(Child, S.LimitMs, [&] { return Child.Out.find(Line) != std::string::npos || Child.Exited; }) &&
           Child.Out.find(Line) != std::string::npos;
}

TLine LastLine(const TKelvorSession& S) {
    std::vector<TLine> L;
    EXPECT_TRUE(MouseLines(S.Child.Out, L));
    return L.empty() ? TLine{-1, -1} : L.back();
}

TPixels Screenshot(TKelvorSession& S) {
    TPixels P = S.Desk->Read(S);
    // A read that failed (a loaded machine's screenshot tool gives up now
    // and then) is a failure already: black pixels in its place keep the
    // fits and waits that look at it inside the picture.
    if (P.Data.empty()) P = {0, 0, 640, 480, std::vector<TRGB>(640u * 480u, TRGB{0, 0, 0})};
    return P;
}

// Between two pictures both three frames and 100 ms must pass: the frames let the program move on,
// the pause lets its drawing reach the screen. The comparison is exact, byte for byte. After 100
// rounds the test is marked as failed, but the last picture is still returned.
TPixels SteadyWindow(TKelvorSession& S) {
    TPixels Prev = Screenshot(S);
    for (int I = 0; I < 100; ++I) {
        WaitFrames(S, 3);
        PumpFor(S, 100);
        TPixels Now = Screenshot(S);
        if (std::memcmp(Now.Data.data(), Prev.Data.data(), Now.Data.size() * sizeof(TRGB)) == 0) return Now;
        Prev = Now;
    }
    ADD_FAILURE() << "the picture never came to rest";
    return Prev;
}

bool HoldEscapeUntilEnd(TKelvorSession& S) {
    SendKey(S, XK_Escape, true);
    const bool Ended = WaitChild(S.Child, S.LimitMs);
    // Let go even when the program did not end, so that the key is not left down for the next
    // program on the same display.
    SendKey(S, XK_Escape, false);
    return Ended;
}

void EndWithEscape(TKelvorSession& S) {
    // Frames drawn while Escape was down tell a lost key from a slow end.
    const size_t Before = LineCount(S.Child.Out);
    ASSERT_TRUE(HoldEscapeUntilEnd(S)) << "still running after Escape, " << LineCount(S.Child.Out) - Before
                                       << " frames drawn meanwhile";
    EXPECT_EQ(ExitCodeOf(S), 0);
}

// Path must be absolute: "/tmp/a/exit-code" becomes "Z:\tmp\a\exit-code".
std::string WinePath(const std::string& Path) {
    std::string W = "Z:" + Path;
    std::replace(W.begin(), W.end(), '/', '\\');
    return W;
}

std::vector<std::string> WithExitCode(TKelvorSession& S, const std::string& ExitCodeExe, const std::string& Dir,
                                      const std::vector<std::string>& Argv) {
    // The session keeps the path in its Unix form for ExitCodeOf, while the launcher gets the same
    // file in Wine's form. Through StartIn the full command is then the runner, the launcher, the
    // file, and Argv.
    S.ExitFile = Dir + "/exit-code";
    std::vector<std::string> All = {ExitCodeExe, WinePath(S.ExitFile)};
    All.insert(All.end(), Argv.begin(), Argv.end());
    return All;
}

int ExitCodeOf(const TKelvorSession& S) {
    if (!S.ExitFile.empty())
        if (std::FILE* F = std::fopen(S.ExitFile.c_str(), "r")) {
            int Code = -1;
            // An empty file, or one without a number, falls through to the child's own status, as
            // does a missing file.
            const bool Read = std::fscanf(F, "%d", &Code) == 1;
            std::fclose(F);
            if (Read) return Code;
        }
    return S.Child.ExitCode;
}

std::string MakeTempDir(const std::string& Prefix) { return MakeScratchDir(Prefix); }

void InstallAndMove(const std::string& BuildDir, const fs::path& Dir, std::vector<std::string> Files) {
    const fs::path Installed = Dir / "installed";
    // A plain install, as `cmake --install` runs the build's script, but
    // with the script's manifest written here: the build tree's
    // install_manifest.txt may be root's, left by a `sudo cmake --install`.
    std::ifstream In(fs::path(BuildDir) / "cmake_install.cmake");
    std::stringstream Text;
    Text << In.rdbuf();
    std::string Script = Text.str();
    const std::string Manifest = "/${CMAKE_INSTALL_MANIFEST}\"";
    const size_t At = Script.find(Manifest), Start = Script.rfind("file(WRITE \"", At);
    ASSERT_TRUE(At != std::string::npos && Start != std::string::npos)
        << "no manifest written in " << BuildDir << "/cmake_install.cmake";
    Script.replace(Start + 12, At - Start - 12, Dir.string());
    const fs::path Copy = Dir / "cmake_install.cmake";
    std::ofstream(Copy) << Script;
    const std::string Install = std::string("\"") + CMAKE_COMMAND_PATH + "\" -DCMAKE_INSTALL_PREFIX=\"" +
                                Installed.string() + "\" -P \"" + Copy.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(Install.c_str()), 0) << Install;
    ASSERT_TRUE(fs::exists(Dir / "install_manifest.txt")) << "the install wrote its manifest elsewhere";
    std::vector<std::string> Found;
    for (const auto& E : fs::recursive_directory_iterator(Installed))
        if (E.is_symlink() || E.is_regular_file()) Found.push_back(E.path().lexically_relative(Installed).generic_string());
    std::sort(Found.begin(), Found.end());
    std::sort(Files.begin(), Files.end());
    EXPECT_EQ(Found, Files);
    fs::rename(Installed, Dir / "moved");
}

std::vector<std::string> PortableFiles(const std::string& Exe) {
    return {"LICENSE", "README.md", "gfx/ground.tga", "gfx/ground1.tga", "gfx/player_body.tga", "gfx/player_head.tga",
            Exe};
}

const char* const SystemProgram = "lib/kelvor/kelvor";
const char* const SystemLink = "games/kelvor";

std::vector<std::string> SystemFiles() {
    return {SystemLink,
            SystemProgram,
            "lib/kelvor/gfx/ground.tga",
            "lib/kelvor/gfx/ground1.tga",
            "lib/kelvor/gfx/player_body.tga",
            "lib/kelvor/gfx/player_head.tga",
            "share/applications/kelvor.desktop",
            "share/doc/kelvor/LICENSE",
            "share/doc/kelvor/README.md",
            "share/doc/kelvor/changelog.gz",
            "share/doc/kelvor/copyright",
            "share/icons/hicolor/128x128/apps/kelvor.png",
            "share/icons/hicolor/64x64/apps/kelvor.png",
            "share/man/man6/kelvor.6.gz"};
}

// Takes the time before and after sending both the press and the release. Pressed from 1000 to
// 1004 and released from 1500 to 1506, the key was down for 496 to 506 ms: the result is 501, and
// the slack for sending is 5.
THold HoldKey(TKelvorSession& S, unsigned long Keysym, int Ms, THoldSlack* Slack) {
    TChild& Child = S.Child;
    const int64_t Pressing = NowMs();
    SendKey(S, Keysym, true);
    const int64_t Pressed = NowMs();
    const size_t LinesBefore = LineCount(Child.Out);
    size_t Lines = LinesBefore;
    // Starting at the press makes the wait for the first line count towards Longest too.
    int64_t LastLine = Pressing, Longest = 0;
    // Notes the wait that ended with the newest output. Lines read together in one go count as one
    // wait, not as several short ones.
    auto NewLine = [&] {
        const size_t Now = LineCount(Child.Out);
        if (Now == Lines) return false;
        Lines = Now;
        Longest = std::max(Longest, NowMs() - LastLine);
        LastLine = NowMs();
        return true;
    };
    // NewLine is called for what it records; returning false keeps the key down for the full Ms.
    PumpUntil(Child, Ms, [&] {
        NewLine();
        return false;
    });
    const int64_t Releasing = NowMs();
    SendKey(S, Keysym, false);
    const int64_t Released = NowMs();
    // Counted before the output is read again, so the line awaited next adds to Longest but not to
    // Frames.
    const size_t Frames = LineCount(Child.Out) - LinesBefore;
    PumpUntil(Child, S.LimitMs, [&] { return Child.Exited || NewLine(); });
    if (Slack) *Slack = {(Pressed - Pressing + Released - Releasing) / 2, Longest};
    return {(Releasing - Pressed + Released - Pressing) / 2, Frames};
}

// Quarter steps are exact in binary, so 245 itself is tried when Top is a multiple of 0.25. Of
// equal fits the smallest Y wins. With Top above 245 nothing is tried: the result is 0 and
// Residual stays at 1e18.
double FitUpright(const TPixels& Screen, double Top, double& Residual) {
    double Best = 1e18, Y = 0;
    for (double Try = Top; Try <= 245; Try += 0.25) {
        const double M = Misfit(Screen, {320, Try, 0, 0});
        if (M < Best) Best = M, Y = Try;
    }
    Residual = Best;
    return Y;
}

void ExpectGroundAroundThePlayer(const TPixels& Screen) {
    int Wrong = 0;
    double Worst = 0;
    for (int Y = 0; Y < 480; ++Y)
        for (int X = 0; X < 640; ++X) {
            // Leaves out the 40 x 40 square centred on (320, 240), its 1600 pixels, so 305600 of
            // the 307200 are compared.
            if (X >= 300 && X < 340 && Y >= 220 && Y < 260) continue;
            const double D = Diff(Ground(X, Y), Screen.At(X, Y));
            Worst = std::max(Worst, D);
            Wrong += D > 12;
        }
    std::printf("ground: %d of %d pixels off by more than 12, worst %.1f\n", Wrong, 640 * 480 - 1600, Worst);
    EXPECT_LT(Wrong, 100);
}

// Tries the 81 whole-pixel places up to 4 pixels off the centre, so a displaced player is reported
// with its position. The limit on the misfit is needed as well: some place fits best even when no
// player is drawn.
void ExpectCentredPlayer(const TPixels& Screen) {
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

void CheckLeftShiftHoldsThePointer(TKelvorSession& S) {
    TChild& Child = S.Child;
    SendKey(S, XK_Shift_L, true);
    auto AtHundred = [&] {
        // An X server tells where its pointer is; a compositor does not, and
        // the motion after Shift shows it instead.
        int X = 100, Y = 100;
        // On another desk X and Y keep their 100, so the condition rests on the program's last
        // line alone.
        if (S.Desk == &XDesk) PointerPosition(S.Server.Dpy, X, Y);
        const TLine L = LastLine(S);
        return X == 100 && Y == 100 && L.X == 100 && L.Y == 100;
    };
    EXPECT_TRUE(PumpUntil(Child, S.LimitMs, AtHundred));
    // Moved away while Shift is still down, it is put back at once. A
    // compositor's pointer cannot be asked where it is, so the lines count
    // only from two frames on, which have seen the motion.
    const size_t MovedAt = Child.Out.rfind('\r') + 1;
    MoveTo(S, 500, 200);
    WaitFrames(S, 2);
    EXPECT_TRUE(PumpUntil(Child, S.LimitMs, AtHundred));
    std::vector<TLine> Seen;
    MouseLines(Child.Out.substr(MovedAt), Seen);
    std::printf("%s: %zu frames showed the pointer moved away before it was put back\n", S.Desk->Name,
                static_cast<size_t>(std::count_if(Seen.begin(), Seen.end(),
                                                  [](const TLine& L) { return L.X == 500 && L.Y == 200; })));
    // Only output from here on must show (100, 100) throughout; the lines before it may still hold
    // the motion to (500, 200).
    const size_t From = Child.Out.rfind('\r') + 1;
    WaitFrames(S, 5);
    std::vector<TLine> Later;
    ASSERT_TRUE(MouseLines(Child.Out.substr(From), Later));
    ASSERT_GE(Later.size(), 5u);
    for (const TLine& L : Later) {
        EXPECT_EQ(L.X, 100);
        EXPECT_EQ(L.Y, 100);
    }
    SendKey(S, XK_Shift_L, false);
    // A warp the last frame with Shift down asked for may still be on its way.
    WaitFrames(S, 3);
    // The next motion starts where the pointer was put.
    MoveBy(S, 1, 1);
    // Waits for the first line that differs at all; the exact position is checked two frames
    // later.
    EXPECT_TRUE(PumpUntil(Child, S.LimitMs, [&] { return LastLine(S).X != 100 || LastLine(S).Y != 100; }));
    WaitFrames(S, 2);
    // One pixel on from (100, 100). Had the program merely reported that position while the real
    // pointer stayed at (500, 200), the motion would lead to (501, 201).
    EXPECT_EQ(LastLine(S).X, 101);
    EXPECT_EQ(LastLine(S).Y, 101);
}

TPose HoldUntilTheHeadTurns(TKelvorSession& S, unsigned long Keysym, double Y, double From, double Degrees,
                            double* Later) {
    // A coarse fit of the head alone while the key is down, so that it is
    // let go soon after; the whole fit afterwards, on the frame that showed it.
    auto RoughHead = [&](const TPixels& Screen) {
        double Best = 1e18, Head = 0;
        for (double A = 0; A < 360; A += 3) {
            const double M = Misfit(Screen, {320, Y, 0, A}, true);
            if (M < Best) Best = M, Head = A;
        }
        return Head;
    };
    SendKey(S, Keysym, true);
    TPixels Turned;
    const int64_t Until = NowMs() + S.LimitMs;
    int64_t Shot = 0;
    do {
        WaitFrames(S, 1);
        Shot = NowMs();
        Turned = Screenshot(S);
    } while (std::fabs(Around(RoughHead(Turned) - From, -180)) < Degrees && NowMs() < Until);
    const int64_t Releasing = NowMs();
    SendKey(S, Keysym, false);
    const int64_t Released = NowMs();
    // The frame was drawn by the time the screenshot began; the release
    // reached the program while it was being sent.
    if (Later) *Later = HeadDegreesPerMs * static_cast<double>((Releasing + Released) / 2 - Shot);
    TPose P = {320, Y, 0, 0};
    FitAngles(Turned, P);
    return P;
}

double CheckDTurnsTheHead(TKelvorSession& S, double Y) {
    // Caught while turning, however long the first frames with D take.
    double Later = 0;
    const TPose P = HoldUntilTheHeadTurns(S, XK_d, Y, 0, 30, &Later);
    const double Head = Around(P.Head, -30), Body = Around(P.Body, -30);
    std::printf("D, turning: head %.2f, body %.2f (ratio %.3f)\n", Head, Body, Body / Head);
    EXPECT_GT(Head, 15);
    EXPECT_LT(Head, 250);
    EXPECT_NEAR(Body, Head * 0.375, 3 + Head * 0.04);

    TPose R = {320, Y, 0, 0};
    FitAngles(SteadyWindow(S), R);
    // While that frame was read and fitted the key stayed down, and on a
    // loaded machine the head may turn on past a whole turn meanwhile: its
    // angle at rest is taken nearest to where that time brought it, the
    // body's nearest to the head's.
    const double RestHead = Around(R.Head, Head + Later - 180), RestBody = Around(R.Body, RestHead - 180);
    std::printf("D, at rest: head %.2f, body %.2f (turned on about %.2f after that frame)\n", RestHead, RestBody,
                Later);
    EXPECT_GE(RestHead, Head - 2);
    EXPECT_NEAR(RestBody, RestHead, 2.5);
    return RestHead;
}

// The comparison runs to the end of the output, so Line must include whatever ends the line, and
// text written after it makes the check fail.
void ExpectLastLine(const TKelvorSession& S, const std::string& Line) {
    const size_t Last = S.Child.Out.rfind("Mouse position");
    ASSERT_NE(Last, std::string::npos);
    EXPECT_EQ(S.Child.Out.substr(Last), Line);
}

void ExpectWhiteAndRunningOn(TKelvorSession& S) {
    const TPixels Screen = Screenshot(S);
    int NotWhite = 0;
    for (const TRGB& C : Screen.Data) NotWhite += !(C.R == 255 && C.G == 255 && C.B == 255);
    EXPECT_EQ(NotWhite, 0);
    WaitFrames(S, 5);
    EXPECT_FALSE(S.Child.Exited);
    EndWithEscape(S);
    // Checked after the program has ended, so that messages written while it was closing count as
    // well.
    EXPECT_EQ(S.Child.Err, "");
}
