// SPDX-License-Identifier: Zlib
// A window that clears to a fixed colour every frame until Escape or a
// close request, then reports how many frames it drew.
//
//   shell_probe [title TEXT] [size W H] [report]
//
// "title" and "size" set WindowCaption, ScreenWidth and ScreenHeight before
// RunApp; "report" writes a line "frame N" at every hundredth frame, so that
// a test sees the loop go on.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wnd_util.h"

static long Frames;
static bool Report;

static void Frame() {
    GL.glClearColor(0.2f, 0.4f, 0.6f, 0);
    GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ++Frames;
    if (Report && Frames % 100 == 0) WriteStdout("frame " + IntToText(static_cast<int32_t>(Frames)) + "\n");
    if (Keys[KeyEscape]) Quit = true;
}

int main(int argc, char** argv) {
    for (int I = 1; I < argc; ++I) {
        if (std::strcmp(argv[I], "title") == 0 && I + 1 < argc) {
            WindowCaption = argv[++I];
        } else if (std::strcmp(argv[I], "size") == 0 && I + 2 < argc) {
            ScreenWidth = std::atoi(argv[++I]);
            ScreenHeight = std::atoi(argv[++I]);
        } else if (std::strcmp(argv[I], "report") == 0) {
            Report = true;
        }
    }
    OnFrame = Frame;
    RunApp();
    std::printf("frames %ld\n", Frames);
    return 0;
}
