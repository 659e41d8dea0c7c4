// SPDX-License-Identifier: Zlib
// Textures through the real GL (Mesa in a private Xvfb; WGL under Wine in the
// Windows build): images of awkward widths loaded with LoadTexture, their
// base level read back and compared byte for byte with the file's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Textures.h"
#include "leftovers.h"
#include "tga_bytes.h"
#include "backend.h"
#include "wnd_util.h"
#ifndef _WIN32
#include "xharness.h"
#endif

using namespace kelvor_shell;

namespace fs = std::filesystem;

namespace {

fs::path Dir;

// One window and context for the whole program, made as RunApp makes them.
struct TContext : ::testing::Environment {
#ifndef _WIN32
    TXServer Server;
#endif
    void SetUp() override {
#ifndef _WIN32
        std::string Error;
        ASSERT_TRUE(StartXServer(Server, Error)) << Error;
        setenv("DISPLAY", Server.Name.c_str(), 1);
#endif
        ASSERT_TRUE(LoadOpenGL15(GLLibraryName, GLULibraryName)) << OpenGL15Error();
        std::string Reason;
        ASSERT_TRUE(BindWindowSystem(Reason)) << Reason;
        CreateAppWindow();
        ASSERT_EQ(AppWindowFailure(), "");
        InitGL();
        Dir = MakeScratchDir("kelvor-upload-");
    }
    void TearDown() override {
        RemoveScratchDir(Dir.string());
        DestroyAppWindow();
#ifndef _WIN32
        StopXServer(Server);
#endif
    }
};

const auto* const Context = ::testing::AddGlobalTestEnvironment(new TContext);

// A file of the given shape with every byte different from its neighbours,
// and the pixels it holds, red first, as GL should get them.
void MakeImage(int Width, int Height, int Depth, TBytes& File, TBytes& Pixels) {
    const size_t N = size_t(Width) * Height;
    TBytes Body;
    Pixels.clear();
    if (Depth == 8) {
        for (int K = 0; K < 256; ++K)
            Body.insert(Body.end(), {uint8_t(K * 3 + 1), uint8_t(255 - K), uint8_t(K * 7 + 5)});
        for (size_t I = 0; I < N; ++I) {
            uint8_t K = uint8_t(I * 29 + 3);
            Body.push_back(K);
            Pixels.insert(Pixels.end(), {uint8_t(K * 7 + 5), uint8_t(255 - K), uint8_t(K * 3 + 1)});
        }
    } else {
        const size_t Stride = Depth / 8;
        for (size_t I = 0; I < N * Stride; ++I) Body.push_back(uint8_t(I * 37 + 11));
        Pixels = Body;
        for (size_t I = 0; I < N; ++I) std::swap(Pixels[I * Stride], Pixels[I * Stride + 2]);
    }
    File = Tga(uint16_t(Width), uint16_t(Height), uint8_t(Depth), Body);
}

bool PowerOfTwo(int N) { return N > 0 && (N & (N - 1)) == 0; }

void WriteFile(const std::string& Path, const TBytes& Bytes) {
    std::FILE* F = std::fopen(Path.c_str(), "wb");
    ASSERT_NE(F, nullptr);
    ASSERT_EQ(std::fwrite(Bytes.data(), 1, Bytes.size(), F), Bytes.size());
    ASSERT_EQ(std::fclose(F), 0);
}

// The base level of the texture bound, and its size.
TBytes BaseLevel(GLenum Format, int Components, GLint& Width, GLint& Height) {
    GL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &Width);
    GL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &Height);
    GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    TBytes Level(size_t(Width) * Height * Components);
    GL.glGetTexImage(GL_TEXTURE_2D, 0, Format, GL_UNSIGNED_BYTE, Level.data());
    return Level;
}

// Rows of 3-byte pixels (24 bits and palette) whose length is not a multiple
// of 4 are what GL's default unpack alignment misreads. GLU rescales sides
// that are not powers of two before it builds the base level, so only
// power-of-two sides can be compared with the file's pixels directly; widths
// 3 and 5 are compared with the same pixels uploaded the way GL reads them
// by default (each row padded to 4 bytes), which GLU rescales alike. Their
// heights are rescaled too, since Mesa's GLU zeroes texels when only the
// width changes. Each load starts from an unpack alignment of 2, 4 or 8 in
// turn, which the caller must find again afterwards for rows of its own.
// (The references are built at 4: Mesa's GLU rescales 15-byte rows padded
// to 8 differently from the same rows packed.)
TEST(Upload, BaseLevelHoldsTheFilesPixelsForAwkwardWidths) {
    const struct {
        int Width, Height;
    } Sizes[] = {{1, 2}, {2, 2}, {2, 4}, {3, 3}, {5, 3}, {5, 5}};
    const std::string Path = (Dir / "upload.tga").string();
    const GLint Alignments[] = {2, 4, 8};
    size_t Run = 0;
    for (int Depth : {24, 32, 8})
        for (const auto& Size : Sizes) {
            const int Width = Size.Width, Height = Size.Height;
            SCOPED_TRACE(std::to_string(Width) + " x " + std::to_string(Height) + " at " + std::to_string(Depth) +
                         " bits");
            const int Components = Depth == 32 ? 4 : 3;
            const GLenum Format = Depth == 32 ? GL_RGBA : GL_RGB;
            TBytes File, Pixels;
            MakeImage(Width, Height, Depth, File, Pixels);
            ASSERT_NO_FATAL_FAILURE(WriteFile(Path, File));

            const GLint Alignment = Alignments[Run++ % 3];
            GL.glPixelStorei(GL_UNPACK_ALIGNMENT, Alignment);
            GLuint Texture = 0;
            ASSERT_TRUE(LoadTexture(Path, Texture));
            GLint After = 0;
            GL.glGetIntegerv(GL_UNPACK_ALIGNMENT, &After);
            EXPECT_EQ(After, Alignment) << "the unpack alignment set before LoadTexture";
            GL.glBindTexture(GL_TEXTURE_2D, Texture);
            GLint LevelWidth = 0, LevelHeight = 0;
            const TBytes Got = BaseLevel(Format, Components, LevelWidth, LevelHeight);

            if (PowerOfTwo(Width) && PowerOfTwo(Height)) {
                EXPECT_EQ(LevelWidth, Width);
                EXPECT_EQ(LevelHeight, Height);
                EXPECT_EQ(Got, Pixels);
                continue;
            }
            const size_t Row = size_t(Width) * Components, Padded = (Row + 3) / 4 * 4;
            TBytes Rows(Padded * Height, 0xEE);
            for (int R = 0; R < Height; ++R)
                std::copy(Pixels.begin() + R * Row, Pixels.begin() + (R + 1) * Row, Rows.begin() + R * Padded);
            GLuint Reference = 0;
            GL.glGenTextures(1, &Reference);
            GL.glBindTexture(GL_TEXTURE_2D, Reference);
            GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            GL.gluBuild2DMipmaps(GL_TEXTURE_2D, Depth == 32 ? GLint(GL_RGBA) : 3, Width, Height, Format, GL_UNSIGNED_BYTE,
                                 Rows.data());
            GLint RefWidth = 0, RefHeight = 0;
            EXPECT_EQ(Got, BaseLevel(Format, Components, RefWidth, RefHeight));
            EXPECT_EQ(LevelWidth, RefWidth);
            EXPECT_EQ(LevelHeight, RefHeight);
        }
}

}  // namespace
