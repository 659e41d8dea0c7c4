// SPDX-License-Identifier: Zlib
// l_math: the 2D vector of 32-bit floats and its operations.
//
// Formulas are evaluated in extended precision (long double, the x87 80-bit
// format) and rounded to 32-bit floats only where a value is stored or
// handed on; the results are bit-exact under that rule.
#pragma once

// The extended-precision type in which formulas are evaluated, and the one
// rounding of a result to the 32-bit float it is stored as.
typedef long double TExtended;
inline float Single(TExtended X) { return static_cast<float>(X); }

struct TVector {
    float X;
    float Y;
};
typedef TVector* PVector;

// 0.01 in extended precision: larger than the 32-bit float nearest 0.01.
extern const TExtended VecEpsilon;

// Puts the x87 unit into 64-bit-significand precision, round to nearest,
// every exception masked. Runtimes differ here (the Windows one starts with
// 53 bits), so the program calls it first thing.
void SetExtendedPrecision();

float MaxF(float A, float B);
float MinF(float A, float B);
TExtended ArcTan2(float Y, float X);
float ArcCos(float X);
TVector MakeVector(float X, float Y);
TVector VecAdd(const TVector& A, const TVector& B);
TVector VecSub(const TVector& A, const TVector& B);
TVector VecScale(const TVector& V, float S);
TVector VecDiv(const TVector& V, float S);
TVector VecMul(const TVector& A, const TVector& B);
float VecDist(const TVector& A, const TVector& B);
float VecDistSqr(const TVector& A, const TVector& B);
bool VecLess(const TVector& A, const TVector& B);
float VecLength(const TVector& V);
TVector VecNormalize(const TVector& V);
TVector VecUnit(const TVector& V);
float VecDot(const TVector& A, const TVector& B);
float VecAngle(const TVector& A, const TVector& B);
bool VecNearlyEqual(const TVector& A, const TVector& B);
TVector VecStepTowards(const TVector& A, const TVector& B, float X);
