// SPDX-License-Identifier: Zlib
#include "scene_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Textures.h"
#include "scene.h"

namespace {

const double Pi = 3.14159265358979323846;

// Filled by LoadArt and read through Art(). Sample divides by an image's width and height, so
// nothing may be predicted before LoadArt has returned true.
TArt TheArt;

}  // namespace

bool ReadImage(const std::string& Path, TImage& Img) {
    // The loader's own decoder, tested on its own: pixels red first, rows
    // in file order, as the program hands them to GL.
    std::FILE* F = std::fopen(Path.c_str(), "rb");
    if (!F) return false;
    TTgaImage Tga;
    const bool Ok = ReadTga(F, Tga) && (Tga.Depth == 24 || Tga.Depth == 32);
    std::fclose(F);
    if (Ok) {
        const size_t N = static_cast<size_t>(Tga.Width) * Tga.Height, Bytes = Tga.Depth / 8u;
        Img.W = Tga.Width;
        Img.H = Tga.Height;
        // Filling with 255 first leaves a 24-bit image opaque, as the copy below writes only three
        // of each texel's four bytes.
        Img.Texels.assign(N * 4, 255);
        for (size_t I = 0; I < N; ++I) std::copy(Tga.Data + I * Bytes, Tga.Data + I * Bytes + Bytes, &Img.Texels[I * 4]);
    }
    // Reached on failed reads too; the texels were copied above, so Img does not depend on Tga.
    FreeTga(Tga);
    return Ok;
}

TColor Sample(const TImage& Img, double S, double T) {
    // Texel centres lie at half steps, hence the 0.5: in an image 128 wide, S = 0.5 / 128 gives X
    // = 0, texel 0 alone.
    const double X = S * Img.W - 0.5, Y = T * Img.H - 0.5;
    const int X0 = static_cast<int>(std::floor(X)), Y0 = static_cast<int>(std::floor(Y));
    const double FX = X - X0, FY = Y - Y0;
    TColor Out = {0, 0, 0, 0};
    for (int J = 0; J < 2; ++J)
        for (int I = 0; I < 2; ++I) {
            // The remainder of a negative number is negative in C++, so the width is added and
            // taken off again: -1 in a width of 64 becomes 63.
            const int TX = ((X0 + I) % Img.W + Img.W) % Img.W, TY = ((Y0 + J) % Img.H + Img.H) % Img.H;
            const double Wt = (I ? FX : 1 - FX) * (J ? FY : 1 - FY);
            const uint8_t* P = &Img.Texels[(static_cast<size_t>(TY) * Img.W + TX) * 4];
            Out.R += Wt * P[0];
            Out.G += Wt * P[1];
            Out.B += Wt * P[2];
            Out.A += Wt * P[3];
        }
    return Out;
}

bool LoadArt(const std::string& GfxDir) {
    TheArt = TArt();
    TheArt.Ok = ReadImage(GfxDir + "player_body.tga", TheArt.Body) &&
                ReadImage(GfxDir + "player_head.tga", TheArt.Head) &&
                ReadImage(GfxDir + "ground.tga", TheArt.Ground[0]) &&
                ReadImage(GfxDir + "ground1.tga", TheArt.Ground[1]);
    // The generator starts from the same state in every run and build.
    GenerateMap();
    return TheArt.Ok;
}

const TArt& Art() { return TheArt; }

TColor GroundAt(double WX, double WY) {
    // Tiles are centred on multiples of 128, so tile 0 spans -64 to 64. floor keeps -70 in column
    // -1, where a plain cast would give 0.
    const int Col = static_cast<int>(std::floor((WX + 64) / 128)), Row = static_cast<int>(std::floor((WY + 64) / 128));
    if (Col < 0 || Col > 9 || Row < 0 || Row > 9) return {76.5, 76.5, 76.5, 0};
    // World Y grows downwards but image rows run from the bottom up, so T is flipped.
    const double S = (WX + 64 - 128.0 * Col) / 128, T = 1 - (WY + 64 - 128.0 * Row) / 128;
    return Sample(Art().Ground[Map[Row][Col]], S, T);
}

TColor Ground(int X, int Y) { return GroundAt(X + 0.5, Y + 0.5); }

bool SpriteAt(const TImage& Img, double PX, double PY, double Angle, TColor& Out) {
    const double A = Angle * Pi / 180, C = std::cos(A), S = std::sin(A);
    // Turns the screen offset back into the unturned sprite. At 90 degrees the pixel (10, 0)
    // becomes (0, -10), so the sprite's top points right.
    const double LX = C * PX + S * PY, LY = -S * PX + C * PY;
    if (std::fabs(LX) >= 16 || std::fabs(LY) >= 16) return false;
    Out = Sample(Img, (LX + 16) / 32, (16 - LY) / 32);
    return Out.A / 255 > 0.6;
}

