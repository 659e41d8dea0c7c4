// SPDX-License-Identifier: Zlib
// spin: one image in a window, turned clockwise with D and back with A;
// Escape quits. It reads spin.tga from beside itself.
#include <kelvor/Textures.h>
#include <kelvor/wnd_util.h>

namespace {

const float DegreesPerMs = 0.09f;  // a quarter turn a second
const float HalfSide = 128;        // drawn 256 pixels wide, centred

GLuint Image = 0;
float Angle = 0;  // degrees, clockwise on the screen

void Load() { LoadTexture(AppDir + "spin.tga", Image); }

void Frame() {
    GL.glClearColor(0.1f, 0.1f, 0.1f, 1);
    GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetProjection(ScreenWidth, ScreenHeight, true);
    GL.glTranslatef(ScreenWidth / 2.0f, ScreenHeight / 2.0f, 0);
    // Y grows downwards, so a positive angle turns clockwise.
    GL.glRotatef(Angle, 0, 0, 1);
    BindTextureUnit(Image, 0);
    // A TGA file holds its bottom row first, and the loader keeps the file's
    // order: row 0 is t = 0, at the bottom edge.
    GL.glBegin(GL_QUADS);
    GL.glTexCoord2f(0, 1);
    GL.glVertex2f(-HalfSide, -HalfSide);
    GL.glTexCoord2f(1, 1);
    GL.glVertex2f(HalfSide, -HalfSide);
    GL.glTexCoord2f(1, 0);
    GL.glVertex2f(HalfSide, HalfSide);
    GL.glTexCoord2f(0, 0);
    GL.glVertex2f(-HalfSide, HalfSide);
    GL.glEnd();

    if (Keys[KeyD]) Angle += DegreesPerMs * FrameTime;
    if (Keys[KeyA]) Angle -= DegreesPerMs * FrameTime;
    if (Keys[KeyEscape]) Quit = true;
}

}  // namespace

int main() {
    OnInit = Load;
    OnFrame = Frame;
    RunApp();
    return 0;
}
