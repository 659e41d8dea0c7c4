// SPDX-License-Identifier: Zlib
#include "scene.h"

#include <cmath>
#include <cstdio>

#include "Textures.h"
#include "wnd_util.h"

std::string GfxDir;
GLuint BodyTexture = 0;
GLuint HeadTexture = 0;
GLuint GroundTextures[2] = {0, 0};
uint32_t Map[11][11] = {};
const TVector TileSize = {128, 128};
TVector PlayerPos = {0, 0};
TVector PlayerSize = {0, 0};
float BodyAngle = 0;
float HeadAngle = 0;
TVector Camera = {0, 0};

namespace {

// The nearest extended-precision values; the literals are correctly rounded
// from more digits than the 64-bit significand holds.
const TExtended DegToRad = 0.0174532925199432957692369076848861271344L;
const TExtended HeadTurnRate = 0.2L;    // degrees per millisecond
const TExtended BodyTurnRate = 0.075L;  // degrees per millisecond
const TExtended SpeedScale = 0.01L;     // a speed is in pixels per 100 ms

const float WalkSpeed = 5;

const uint64_t RandomStart = 0x6B656C766F72ull;

}  // namespace

uint64_t RandomState = RandomStart;

void ResetRandom() { RandomState = RandomStart; }

uint32_t RandomBelow(uint32_t N) {
    // Values below 2^32 mod N would make the low results more likely than
    // the high ones; drawing again removes that bias.
    const uint32_t Threshold = static_cast<uint32_t>(0u - N) % N;
    for (;;) {
        RandomState = RandomState * 6364136223846793005ull + 1442695040888963407ull;
        const uint32_t V = static_cast<uint32_t>(RandomState >> 32);
        if (V >= Threshold) return V % N;
    }
}

void GenerateMap() {
    ResetRandom();
    for (int Row = 0; Row <= 9; ++Row)
        for (int Col = 0; Col <= 9; ++Col) Map[Row][Col] = RandomBelow(199) / 100;
}

void InitScene() {
    GfxDir = JoinPath(AppDir, "gfx");
    SetProjection(ScreenWidth, ScreenHeight, false);
    GL.glClearColor(0.3f, 0.3f, 0.3f, 0.0f);
    GL.glAlphaFunc(GL_GREATER, 0.6f);
    GL.glDisable(GL_DEPTH_TEST);
    // A missing or unreadable image leaves its name 0: the quads are drawn
    // white and the demo goes on.
    LoadTexture(GfxDir + "player_body.tga", BodyTexture);
    LoadTexture(GfxDir + "player_head.tga", HeadTexture);
    LoadTexture(GfxDir + "ground.tga", GroundTextures[0]);
    LoadTexture(GfxDir + "ground1.tga", GroundTextures[1]);
    GenerateMap();
    PlayerPos = MakeVector(Single(ScreenWidth * 0.5L), Single(ScreenHeight * 0.5L));
    PlayerSize = MakeVector(32, 32);
}

void DrawSprite(const TVector& Pos, const TVector& Size, float Angle) {
    const TVector H = VecScale(Size, 0.5f);
    GL.glPushMatrix();
    GL.glTranslatef(Pos.X, Pos.Y, 0);
    GL.glRotatef(Angle, 0, 0, 1);
    GL.glBegin(GL_QUADS);
    GL.glTexCoord2f(0, 1);
    GL.glVertex2f(-H.X, -H.Y);
    GL.glTexCoord2f(1, 1);
    GL.glVertex2f(H.X, -H.Y);
    GL.glTexCoord2f(1, 0);
    GL.glVertex2f(H.X, H.Y);
    GL.glTexCoord2f(0, 0);
    GL.glVertex2f(-H.X, H.Y);
    GL.glEnd();
    GL.glColor3f(1, 1, 1);
    GL.glPopMatrix();
}

bool RectInView(const TVector& Cam, const TVector& Lo, const TVector& Hi) {
    if (Cam.X > Hi.X) return false;
    if (Lo.X > TExtended(Cam.X) + ScreenWidth) return false;
    if (Cam.Y > Hi.Y) return false;
    if (Lo.Y > TExtended(Cam.Y) + ScreenHeight) return false;
    return true;
}

bool PointInView(const TVector& Cam, const TVector& P) {
    const TExtended HalfW = ScreenWidth * 0.5L, HalfH = ScreenHeight * 0.5L;
    if (!(std::fabs(TExtended(P.X) - Cam.X - HalfW) < HalfW)) return false;
    return std::fabs(TExtended(P.Y) - Cam.Y - HalfH) < HalfH;
}

