// SPDX-License-Identifier: Zlib
#include "wnd_util.h"

#include <cstdlib>

#include "backend.h"
#include "l_math.h"

using namespace kelvor_shell;

// Runs the program from start-up to close: RunApp loads GL, creates the window, sets the default
// GL state and draws frames until Quit is set. The back end supplies window, events and clock, and
// the application joins in through OnInit, OnFrame and OnClose. Both share these globals.
int32_t ScreenWidth = 640;
int32_t ScreenHeight = 480;
int32_t ScreenBits = 16;
const char* const WindowCaption = "kelvor";

TCallback OnInit = nullptr;
TCallback OnFrame = nullptr;
TCallback OnClose = nullptr;

bool Quit = false;
int32_t FrameTime = 0;
int32_t LastTime = 0;
int32_t FPS = 0;
int32_t FrameCount = 0;
int32_t NextFPSTime = 0;
std::string AppDir;

bool Keys[256] = {};

bool Fullscreen = KELVOR_FULLSCREEN;
const char* const WindowClassName = "OpenGL - OpenGL";

namespace kelvor_shell {
namespace {

// Stamps wrap after 2^32 ms: differences and sums are taken modulo 2^32.
int32_t StampDiff(int32_t A, int32_t B) { return static_cast<int32_t>(static_cast<uint32_t>(A) - static_cast<uint32_t>(B)); }
int32_t StampAdd(int32_t A, int32_t B) { return static_cast<int32_t>(static_cast<uint32_t>(A) + static_cast<uint32_t>(B)); }

const char* const NoWindowYet = "the window was not created";

// The size the viewport was last set to.
int32_t ViewportWidth = 0, ViewportHeight = 0;

// A window moved to a monitor of another scale draws at another size.
void FitViewport() {
    int32_t Width, Height;
    GetDrawingSize(Width, Height);
    if (Width == ViewportWidth && Height == ViewportHeight) return;
    GL.glViewport(0, 0, Width, Height);
    ViewportWidth = Width;
    ViewportHeight = Height;
}
// Empty means the window is ready; any text is the reason it is not.
std::string WindowFailure = NoWindowYet;

}  // namespace

// Returns false so that a failing step can record its reason and leave in one statement.
bool GiveUp(const std::string& Reason) {
    WindowFailure = Reason;
    return false;
}

std::string AppWindowFailure() { return WindowFailure; }

std::string ErrorLine(const std::string& Reason) {
    std::string Name = ExtractName(ExecutablePath());
    return (Name.empty() ? std::string("wnd_util") : Name) + ": " + Reason;
}

// Leaves through std::exit, so atexit handlers run but DestroyAppWindow does not.
void StopProgram(const std::string& Reason) {
    WriteStderrLine(ErrorLine(Reason));
    std::exit(1);
}

}  // namespace kelvor_shell

void CreateAppWindow() {
    WindowFailure = NoWindowYet;
    // A step that fails without GiveUp keeps the default text, so RunApp still stops.
    if (CreateAppWindowSteps()) WindowFailure.clear();
}

void InitGL() {
    if (!ResolveOpenGL15Core()) StopProgram(OpenGL15Error());
    GL.glEnable(GL_DEPTH_TEST);
    GL.glDepthFunc(GL_LESS);
    GL.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    GL.glEnable(GL_TEXTURE_2D);
    GL.glDisable(GL_CULL_FACE);
    // Forces FitViewport to set the viewport in the new context even if the size has not changed.
    ViewportWidth = ViewportHeight = 0;
    FitViewport();
    if (OnInit) OnInit();
}

void RunApp() {
    SetExtendedPrecision();
    InitProcess();

    AppDir = ExtractDir(ExecutablePath());
    // Without the libraries, a window or a current context every later step
    // would call GL on nothing, so start-up stops here with the reason.
    if (!LoadOpenGL15(GLLibraryName, GLULibraryName)) StopProgram(OpenGL15Error());
    std::string Reason;
    if (!BindWindowSystem(Reason)) StopProgram(Reason);
    CreateAppWindow();
    Reason = AppWindowFailure();
    if (!Reason.empty()) StopProgram(Reason);
    InitGL();
    // Taken after InitGL, so time spent in OnInit is not counted as frame time.
    LastTime = GetTimeMs();
    FrameTime = 16;

    bool FirstDrawnPass = true;
    while (!Quit) {
        // A skipped pass leaves LastTime alone, so the next measured FrameTime includes the wait.
        if (!ProcessEvents()) continue;
        FitViewport();
        if (OnFrame) OnFrame();
        SwapAppBuffers();
        // With LastTime 5000 the first pass sets NextFPSTime to 6000; a pass with LastTime 6001 or
        // later then publishes the frames counted since. The first is forced because a stamp that
        // has wrapped to negative would not exceed the initial 0.
        if (FirstDrawnPass || StampDiff(LastTime, NextFPSTime) > 0) {
            FPS = FrameCount;
            FrameCount = 0;
            NextFPSTime = StampAdd(LastTime, 1000);
        }
        FirstDrawnPass = false;
        FrameCount = StampAdd(FrameCount, 1);
        FrameTime = StampDiff(GetTimeMs(), LastTime);
        LastTime = GetTimeMs();
    }
    DestroyAppWindow();
}
