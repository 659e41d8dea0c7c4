// SPDX-License-Identifier: Zlib
#include "Textures.h"

#include <cstdio>

#include "backend.h"
#include "wnd_util.h"

using namespace kelvor_shell;

GLuint CreateTexture(uint16_t Width, uint16_t Height, uint16_t Depth, const void* Data) {
    GLuint Name = 0;
    GL.glGenTextures(1, &Name);
    GL.glBindTexture(GL_TEXTURE_2D, Name);
    GL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    bool Rgb = Depth == 24 || Depth == GL_RGB, Rgba = Depth == 32 || Depth == GL_RGBA;
    // Rows follow each other with no padding; GL would otherwise start each
    // at a multiple of 4 bytes, which a row of 3-byte pixels often is not.
    // The caller's alignment is given back after, for uploads of its own.
    GLint Alignment = 4;
    if (Rgb || Rgba) GL.glGetIntegerv(GL_UNPACK_ALIGNMENT, &Alignment);
    if (Rgb || Rgba) GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (Rgb)
        GL.gluBuild2DMipmaps(GL_TEXTURE_2D, 3, Width, Height, GL_RGB, GL_UNSIGNED_BYTE, Data);
    else if (Rgba)
        GL.gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, Data);
    if (Rgb || Rgba) GL.glPixelStorei(GL_UNPACK_ALIGNMENT, Alignment);
    return Name;
}

bool LoadTexture(const std::string& FileName, GLuint& Texture) {
    if (!FileExists(FileName)) {
        ReportMissingFile(FileName);
        return false;
    }
    std::FILE* F = OpenPlainFile(FileName);
    if (!F) return false;
    TTgaImage Image;
    bool Ok = ReadTga(F, Image);
    if (Ok && ReportLoadedTextures()) {
        std::string Line = FileName + " " + IntToText(Image.Width) + " " + IntToText(Image.Height) + " " +
                           IntToText(Image.Depth) + "\n";
        Ok = TryWriteStdout(Line.data(), Line.size());
    }
    if (Ok) Texture = CreateTexture(Image.Width, Image.Height, Image.Depth, Image.Data);
    FreeTga(Image);
    // The stream was only read; a failing close loses nothing and the
    // texture exists by now.
    std::fclose(F);
    return Ok;
}
