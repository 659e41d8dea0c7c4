// SPDX-License-Identifier: Zlib
// A run of the real program on a private display server, for the
// end-to-end tests of both builds and the hardening tests: waiting on its
// frames and its window, reading its picture and its mouse lines, and
// ending it. What differs between a native run and one under Wine (how long
// to wait, how the window is found, how the program is started) is in the
// session; what differs between an X server and a Wayland compositor (how
// input is made, pixels read, the window found) is in its desk.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "deskharness.h"
#include "sanitizer_env.h"
#include "scene_pixels.h"
#include "wlharness.h"
#include "xharness.h"

struct TKelvorSession;

// Where a window lies on the screen and whether it is shown.
struct TGeometry {
    int X = -1, Y = -1, Width = 0, Height = 0;
    bool Viewable = false;
};

// A display server the program runs on, and the real input, pixels and
// window-manager requests a test makes there. Positions given to MoveTo are
// in the program's window, as found by the last WaitForFrames.
struct TDesk {
    const char* Name;
    // Starts the server for S; false with the reason in Error, and Skip set
    // when this machine or build cannot run it at all.
    bool (*Start)(TKelvorSession& S, std::string& Error, bool& Skip);
    void (*Stop)(TKelvorSession& S);
    // The DISPLAY the program is given (empty: none).
    std::string (*DisplayName)(const TKelvorSession& S);
    // Makes a directory the program is run from readable to it.
    void (*Prepare)(const TKelvorSession& S, const std::string& Dir);
    // The program at Path, with its gfx/, where it can be run from here.
    std::string (*Place)(TKelvorSession& S, const std::string& Path);
    void (*Key)(TKelvorSession& S, unsigned long Keysym, bool Down);
    void (*Button)(TKelvorSession& S, unsigned int Button, bool Down);
    void (*MoveTo)(TKelvorSession& S, int X, int Y);
    void (*MoveBy)(TKelvorSession& S, int DX, int DY);
    // The program's one window titled "kelvor", shown; false while there is none.
    bool (*Find)(TKelvorSession& S, TGeometry& G);
    // What the screen shows over the window, in window coordinates.
    TPixels (*Read)(TKelvorSession& S);
    // The window manager's close request to the window.
    bool (*Close)(TKelvorSession& S);
    // The server goes away under the program, by Signal.
    void (*Lose)(TKelvorSession& S, int Signal);
    // The line the program writes when that happens, without its end.
    const char* LostLine;
};
extern const TDesk XDesk;
extern const TDesk WaylandDesk;

struct TKelvorSession {
    const TDesk* Desk = &XDesk;
    TXServer Server;
    TWlServer Wl;
    TDesktop Desktop;  // weston, KWin or GNOME Shell
    bool Floating = true;  // a Wayland desk floats every window
    TGeometry Win;  // where WaitForFrames found the program's window
    bool Painted = false;  // its first picture has reached the screen
    // Why the desk cannot show the tests its pixels (empty: it can); the
    // checks of pixels then skip, saying so, and the rest run.
    std::string Unreadable;
    std::vector<TReportsBack> Reports;  // sanitizer reports of a run as another user
    TChild Child;
    // The first frames, and anything after them: bounds against a hang only.
    int StartLimitMs = 30000;
    int LimitMs = 10000;
    // The program's windows with a title: on a bare server every window
    // named so, under Wine only the shown ones.
    std::vector<Window> (*Windows)(Display* Dpy, const std::string& Title) = FindWindowsByName;
    // Put before the program's arguments (Wine's launcher), and added to
    // its environment.
    std::vector<std::string> Runner;
    std::vector<std::string> Env;
    std::string Temp;  // removed by EndSession when set
    // Under Wine: the file the launcher writes the program's exit code to.
    std::string ExitFile;
};

// Starts Argv through the session's runner, on its display, as Child; in
// Dir when given.
bool StartIn(const TKelvorSession& S, TChild& Child, const std::vector<std::string>& Argv,
             const std::string& Dir = "");

// Real input on the session's desk, with positions in the program's window.
void SendKey(TKelvorSession& S, unsigned long Keysym, bool Down);
void SendButton(TKelvorSession& S, unsigned int Button, bool Down);
void MoveTo(TKelvorSession& S, int X, int Y);
void MoveBy(TKelvorSession& S, int DX, int DY);
// Whether the program's window is shown now.
bool WindowShown(TKelvorSession& S);

// Ends what is left running, stops the server and removes Temp.
void EndSession(TKelvorSession& S);

// Runs the programs of S through WineRun in a Wine session of its own,
// shared by all of them, with limits for Wine's slow start.
void UseWineSession(TKelvorSession& S, const std::string& WineRun);
// Ends the program, asking first, and the Wine session; before EndSession.
void EndWineSession(TKelvorSession& S);

// A program still running is asked to end, then made to.
void StopGently(TChild& C);

// Where a window lies on the screen and whether it is shown.
TGeometry GeometryOf(Display* Dpy, Window W);
// The shown top-level windows with that title.
std::vector<Window> ShownWindows(Display* Dpy, const std::string& Title);
// Exactly one window titled "kelvor" is shown, 640 x 480 at the origin.
void ExpectOneWindowAtTheOrigin(const TKelvorSession& S);

// Mouse lines (carriage returns) written so far.
size_t LineCount(const std::string& Out);

// Until the window is there and Frames mouse lines have been written; false
// when the program ended first or StartLimitMs passed.
bool WaitForFrames(TKelvorSession& S, size_t Frames);

