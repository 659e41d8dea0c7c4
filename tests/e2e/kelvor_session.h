// SPDX-License-Identifier: Zlib
// A run of the real program on a private X server, for the end-to-end
// tests of both builds and the hardening tests: waiting on its frames and
// its window, reading its picture and its mouse lines, and ending it. What
// differs between a native run and one under Wine (how long to wait, how
// the window is found, how the program is started) is in the session.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "scene_pixels.h"
#include "xharness.h"

struct TKelvorSession {
    TXServer Server;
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

// Ends what is left running, stops the server and removes Temp.
void EndSession(TKelvorSession& S);

// Runs the programs of S through WineRun in a Wine session of its own,
// shared by all of them, with limits for Wine's slow start.
void UseWineSession(TKelvorSession& S, const std::string& WineRun);
// Ends the program, asking first, and the Wine session; before EndSession.
void EndWineSession(TKelvorSession& S);

// A program still running is asked to end, then made to.
void StopGently(TChild& C);

struct TGeometry {
    int X = -1, Y = -1, Width = 0, Height = 0;
    bool Viewable = false;
};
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

// The window, which lies at the screen's origin.
TPixels Screenshot(const TKelvorSession& S);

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
// the frames written meanwhile.
struct THold {
    int64_t Ms;
    size_t Frames;
};
THold HoldKey(TKelvorSession& S, unsigned long Keysym, int Ms);

// The Y from Top to 245 at which the player unturned at (320, Y) fits the
// screen best, and how well in Residual.
double FitUpright(const TPixels& Screen, double Top, double& Residual);

// The first frames: every pixel outside the player's square is the ground
// the map names...
void ExpectGroundAroundThePlayer(const TPixels& Screen);
// ...and the player fits best unturned and centred on (320, 240).
void ExpectCentredPlayer(const TPixels& Screen);

// With Left Shift held the pointer is put back at (100, 100) every frame,
// even when moved away; Shift is let go at the end.
void CheckLeftShiftHoldsThePointer(TKelvorSession& S);

// Holds Keysym until a frame shows the head of the player at (320, Y) turned
// at least Degrees away from From, either way (or LimitMs passed); that
// frame's pose.
TPose HoldUntilTheHeadTurns(TKelvorSession& S, unsigned long Keysym, double Y, double From, double Degrees);

// D held a moment turns the head clockwise, the body following at 0.075 /
// 0.2 of its turn; let go, the body catches up and stops on (or just short
// of) the head. The player stands at (320, Y); returns the head's angle at
// rest.
double CheckDTurnsTheHead(TKelvorSession& S, double Y);

// The last mouse line written is Line.
void ExpectLastLine(const TKelvorSession& S, const std::string& Line);

// Without its images: ground and player alike are untextured quads in
// white, and it goes on running, more frames, then a normal end.
void ExpectWhiteAndRunningOn(TKelvorSession& S);

// A session per test, ended afterwards.
class KelvorSessionTest : public ::testing::Test {
  protected:
    TKelvorSession S;
    TXServer& Server = S.Server;
    TChild& Child = S.Child;

    void StartServer() {
        std::string Error;
        ASSERT_TRUE(StartXServer(Server, Error)) << Error;
    }
    void TearDown() override { EndSession(S); }
};
