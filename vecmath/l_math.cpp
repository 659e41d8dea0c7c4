// SPDX-License-Identifier: Zlib
#include "l_math.h"

#include <cmath>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

// The L suffix matters: a plain 0.01 would first be rounded to double.
const TExtended VecEpsilon = 0.01L;

void SetExtendedPrecision() {
#if defined(__i386__) || defined(__x86_64__)
    // 0x37F: all six exceptions masked, 64-bit significand, round to nearest.
    unsigned short ControlWord = 0x037F;
    __asm__ __volatile__("fldcw %0" : : "m"(ControlWord));
    // SSE arithmetic has its own control register. The OR sets its six exception mask bits and
    // leaves the rounding mode as it was.
    _mm_setcsr(_mm_getcsr() | 0x1F80);
#endif
}

// Any comparison with NaN is false, so B comes back if either argument is NaN; MinF does the same.
float MaxF(float A, float B) { return A > B ? A : B; }

float MinF(float A, float B) { return A < B ? A : B; }

TExtended ArcTan2(float Y, float X) { return std::atan2(TExtended(Y), TExtended(X)); }

// Takes the angle from sine and cosine: X = 0.5 gives S of about 0.866 and a result of about
// 1.0472. X must lie in -1..1, or the root is NaN.
float ArcCos(float X) {
    float S = Single(std::sqrt(1.0L - TExtended(X) * X));
    return Single(ArcTan2(S, X));
}

TVector MakeVector(float X, float Y) {
    TVector V;
    V.X = X;
    V.Y = Y;
    return V;
}

TVector VecAdd(const TVector& A, const TVector& B) {
    return MakeVector(Single(TExtended(A.X) + B.X), Single(TExtended(A.Y) + B.Y));
}

TVector VecSub(const TVector& A, const TVector& B) {
    return MakeVector(Single(TExtended(A.X) - B.X), Single(TExtended(A.Y) - B.Y));
}

TVector VecScale(const TVector& V, float S) {
    return MakeVector(Single(TExtended(V.X) * S), Single(TExtended(V.Y) * S));
}

// A zero divisor gives V back unchanged.
TVector VecDiv(const TVector& V, float S) {
    if (S == 0) return V;
    return MakeVector(Single(TExtended(V.X) / S), Single(TExtended(V.Y) / S));
}

TVector VecMul(const TVector& A, const TVector& B) {
    return MakeVector(Single(TExtended(A.X) * B.X), Single(TExtended(A.Y) * B.Y));
}

// Stays unrounded so that VecDist rounds only after the root; differences near 1e30 have squares
// no 32-bit float could hold.
static TExtended DistSqr(const TVector& A, const TVector& B) {
    TExtended DX = TExtended(B.X) - A.X;
    TExtended DY = TExtended(B.Y) - A.Y;
    return DX * DX + DY * DY;
}

float VecDist(const TVector& A, const TVector& B) { return Single(std::sqrt(DistSqr(A, B))); }

float VecDistSqr(const TVector& A, const TVector& B) { return Single(DistSqr(A, B)); }

// Not a sort order: of (1, 5) and (2, 3) neither is less.
bool VecLess(const TVector& A, const TVector& B) { return A.X < B.X && A.Y < B.Y; }

static TExtended LengthSqr(const TVector& V) { return TExtended(V.X) * V.X + TExtended(V.Y) * V.Y; }

float VecLength(const TVector& V) { return Single(std::sqrt(LengthSqr(V))); }

// Rounds the length and its reciprocal before scaling, so the last bits can differ from VecUnit,
// which rounds only the components. A zero vector gives NaN in both.
TVector VecNormalize(const TVector& V) { return VecScale(V, Single(1.0L / VecLength(V))); }

TVector VecUnit(const TVector& V) {
    TExtended K = 1.0L / std::sqrt(LengthSqr(V));
    return MakeVector(Single(V.X * K), Single(V.Y * K));
}

float VecDot(const TVector& A, const TVector& B) {
    return Single(TExtended(A.X) * B.X + TExtended(A.Y) * B.Y);
}

float VecAngle(const TVector& A, const TVector& B) { return ArcCos(VecDot(VecUnit(A), VecUnit(B))); }

// Tests each axis separately: offsets of 0.009 on both pass, though the distance is about 0.0127.
bool VecNearlyEqual(const TVector& A, const TVector& B) {
    return std::fabs(TExtended(B.X) - A.X) < VecEpsilon && std::fabs(TExtended(B.Y) - A.Y) < VecEpsilon;
}

// X divides the remaining way: from 2 towards 10 with X = 4 gives 4. It must not be zero.
TVector VecStepTowards(const TVector& A, const TVector& B, float X) {
    return MakeVector(Single(A.X + (TExtended(B.X) - A.X) / X), Single(A.Y + (TExtended(B.Y) - A.Y) / X));
}
