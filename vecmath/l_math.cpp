#include "l_math.h"

#include <cmath>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

const long double VecEpsilon = 0.01L;

typedef long double Ext;

void SetExtendedPrecision() {
#if defined(__i386__) || defined(__x86_64__)
    // 0x37F: all six exceptions masked, 64-bit significand, round to nearest.
    unsigned short ControlWord = 0x037F;
    __asm__ __volatile__("fldcw %0" : : "m"(ControlWord));
    _mm_setcsr(_mm_getcsr() | 0x1F80);
#endif
}

float MaxF(float A, float B) { return A > B ? A : B; }

float MinF(float A, float B) { return A < B ? A : B; }

long double ArcTan2(float Y, float X) { return std::atan2(static_cast<Ext>(Y), static_cast<Ext>(X)); }

float ArcCos(float X) {
    float S = static_cast<float>(std::sqrt(1.0L - static_cast<Ext>(X) * X));
    return static_cast<float>(ArcTan2(S, X));
}

TVector MakeVector(float X, float Y) {
    TVector V;
    V.X = X;
    V.Y = Y;
    return V;
}

TVector VecAdd(const TVector& A, const TVector& B) {
    return MakeVector(static_cast<float>(static_cast<Ext>(A.X) + B.X), static_cast<float>(static_cast<Ext>(A.Y) + B.Y));
}

TVector VecSub(const TVector& A, const TVector& B) {
    return MakeVector(static_cast<float>(static_cast<Ext>(A.X) - B.X), static_cast<float>(static_cast<Ext>(A.Y) - B.Y));
}

TVector VecScale(const TVector& V, float S) {
    return MakeVector(static_cast<float>(static_cast<Ext>(V.X) * S), static_cast<float>(static_cast<Ext>(V.Y) * S));
}

TVector VecDiv(const TVector& V, float S) {
    if (S == 0) return V;
    return MakeVector(static_cast<float>(static_cast<Ext>(V.X) / S), static_cast<float>(static_cast<Ext>(V.Y) / S));
}

TVector VecMul(const TVector& A, const TVector& B) {
    return MakeVector(static_cast<float>(static_cast<Ext>(A.X) * B.X), static_cast<float>(static_cast<Ext>(A.Y) * B.Y));
}

static Ext DistSqr(const TVector& A, const TVector& B) {
    Ext DX = static_cast<Ext>(B.X) - A.X;
    Ext DY = static_cast<Ext>(B.Y) - A.Y;
    return DX * DX + DY * DY;
}

float VecDist(const TVector& A, const TVector& B) { return static_cast<float>(std::sqrt(DistSqr(A, B))); }

float VecDistSqr(const TVector& A, const TVector& B) { return static_cast<float>(DistSqr(A, B)); }

bool VecLess(const TVector& A, const TVector& B) { return A.X < B.X && A.Y < B.Y; }

static Ext LengthSqr(const TVector& V) { return static_cast<Ext>(V.X) * V.X + static_cast<Ext>(V.Y) * V.Y; }

float VecLength(const TVector& V) { return static_cast<float>(std::sqrt(LengthSqr(V))); }

TVector VecNormalize(const TVector& V) { return VecScale(V, static_cast<float>(1.0L / VecLength(V))); }

TVector VecUnit(const TVector& V) {
    Ext K = 1.0L / std::sqrt(LengthSqr(V));
    return MakeVector(static_cast<float>(V.X * K), static_cast<float>(V.Y * K));
}

float VecDot(const TVector& A, const TVector& B) {
    return static_cast<float>(static_cast<Ext>(A.X) * B.X + static_cast<Ext>(A.Y) * B.Y);
}

float VecAngle(const TVector& A, const TVector& B) { return ArcCos(VecDot(VecUnit(A), VecUnit(B))); }

bool VecNearlyEqual(const TVector& A, const TVector& B) {
    return std::fabs(static_cast<Ext>(B.X) - A.X) < VecEpsilon && std::fabs(static_cast<Ext>(B.Y) - A.Y) < VecEpsilon;
}

TVector VecStepTowards(const TVector& A, const TVector& B, float X) {
    return MakeVector(static_cast<float>(A.X + (static_cast<Ext>(B.X) - A.X) / X),
                      static_cast<float>(A.Y + (static_cast<Ext>(B.Y) - A.Y) / X));
}
