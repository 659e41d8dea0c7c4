// The rendering-state helpers, checked by the GL calls they make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_backend.h"
#include "gl_recorder.h"
#include "wnd_util.h"

namespace {

typedef std::vector<std::string> TCalls;

class RenderState : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        InstallGLRecorder();
    }
};

TEST_F(RenderState, Ortho2DMapsWindowPixelsWithYDown) {
    SetProjection(640, 480, true);
    EXPECT_EQ(GLRec.Calls, (TCalls{"glMatrixMode(GL_PROJECTION)", "glLoadIdentity()",
                                   "glOrtho(0, 640, 480, 0, -1, 100)", "glMatrixMode(GL_MODELVIEW)",
                                   "glLoadIdentity()"}));
}

TEST_F(RenderState, PerspectiveDividesTheAspectInFloatingPoint) {
    SetProjection(640, 480, false);
    EXPECT_EQ(GLRec.Calls, (TCalls{"glMatrixMode(GL_PROJECTION)", "glLoadIdentity()",
                                   "gluPerspective(72, 1.3333333333333333, 1, 5500)", "glMatrixMode(GL_MODELVIEW)",
                                   "glLoadIdentity()"}));
}

TEST_F(RenderState, BindTextureUnitBindsOnlyRealTextures) {
    GLuint Name = 0;
    GL.glGenTextures(1, &Name);
    GLRec.Calls.clear();
    BindTextureUnit(Name, 2);
    BindTextureUnit(0, 1);
    BindTextureUnit(Name + 40, 0);
    const std::string N = std::to_string(Name);
    EXPECT_EQ(GLRec.Calls,
              (TCalls{"glActiveTextureARB(GL_TEXTURE0_ARB + 2)", "glEnable(GL_TEXTURE_2D)", "glIsTexture(" + N + ")",
                      "glBindTexture(GL_TEXTURE_2D, " + N + ")",
                      "glActiveTextureARB(GL_TEXTURE0_ARB + 1)", "glEnable(GL_TEXTURE_2D)", "glIsTexture(0)",
                      "glBindTexture(GL_TEXTURE_2D, 0)",
                      "glActiveTextureARB(GL_TEXTURE0_ARB)", "glEnable(GL_TEXTURE_2D)",
                      "glIsTexture(" + std::to_string(Name + 40) + ")", "glBindTexture(GL_TEXTURE_2D, 0)"}));
}

TEST_F(RenderState, UnbindTextureUnitLeavesThatUnitActive) {
    UnbindTextureUnit(3);
    EXPECT_EQ(GLRec.Calls, (TCalls{"glActiveTextureARB(GL_TEXTURE0_ARB + 3)", "glBindTexture(GL_TEXTURE_2D, 0)",
                                   "glDisable(GL_TEXTURE_2D)"}));
}

}  // namespace
