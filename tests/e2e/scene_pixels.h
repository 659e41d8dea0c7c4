// SPDX-License-Identifier: Zlib
// What the demo's window should show, predicted from its images and its
// ground, and the pose of the player read back from real pixels; also the
// parser of its mouse lines. Shared by the end-to-end tests of both builds.
//
// The ground is drawn one texel per pixel, sampled at texel centres, and
// the 64-texel sprites at 32 pixels sample between texels, so a small
// software sampler reproduces the picture closely. Angles and positions
// are read back by fitting that prediction to the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xharness.h"

// Texels as RGBA, rows in file order (the first row is the bottom one).
struct TImage {
    int W = 0, H = 0;
    std::vector<uint8_t> Texels;
};

// The images as the program reads them (24- and 32-bit once decoded).
bool ReadImage(const std::string& Path, TImage& Img);

struct TColor {
    double R, G, B, A;
};

// GL_LINEAR with GL_REPEAT at texture coordinates (S, T).
TColor Sample(const TImage& Img, double S, double T);

struct TArt {
    TImage Body, Head, Ground[2];
    bool Ok = false;
};

// Reads the four images from GfxDir (ending with a separator) and makes
// the ground every run shows; false if an image cannot be read.
bool LoadArt(const std::string& GfxDir);
const TArt& Art();

// The player's centre and its two angles (degrees, clockwise).
struct TPose {
    double X, Y, Body, Head;
};

// What the window shows at pixel (X, Y) with the camera at (0, 0): the
// ground alone, and with the player in pose P over it.
TColor Ground(int X, int Y);
// The ground at a point of the world, wherever the camera is.
TColor GroundAt(double WX, double WY);
TColor Predict(int X, int Y, const TPose& P);

// The texel colour of a 32-pixel sprite turned by Angle at (PX, PY) from
// its centre, or false where the alpha test drops it.
bool SpriteAt(const TImage& Img, double PX, double PY, double Angle, TColor& Out);

// The largest difference of the three channels.
double Diff(const TColor& C, TRGB S);

// How badly the prediction for a pose fits the screen around it (capped per
// pixel, so a few edge pixels cannot dominate); HeadOnly looks only at the
// pixels the head covers.
double Misfit(const TPixels& Screen, const TPose& P, bool HeadOnly = false);

// Head first, from the pixels the head covers, then the body under it;
// P's position is kept.
void FitAngles(const TPixels& Screen, TPose& P);

// An angle as the nearest equivalent in [Lo, Lo + 360).
double Around(double A, double Lo);

struct TLine {
    int X, Y;
};

// The mouse lines from the first "Mouse position" on; false if anything
// written there is not such a line (the last, unfinished one aside).
bool MouseLines(const std::string& Out, std::vector<TLine>& Lines);
// One line's text, without its carriage return: "Mouse position X: " X
// " Y: " Y, each number right-aligned in a field of at least 3.
bool ParseMouseLine(const std::string& Text, TLine& Line);
