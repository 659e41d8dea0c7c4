// SPDX-License-Identifier: Zlib
// How the GL recorder writes the calls that the other tests' expectations
// are made of: values the code writes by name read by name, every other
// value still tells calls apart.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gl_recorder.h"

namespace {

TEST(GLRecorder, WritesEachParameterAsItsKindReads) {
    GLint Out = 7;
    unsigned char Pixels[4];
    const struct {
        std::function<void()> Call;
        const char* Text;
    } Cases[] = {
        {[] { GL.glEnable(0x0B50); }, "glEnable(2896)"},  // no name
        {[] { GL.glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_2D); }, "glBindTexture(GL_TEXTURE_2D, 3553)"},
        {[] { GL.glActiveTextureARB(GL_TEXTURE0_ARB + 31); }, "glActiveTextureARB(GL_TEXTURE0_ARB + 31)"},
        {[] { GL.glActiveTextureARB(GL_TEXTURE0_ARB - 1); }, "glActiveTextureARB(33983)"},
        {[] { GL.glClear(0); }, "glClear(0)"},
        {[] { GL.glClear(GL_DEPTH_BUFFER_BIT | 1); }, "glClear(GL_DEPTH_BUFFER_BIT | 1)"},
        {[] { GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, -1); },
         "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, -1)"},
        {[&] { GL.glGetIntegerv(GL_VIEWPORT, &Out); }, "glGetIntegerv(GL_VIEWPORT)"},
        {[&] { GL.glReadPixels(-1, 2, 3, 4, GL_RGBA, GL_UNSIGNED_BYTE, Pixels); },
         "glReadPixels(-1, 2, 3, 4, GL_RGBA, GL_UNSIGNED_BYTE)"},
    };
    for (const auto& C : Cases) {
        InstallGLRecorder();
        C.Call();
        EXPECT_EQ(GLRec.Calls, std::vector<std::string>{C.Text});
    }
    EXPECT_EQ(Out, 0);
}

}  // namespace
