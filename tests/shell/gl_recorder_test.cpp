// SPDX-License-Identifier: Zlib
// How the GL recorder writes the calls that the other tests' expectations
// are made of: values the code writes by name read by name, every other
// value still tells calls apart.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gl_recorder.h"

namespace {

// The recorder names values by the binding's own table, so a constant of the
// wrong number would read right in every recorded call: each is checked
// against the number GL defines for it, and none is left out.
TEST(GLConstants, AreTheNumbersGLDefines) {
    const std::map<std::string, unsigned> Defined = {
        {"GL_QUADS", 0x0007},
        {"GL_LESS", 0x0201},
        {"GL_GREATER", 0x0204},
        {"GL_CULL_FACE", 0x0B44},
        {"GL_DEPTH_TEST", 0x0B71},
        {"GL_DEPTH_FUNC", 0x0B74},
        {"GL_MATRIX_MODE", 0x0BA0},
        {"GL_VIEWPORT", 0x0BA2},
        {"GL_MODELVIEW_MATRIX", 0x0BA6},
        {"GL_PROJECTION_MATRIX", 0x0BA7},
        {"GL_ALPHA_TEST", 0x0BC0},
        {"GL_ALPHA_TEST_FUNC", 0x0BC1},
        {"GL_ALPHA_TEST_REF", 0x0BC2},
        {"GL_COLOR_CLEAR_VALUE", 0x0C22},
        {"GL_PERSPECTIVE_CORRECTION_HINT", 0x0C50},
        {"GL_UNPACK_ALIGNMENT", 0x0CF5},
        {"GL_PACK_ALIGNMENT", 0x0D05},
        {"GL_TEXTURE_2D", 0x0DE1},
        {"GL_TEXTURE_BINDING_2D", 0x8069},
        {"GL_TEXTURE_WIDTH", 0x1000},
        {"GL_TEXTURE_HEIGHT", 0x1001},
        {"GL_NICEST", 0x1102},
        {"GL_UNSIGNED_BYTE", 0x1401},
        {"GL_MODELVIEW", 0x1700},
        {"GL_PROJECTION", 0x1701},
        {"GL_RGB", 0x1907},
        {"GL_RGBA", 0x1908},
        {"GL_VENDOR", 0x1F00},
        {"GL_RENDERER", 0x1F01},
        {"GL_VERSION", 0x1F02},
        {"GL_MODULATE", 0x2100},
        {"GL_TEXTURE_ENV_MODE", 0x2200},
        {"GL_TEXTURE_ENV", 0x2300},
        {"GL_LINEAR", 0x2601},
        {"GL_TEXTURE_MAG_FILTER", 0x2800},
        {"GL_TEXTURE_MIN_FILTER", 0x2801},
        {"GL_ACTIVE_TEXTURE_ARB", 0x84E0},
        {"GL_TEXTURE0_ARB", 0x84C0},
        {"GL_COLOR_BUFFER_BIT", 0x4000},
        {"GL_DEPTH_BUFFER_BIT", 0x0100},
    };
    std::map<std::string, unsigned> Binding;
#define GL_CONSTANT_ROW(Name, Value) Binding[#Name] = Name;
    GL15_ENUMS(GL_CONSTANT_ROW)
    GL15_BITS(GL_CONSTANT_ROW)
#undef GL_CONSTANT_ROW
    for (const auto& [Name, Value] : Binding) {
        const auto It = Defined.find(Name);
        if (It == Defined.end())
            ADD_FAILURE() << Name << " is not checked here: add the number GL defines for it";
        else
            EXPECT_EQ(Value, It->second) << std::hex << Name;
    }
}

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
