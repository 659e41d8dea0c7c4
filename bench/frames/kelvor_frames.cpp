// SPDX-License-Identifier: Zlib
// kelvor's own scene and frame, for counting instructions under callgrind:
// the same InitScene and DoFrame, with a frame callback that waits until W
// and D are held (so the movement and turning code runs), lets a few frames
// pass, then has callgrind count exactly N passes of the shell's loop and
// quits. Outside valgrind the requests do nothing.
//
// Usage: kelvor_frames N   (gfx/ beside the executable, as for kelvor)
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>

#include "scene.h"
#include "wnd_util.h"

namespace {

const int32_t WarmFrames = 5;

int32_t Counted = 100;
int32_t Seen = 0;       // frames since both keys were first held
int32_t KeysHeld = 0;   // counted frames that saw both keys

bool MoveKeysHeld() { return Keys[KeyW] && Keys[KeyD]; }

// The zero and the dump both sit at the top of a frame callback, so what
// lies between them is Counted whole passes: events, frame, swap, clock.
void CountedFrame() {
    if (Seen == 0 && !MoveKeysHeld()) {
        DoFrame();
        return;
    }
    if (Seen == 0) CALLGRIND_START_INSTRUMENTATION;
    if (Seen == WarmFrames) CALLGRIND_ZERO_STATS;
    if (Seen == WarmFrames + Counted) {
        CALLGRIND_DUMP_STATS_AT("counted frames");
        CALLGRIND_STOP_INSTRUMENTATION;
        std::fprintf(stderr, "kelvor_frames: %d frames counted, W and D held in %d\n", static_cast<int>(Counted),
                     static_cast<int>(KeysHeld));
        Quit = true;
    }
    if (Seen >= WarmFrames && MoveKeysHeld()) ++KeysHeld;
    ++Seen;
    DoFrame();
}

}  // namespace

int main(int Argc, char** Argv) {
    if (Argc > 1) Counted = std::atoi(Argv[1]);
    if (Counted < 1) {
        std::fprintf(stderr, "usage: kelvor_frames N (N > 0)\n");
        return 2;
    }
    OnInit = InitScene;
    OnFrame = CountedFrame;
    RunApp();
    return 0;
}
