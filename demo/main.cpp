// SPDX-License-Identifier: Zlib
// kelvor: a top-down 2D demo. W and S walk, A and D turn the head, the body
// follows; Left Shift puts the pointer at (100, 100); Escape quits.
#include "scene.h"
#include "wnd_util.h"

int main() {
    OnInit = InitScene;
    OnFrame = DoFrame;
    RunApp();
    return 0;
}
