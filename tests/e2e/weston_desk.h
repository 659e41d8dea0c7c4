// SPDX-License-Identifier: Zlib
// A private headless weston for the tests of the window's frame and scale:
// run as an ordinary user with its own XDG_RUNTIME_DIR, its pixels read
// back with weston-screenshooter. Its headless back end has no seat, so no
// input: what these tests drive is only what the compositor sends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "xharness.h"

struct TWeston {
    TChild Server;
    uid_t Uid = 0;
    gid_t Gid = 0;
    std::string Dir;      // scratch, removed by StopWeston
    std::string Runtime;  // its XDG_RUNTIME_DIR
    std::string Socket = "wayland-0";
    int Scale = 1;
};

// The programs it needs, or the first one missing from PATH.
bool WestonMissing(std::string& Missing);

// Starts weston on one headless output of Width x Height logical pixels at
// Scale, with Renderer ("pixman" or "gl"), and waits until its desktop
// shell is up. False with the reason. With Parent (a Wayland socket's
// path) it runs instead as a full-screen client of that compositor, whose
// input it then takes: a seat for a compositor that has none.
bool StartWeston(TWeston& W, std::string& Error, int Width, int Height, int Scale, const std::string& Renderer,
                 const std::string& Parent = "");
void StopWeston(TWeston& W);

// Before a program's arguments, and its environment, to run it on weston
// as weston's user.
std::vector<std::string> AsWestonUser(const TWeston& W);
std::vector<std::string> WestonEnv(const TWeston& W);

// A copy of the program and its gfx/ in weston's scratch directory: a
// build tree may be closed to weston's user.
std::string PlaceForWeston(const TWeston& W, const std::string& Path);

// The whole output in buffer pixels; empty on failure.
TPixels WestonScreenshot(const TWeston& W);
