// SPDX-License-Identifier: Zlib
// The demo scene: a 10 x 10 tile ground, a player in two layers (body and
// head) and a camera that follows the player and stays over the ground.
//
// World coordinates are pixels, X right and Y down; Camera is the world
// point at the window's top-left corner. Angles are degrees, 0 pointing up
// the screen, growing clockwise.
#pragma once

#include <cstdint>
#include <string>

#include "l_math.h"
#include "opengl15.h"

extern std::string GfxDir;  // AppDir + "gfx" + separator
extern GLuint BodyTexture;
extern GLuint HeadTexture;
extern GLuint GroundTextures[2];  // indexed by a map cell's value

// Only rows and columns 0 to 9 are generated and drawn; row 10 and column
// 10 stay 0.
extern uint32_t Map[11][11];
extern const TVector TileSize;

extern TVector PlayerPos;  // centre of body and head
extern TVector PlayerSize;
extern float BodyAngle;
extern float HeadAngle;
extern TVector Camera;

// The OnInit callback: GL state, the four images, the ground, the player.
void InitScene();
void GenerateMap();

// The ground generator: starts from the same state on every GenerateMap,
// so every run shows the same ground. RandomBelow(N) is spread evenly over
// 0 to N - 1 (N > 0).
extern uint64_t RandomState;
void ResetRandom();
uint32_t RandomBelow(uint32_t N);

// A textured square centred on Pos, turned clockwise by Angle degrees, with
// whatever texture is bound.
void DrawSprite(const TVector& Pos, const TVector& Size, float Angle);
// Whether the rectangle Lo..Hi meets the window-sized view at Cam; touching
// its edge counts.
bool RectInView(const TVector& Cam, const TVector& Lo, const TVector& Hi);
// Whether P lies strictly inside the view at Cam.
bool PointInView(const TVector& Cam, const TVector& P);
void ApplyCamera(const TVector& Cam);
// Centres Cam on Pos, kept between world 0 and the centre of the last tile.
void PlaceCamera(TVector& Cam, const TVector& Pos);
// The tiles in view, one texture bind per run of equal cells.
void DrawMap();
void DrawScene();

// This frame's displacement along Angle at Speed (pixels per 100 ms),
// for FrameTime milliseconds.
TVector MoveVector(float Angle, float Speed);
// The OnFrame callback.
void DoFrame();
