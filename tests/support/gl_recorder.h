// SPDX-License-Identifier: Zlib
// Recording stand-ins for every entry of the OpenGL15 table. Each call is
// kept as one line of text that reads like the call in the code
// ("glBindTexture(GL_TEXTURE_2D, 2)", "glClear(GL_COLOR_BUFFER_BIT |
// GL_DEPTH_BUFFER_BIT)", "glActiveTextureARB(GL_TEXTURE0_ARB + 1)", floats
// with enough digits to round-trip), so tests compare whole call sequences.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "opengl15.h"

struct TMipmapUpload {
    GLint InternalFormat;
    GLsizei Width, Height;
    GLenum Format, Type;
    // The pixels as GL reads them: each row starts where the unpack
    // alignment in force puts it; kept tightly packed, Width * Height *
    // components bytes.
    std::vector<uint8_t> Data;
};

struct TGLRecord {
    std::vector<std::string> Calls;
    std::vector<TMipmapUpload> Uploads;
    GLint UnpackAlignment = 4;  // GL's initial value; glPixelStorei sets it, glGetIntegerv reads it
    GLuint NextTexture = 1;
    // Off: calls are not kept, and the recorders allocate nothing.
    bool Recording = true;
    std::vector<GLuint> Generated;  // handed out by glGenTextures
    std::vector<GLuint> Textures;   // bound at least once: what glIsTexture knows
};

extern TGLRecord GLRec;

// Fills the GL table with the recorders and clears the record.
void InstallGLRecorder();

// The recorder for an entry point name, or null; the fake back end resolves
// names through this, so the binding itself runs in tests.
void* RecorderEntry(const char* Name);

// Calls whose text starts with Prefix ("glBindTexture"), in order.
std::vector<std::string> CallsNamed(const std::string& Prefix);
