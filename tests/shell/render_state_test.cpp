// SPDX-License-Identifier: Zlib
// The rendering-state helpers, checked by the GL calls they make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_backend.h"
#include "gl_recorder.h"
#include "wnd_util.h"

namespace {

// Each test calls one helper and compares the whole list of recorded GL calls, so an extra,
// missing or reordered call fails as surely as a wrong argument. The fixture resets the fake and
// installs the recorder before each test. Texture names are created through the recorder too, so
// those calls must be cleared before the helper's own are compared.
typedef std::vector<std::string> TCalls;

class RenderState : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        InstallGLRecorder();
    }
};

TEST_F(RenderState, Ortho2DMapsWindowPixelsWithYDown) {
    // glOrtho takes bottom before top, so 480 then 0 puts y = 0 at the upper edge.
    SetProjection(640, 480, true);
    EXPECT_EQ(GLRec.Calls, (TCalls{"glMatrixMode(GL_PROJECTION)", "glLoadIdentity()",
                                   "glOrtho(0, 640, 480, 0, -1, 100)", "glMatrixMode(GL_MODELVIEW)",
                                   "glLoadIdentity()"}));
}

TEST_F(RenderState, PerspectiveDividesTheAspectInFloatingPoint) {
    // An integer division of 640 by 480 would give an aspect of 1.
    SetProjection(640, 480, false);
    EXPECT_EQ(GLRec.Calls, (TCalls{"glMatrixMode(GL_PROJECTION)", "glLoadIdentity()",
                                   "gluPerspective(72, 1.3333333333333333, 1, 5500)", "glMatrixMode(GL_MODELVIEW)",
                                   "glLoadIdentity()"}));
}

TEST_F(RenderState, BindTextureUnitBindsOnlyRealTextures) {
    GLuint Names[2] = {};
    GL.glGenTextures(2, Names);
    // Only a name that has been bound is a texture; GL makes it one then.
    GL.glBindTexture(GL_TEXTURE_2D, Names[0]);
    // Bound is the name the helper must pass on: a Name that is not yet a texture is replaced by
    // 0, while the unit is selected and enabled all the same.
    const struct {
        GLuint Name;
        int32_t Unit;
        GLuint Bound;
    } Cases[] = {
        {Names[0], 2, Names[0]},
        {0, 1, 0},
        {Names[1], 0, 0},       // handed out, never bound
        {Names[1] + 40, 0, 0},  // never handed out
    };
    for (const auto& C : Cases) {
        // Drops the set-up calls and those of the previous case.
        GLRec.Calls.clear();
        BindTextureUnit(C.Name, C.Unit);
        // The recorder writes unit 0 without an offset.
        const std::string Unit = C.Unit ? "GL_TEXTURE0_ARB + " + std::to_string(C.Unit) : "GL_TEXTURE0_ARB";
        EXPECT_EQ(GLRec.Calls, (TCalls{"glActiveTextureARB(" + Unit + ")", "glEnable(GL_TEXTURE_2D)",
                                       "glIsTexture(" + std::to_string(C.Name) + ")",
                                       "glBindTexture(GL_TEXTURE_2D, " + std::to_string(C.Bound) + ")"}));
    }
}

TEST_F(RenderState, UnbindTextureUnitLeavesThatUnitActive) {
    // No call goes back to unit 0, so later texture calls act on unit 3 until another is selected.
    UnbindTextureUnit(3);
    EXPECT_EQ(GLRec.Calls, (TCalls{"glActiveTextureARB(GL_TEXTURE0_ARB + 3)", "glBindTexture(GL_TEXTURE_2D, 0)",
                                   "glDisable(GL_TEXTURE_2D)"}));
}

}  // namespace