TColor Predict(int X, int Y, const TPose& P) {
    TColor C;
    const double PX = X + 0.5 - P.X, PY = Y + 0.5 - P.Y;
    // The head covers the body, so it is asked first.
    if (SpriteAt(Art().Head, PX, PY, P.Head, C)) return C;
    if (SpriteAt(Art().Body, PX, PY, P.Body, C)) return C;
    return Ground(X, Y);
}

double Diff(const TColor& C, TRGB S) {
    return std::max({std::fabs(C.R - S.R), std::fabs(C.G - S.G), std::fabs(C.B - S.B)});
}

double Misfit(const TPixels& Screen, const TPose& P, bool HeadOnly) {
    double Sum = 0;
    int Count = 0;
    // A 32-pixel square reaches about 22.6 from its centre when turned, so 24 holds it at any
    // angle.
    for (int Y = static_cast<int>(P.Y) - 24; Y <= static_cast<int>(P.Y) + 24; ++Y)
        for (int X = static_cast<int>(P.X) - 24; X <= static_cast<int>(P.X) + 24; ++X) {
            TColor C;
            if (HeadOnly) {
                if (!SpriteAt(Art().Head, X + 0.5 - P.X, Y + 0.5 - P.Y, P.Head, C)) continue;
            } else {
                C = Predict(X, Y, P);
            }
            Sum += std::min(Diff(C, Screen.At(X, Y)), 60.0);
            ++Count;
        }
    // With no pixel counted the score is far above the cap of 60, so such a pose loses to any real
    // one.
    return Count ? Sum / Count : 1e9;
}

void FitAngles(const TPixels& Screen, TPose& P) {
    double Best = 1e18;
    for (double A = 0; A < 360; A += 1) {
        TPose Q = P;
        Q.Head = A;
        double M = Misfit(Screen, Q, true);
        if (M < Best) Best = M, P.Head = A;
    }
    const double Coarse = P.Head;
    // Best carries over, so a finer step must beat the whole degree. The result can fall just
    // outside 0 to 360, such as -0.125; Around brings it into a chosen range.
    for (double A = Coarse - 1; A <= Coarse + 1; A += 0.125) {
        TPose Q = P;
        Q.Head = A;
        double M = Misfit(Screen, Q, true);
        if (M < Best) Best = M, P.Head = A;
    }
    // Body scores average the whole square, not just the head's pixels, so they cannot be compared
    // with the head's best. Predict uses the head angle found above.
    Best = 1e18;
    for (double A = 0; A < 360; A += 1) {
        TPose Q = P;
        Q.Body = A;
        double M = Misfit(Screen, Q);
        if (M < Best) Best = M, P.Body = A;
    }
    const double CoarseBody = P.Body;
    for (double A = CoarseBody - 1; A <= CoarseBody + 1; A += 0.125) {
        TPose Q = P;
        Q.Body = A;
        double M = Misfit(Screen, Q);
        if (M < Best) Best = M, P.Body = A;
    }
}

double Around(double A, double Lo) {
    while (A < Lo) A += 360;
    while (A >= Lo + 360) A -= 360;
    return A;
}

bool ParseMouseLine(const std::string& Text, TLine& Line) {
    if (Text.size() > 64) return false;
    int X, Y, N = 0;
    // %n is not counted in sscanf's result; comparing N with the size rejects trailing text.
    if (std::sscanf(Text.c_str(), "Mouse position X: %d Y: %d%n", &X, &Y, &N) != 2 ||
        static_cast<size_t>(N) != Text.size())
        return false;
    // Printing the numbers again shows the exact form: right-aligned in at
    // least three, no plus sign, no leading zeros, no other spaces.
    char Again[80];
    std::snprintf(Again, sizeof Again, "Mouse position X: %3d Y: %3d", X, Y);
    // "X: 7" with a single space scans well but prints back padded, so it is refused.
    if (Text != Again) return false;
    Line = {X, Y};
    return true;
}

bool MouseLines(const std::string& Out, std::vector<TLine>& Lines) {
    Lines.clear();
    size_t Start = Out.find("Mouse position X: ");
    if (Start == std::string::npos) return true;
    for (;;) {
        size_t End = Out.find('\r', Start);
        if (End == std::string::npos) return true;
        TLine L;
        if (!ParseMouseLine(Out.substr(Start, End - Start), L)) return false;
        Lines.push_back(L);
        // The next line must start right after the carriage return; a newline there makes the next
        // parse fail.
        Start = End + 1;
    }
}
