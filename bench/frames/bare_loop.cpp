// SPDX-License-Identifier: Zlib
// The floor for kelvor's frame rate and start-up: the same shell, a frame
// that only clears, and a console line as long as kelvor's mouse line, so
// both pay the same output cost. Escape quits, as in kelvor.
#include <cstdio>

#include "wnd_util.h"

namespace {

int32_t Frames = 0;

void BareFrame() {
    GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ++Frames;
    // 29 bytes, as "Mouse position X:   0 Y:   0\r".
    char Line[64];
    const int Len = std::snprintf(Line, sizeof Line, "Bare loop frame %12d\r", static_cast<int>(Frames));
    WriteStdout(Line, static_cast<size_t>(Len));
    if (Keys[KeyEscape]) Quit = true;
}

}  // namespace

int main() {
    OnFrame = BareFrame;
    RunApp();
    return 0;
}
