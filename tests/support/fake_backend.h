// SPDX-License-Identifier: Zlib
// A scriptable stand-in for the platform back end, so the shared shell and
// the scene can run their real code without a window system.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wnd_util.h"

struct TFakeBackend {
    std::string ExePath = "/opt/demo/bin/kelvor";
    bool BindOk = true;
    std::string WindowFailure;  // empty: the window and context exist
    bool ReportLoaded = true;
    std::vector<std::string> MissingEntries;  // GL names the library lacks

    // Clock: each GetTimeMs returns the next stamp; when they run out, the
    // last one again (or 0 when none were given).
    std::vector<int32_t> Stamps;
    size_t StampIndex = 0;

    // Events: consulted once per ProcessEvents; default allows every frame.
    std::function<bool()> OnProcessEvents;
    std::function<void()> OnSwap;

    // The pointer, which SetMousePos moves; MouseSets keeps every call.
    TVec2I Mouse = {0, 0};
    // The drawing area; zero: ScreenWidth x ScreenHeight.
    int32_t DrawWidth = 0, DrawHeight = 0;
    std::vector<TVec2I> MouseSets;

    bool CaptureStdout = true;
    bool FailWrites = false;
    // Takes at most this many bytes per write, as a pipe or a terminal may;
    // 0: every write whole.
    size_t WriteChunk = 0;
    std::string Stdout;
    int WriteCount = 0;  // calls of WriteStdoutRaw
    std::string Stderr;
    std::vector<std::string> MissingFiles;

    int CreateCount = 0;
    int DestroyCount = 0;
    int SwapCount = 0;
    int ProcessCount = 0;
    int TimeReads = 0;
};

extern TFakeBackend Fake;

// Back to the defaults above, and every shell global back to its start value.
void ResetFake();
