// SPDX-License-Identifier: Zlib
#include "wnd_util.h"

// Sets the projection for 2D or perspective drawing and turns texturing on or off for one texture
// unit at a time, with every call going through the table GL.
int32_t FieldOfView = 72;
float NearPlane = 1.0f;
float FarPlane = 5500.0f;

void SetProjection(int32_t ViewWidth, int32_t ViewHeight, bool Ortho2D) {
    GL.glMatrixMode(GL_PROJECTION);
    GL.glLoadIdentity();
    // The 2D case puts the origin at the top left with Y growing downwards: in a 640 by 480 view,
    // (640, 480) is the bottom right corner.
    if (Ortho2D)
        GL.glOrtho(0.0, ViewWidth, ViewHeight, 0.0, -1.0, 100.0);
    else
        GL.gluPerspective(FieldOfView, static_cast<double>(ViewWidth) / ViewHeight, NearPlane, FarPlane);
    GL.glMatrixMode(GL_MODELVIEW);
    GL.glLoadIdentity();
}

void BindTextureUnit(GLuint TexName, int32_t TexUnit) {
    GL.glActiveTextureARB(GL_TEXTURE0_ARB + TexUnit);
    GL.glEnable(GL_TEXTURE_2D);
    GL.glBindTexture(GL_TEXTURE_2D, GL.glIsTexture(TexName) ? TexName : 0);
}

void UnbindTextureUnit(int32_t TexUnit) {
    GL.glActiveTextureARB(GL_TEXTURE0_ARB + TexUnit);
    GL.glBindTexture(GL_TEXTURE_2D, 0);
    GL.glDisable(GL_TEXTURE_2D);
}
