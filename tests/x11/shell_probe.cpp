// SPDX-License-Identifier: Zlib
// A window that clears to a fixed colour every frame until Escape or a
// close request, then reports how many frames it drew.
//
//   shell_probe [title TEXT]    TEXT is the window's title instead of the shell's
#include <cstdio>
#include <cstring>

#include "wnd_util.h"

static long Frames;

static void Frame() {
    GL.glClearColor(0.2f, 0.4f, 0.6f, 0);
    GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ++Frames;
    if (Keys[KeyEscape]) Quit = true;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "title") == 0) WindowCaption = argv[2];
    OnFrame = Frame;
    RunApp();
    std::printf("frames %ld\n", Frames);
    return 0;
}