void ApplyCamera(const TVector& Cam) { GL.glTranslatef(-Cam.X, -Cam.Y, 0); }

void PlaceCamera(TVector& Cam, const TVector& Pos) {
    Cam = VecSub(Pos, MakeVector(Single(ScreenWidth * 0.5L), Single(ScreenHeight * 0.5L)));
    const float MaxX = Single(9.0L * TileSize.X - ScreenWidth);
    const float MaxY = Single(9.0L * TileSize.Y - ScreenHeight);
    // Negated, so that a NaN component lands on 0 instead of staying NaN.
    if (!(Cam.X >= 0)) Cam.X = 0;
    if (!(Cam.Y >= 0)) Cam.Y = 0;
    if (Cam.X > MaxX) Cam.X = MaxX;
    if (Cam.Y > MaxY) Cam.Y = MaxY;
}

void DrawMap() {
    // Signed, so the first tile drawn always binds whatever was bound.
    int32_t Last = -1;
    const TExtended TileW = TileSize.X, TileH = TileSize.Y;
    for (int Row = 0; Row <= 9; ++Row)
        for (int Col = 0; Col <= 9; ++Col) {
            const TExtended X = Col * TileW, Y = Row * TileH;
            const TVector Lo = MakeVector(Single(X - 0.5L * TileW), Single(Y - 0.5L * TileH));
            const TVector Hi = VecAdd(Lo, TileSize);
            if (!RectInView(Camera, Lo, Hi)) continue;
            const uint32_t Cell = Map[Row][Col];
            if (static_cast<int64_t>(Cell) != Last) {
                Last = static_cast<int32_t>(Cell);
                GL.glBindTexture(GL_TEXTURE_2D, GroundTextures[Cell]);
            }
            DrawSprite(MakeVector(Single(X), Single(Y)), TileSize, 0);
        }
}

void DrawScene() {
    GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetProjection(ScreenWidth, ScreenHeight, true);
    GL.glLoadIdentity();
    ApplyCamera(Camera);
    DrawMap();
    // Only the player's sprites have clear texels; the ground is opaque.
    GL.glEnable(GL_ALPHA_TEST);
    GL.glBindTexture(GL_TEXTURE_2D, BodyTexture);
    DrawSprite(PlayerPos, PlayerSize, BodyAngle);
    GL.glBindTexture(GL_TEXTURE_2D, HeadTexture);
    DrawSprite(PlayerPos, PlayerSize, HeadAngle);
    GL.glDisable(GL_ALPHA_TEST);
}

TVector MoveVector(float Angle, float Speed) {
    const TExtended A = Angle * DegToRad;
    const TExtended Time = FrameTime;
    const TExtended X = std::sin(A) * Speed * Time * SpeedScale;
    const TExtended Y = -std::cos(A) * Speed * Time * SpeedScale;
    return MakeVector(Single(X), Single(Y));
}

void DoFrame() {
    DrawScene();

    const TExtended Time = FrameTime;
    if (Keys[KeyW]) PlayerPos = VecAdd(PlayerPos, MoveVector(BodyAngle, WalkSpeed));
    // Backwards is the heading turned round, not a negated speed.
    if (Keys[KeyS]) PlayerPos = VecAdd(PlayerPos, MoveVector(Single(BodyAngle - 180.0L), WalkSpeed));
    if (Keys[KeyA]) HeadAngle = Single(HeadAngle - Time * HeadTurnRate);
    if (Keys[KeyD]) HeadAngle = Single(Time * HeadTurnRate + HeadAngle);
    // Overshooting by less than a step is taken back at once, so the body
    // comes to rest on or just below the head instead of swinging round it.
    if (!(BodyAngle >= HeadAngle)) BodyAngle = Single(BodyAngle + Time * BodyTurnRate);
    if (BodyAngle > HeadAngle) BodyAngle = Single(BodyAngle - Time * BodyTurnRate);

    PlaceCamera(Camera, PlayerPos);

    TVec2I M;
    GetMousePos(M);
    // Formatted on the stack: the frame path allocates nothing.
    char Line[64];
    const int Len = std::snprintf(Line, sizeof Line, "Mouse position X: %3d Y: %3d\r", static_cast<int>(M.X),
                                  static_cast<int>(M.Y));
    WriteStdout(Line, static_cast<size_t>(Len));

    M.X = 100;
    M.Y = 100;
    if (Keys[KeyLShift]) SetMousePos(M);
    if (Keys[KeyEscape]) Quit = true;
}
