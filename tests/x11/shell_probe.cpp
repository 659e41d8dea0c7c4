// SPDX-License-Identifier: Zlib
// A window that clears to a fixed colour every frame until Escape or a
// close request, then reports how many frames it drew.
#include <cstdio>

#include "wnd_util.h"

static long Frames;

static void Frame() {
    GL.glClearColor(0.2f, 0.4f, 0.6f, 0);
    GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ++Frames;
    if (Keys[KeyEscape]) Quit = true;
}

int main() {
    OnFrame = Frame;
    RunApp();
    std::printf("frames %ld\n", Frames);
    return 0;
}