// Until More further lines have been written: what was sent has been seen.
// False when the program ended or LimitMs passed.
bool WaitFrames(TKelvorSession& S, size_t More);

// Reads the program's output for Ms, so its pipe never fills.
void PumpFor(TKelvorSession& S, int Ms);

// Until Line has been written; false when the program ended first or
// LimitMs passed.
bool WaitForLine(TKelvorSession& S, const std::string& Line);

// The last mouse line, or (-1, -1) before the first; a line of another form
// is a test failure.
TLine LastLine(const TKelvorSession& S);

// The window, in window coordinates.
TPixels Screenshot(TKelvorSession& S);

// Screenshots until two in a row agree: the picture has stopped moving.
TPixels SteadyWindow(TKelvorSession& S);

// Holds Escape until the program ends: a press and its release handled in
// one pass would never be seen by a frame. False if it did not end within
// LimitMs (it is killed then).
bool HoldEscapeUntilEnd(TKelvorSession& S);

// Path as Wine's programs name it: on drive Z:, the root of the file system.
std::string WinePath(const std::string& Path);

// Argv run through the launcher ExitCodeExe (a Windows program), which
// writes the program's exit code to a file of Dir for ExitCodeOf.
std::vector<std::string> WithExitCode(TKelvorSession& S, const std::string& ExitCodeExe, const std::string& Dir,
                                      const std::vector<std::string>& Argv);

// The exit code the program ended with: under Wine the one the launcher
// read (when it wrote one), otherwise the child's status.
int ExitCodeOf(const TKelvorSession& S);

// Escape ends it with status 0.
void EndWithEscape(TKelvorSession& S);

// A fresh directory under the system's temporary one, removed however the
// program ends (leftovers.h).
std::string MakeTempDir(const std::string& Prefix);

// cmake --install of BuildDir into Dir/installed gives Files (relative to
// it, links included), nothing else; the copy is then moved to Dir/moved.
void InstallAndMove(const std::string& BuildDir, const std::filesystem::path& Dir, std::vector<std::string> Files);
// What the portable layout holds: the program Exe, gfx/ and the documents.
std::vector<std::string> PortableFiles(const std::string& Exe);
// What the system layout holds below the prefix, and where the program and
// its link are there.
std::vector<std::string> SystemFiles();
extern const char* const SystemProgram;
extern const char* const SystemLink;

// Holds a key for Ms while reading the output: how long it was down, and
// the frames written meanwhile. The press and the release each reach the
// program at some time while they are being sent, which takes longer on a
// loaded machine: the time is the middle of what the program may have
// seen.
struct THold {
    int64_t Ms;
    size_t Frames;
};
// How far the program's own count may lie from that: half the time the
// press and the release took to send, and the longest wait for a frame
// while the key was down or for the first one after (a frame moves by the
// length of the one before it, so a stall at either end counts wrong).
struct THoldSlack {
    int64_t SendMs = 0, LongestFrameMs = 0;
};
THold HoldKey(TKelvorSession& S, unsigned long Keysym, int Ms, THoldSlack* Slack = nullptr);

// The Y from Top to 245 at which the player unturned at (320, Y) fits the
// screen best, and how well in Residual.
double FitUpright(const TPixels& Screen, double Top, double& Residual);

// The first frames: every pixel outside the player's square is the ground
// the map names...
void ExpectGroundAroundThePlayer(const TPixels& Screen);
// ...and the player fits best unturned and centred on (320, 240).
void ExpectCentredPlayer(const TPixels& Screen);

// With Left Shift held the pointer is put back at (100, 100) every frame,
// even when moved away; Shift is let go at the end, and the next motion of
// one pixel starts from there: the window system's pointer was moved.
void CheckLeftShiftHoldsThePointer(TKelvorSession& S);

// How fast A and D turn the head.
constexpr double HeadDegreesPerMs = 0.2;

// Holds Keysym until a frame shows the head of the player at (320, Y) turned
// at least Degrees away from From, either way (or LimitMs passed); that
// frame's pose. Later: how far the head turned on after that frame, as the
// time the key stayed down says.
TPose HoldUntilTheHeadTurns(TKelvorSession& S, unsigned long Keysym, double Y, double From, double Degrees,
                            double* Later = nullptr);

// D held a moment turns the head clockwise, the body following at 0.075 /
// 0.2 of its turn; let go, the body catches up and stops on (or just short
// of) the head. The player stands at (320, Y); returns the head's angle at
// rest, whole turns included.
double CheckDTurnsTheHead(TKelvorSession& S, double Y);

// The last mouse line written is Line.
void ExpectLastLine(const TKelvorSession& S, const std::string& Line);

// Without its images: ground and player alike are untextured quads in
// white, and it goes on running, more frames, then a normal end.
void ExpectWhiteAndRunningOn(TKelvorSession& S);

// Starts the session's desk; a desk that cannot run here skips the test.
void StartDesk(TKelvorSession& S);

// A session per test, ended afterwards.
class KelvorSessionTest : public ::testing::Test {
  protected:
    TKelvorSession S;
    TXServer& Server = S.Server;
    TChild& Child = S.Child;

    void StartServer() { StartDesk(S); }
    void TearDown() override { EndSession(S); }
};

// The same, once for each desk given as the parameter.
class KelvorDeskTest : public KelvorSessionTest, public ::testing::WithParamInterface<const TDesk*> {
  protected:
    KelvorDeskTest() { S.Desk = GetParam(); }
};

// Parameter names: "X11", "Wayland".
std::string DeskName(const ::testing::TestParamInfo<const TDesk*>& Info);
