// SPDX-License-Identifier: Zlib
#include "l_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Every test runs with the x87 unit as the program sets it up; a runtime may
// hand it over at 53 bits, as Windows does.
struct ExtendedPrecisionEnvironment : testing::Environment {
    void SetUp() override { SetExtendedPrecision(); }
};
testing::Environment* const PrecisionEnv = testing::AddGlobalTestEnvironment(new ExtendedPrecisionEnvironment);

uint32_t Bits(float F) {
    uint32_t B;
    std::memcpy(&B, &F, sizeof B);
    return B;
}

float FromBits(uint32_t B) {
    float F;
    std::memcpy(&F, &B, sizeof F);
    return F;
}

std::string Describe(float F) {
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "%a (0x%08X)", static_cast<double>(F), static_cast<unsigned>(Bits(F)));
    return Buf;
}

void ExpectSameBits(const char* Name, float Got, float Want) {
    EXPECT_EQ(Bits(Got), Bits(Want)) << Name << ": got " << Describe(Got) << ", want " << Describe(Want);
}

const long double PiL = 3.141592653589793238462643383279502884L;
const float NaN1 = FromBits(0x7FC00123);
const float NaN2 = FromBits(0x7FC00456);

TEST(ExtendedPrecision, SignificandHas64Bits) {
    volatile long double One = 1.0L;
    volatile long double Tiny = 0x1p-63L;
    volatile long double Sum = One + Tiny;
    EXPECT_NE(Sum, One) << "x87 unit is not at 64-bit precision";
}

// Each case lands within a hair of the midpoint between two floats: rounded
// to 53 bits first it falls onto the midpoint and ties to even, while the
// 64-bit intermediate keeps it on the right side.
TEST(ExtendedPrecision, DecidesTheRoundedResult) {
    // Exact dot product 1 + 2^-23 + 2^-24 - 2^-60: just below the midpoint.
    const TVector DotA = MakeVector(0x1.000002p0f, 0x1.00004p-12f);
    const TVector DotB = MakeVector(1.0f, 0x1.ffff8p-13f);
    ExpectSameBits("VecDot", VecDot(DotA, DotB), FromBits(0x3F800001));
    volatile double DA = DotA.Y, DB = DotB.Y;
    EXPECT_EQ(Bits(static_cast<float>(static_cast<double>(DotA.X) * DotB.X + DA * DB)), 0x3F800002u)
        << "case no longer tells double from extended evaluation";

    // A + (B - A) / X with the quotient 2^-24 + 2^-60: just above the
    // midpoint between A and the next float.
    const TVector StepA = MakeVector(0x1.fff8p0f, 0.0f);
    const TVector StepB = MakeVector(0x1.000004p23f, 0.0f);
    const float StepX = 0x1p47f;
    ExpectSameBits("VecStepTowards", VecStepTowards(StepA, StepB, StepX).X, FromBits(0x3FFFFC01));
    volatile double SA = StepA.X, SB = StepB.X;
    EXPECT_EQ(Bits(static_cast<float>(SA + (SB - SA) / StepX)), 0x3FFFFC00u)
        << "case no longer tells double from extended evaluation";

    // The angle is handed back unrounded, to the full 64 bits.
    EXPECT_EQ(ArcTan2(0.0f, -1.0f), PiL);
    EXPECT_EQ(ArcTan2(1.0f, 1.0f), PiL / 4);
    EXPECT_NE(ArcTan2(0.0f, -1.0f), static_cast<long double>(static_cast<double>(PiL)));
}

// Distances and lengths keep every step extended: the coordinate
// differences (inexact as floats when the coordinates' sizes differ), their
// squares and the sum, rounded once at the end. Each case parts the right
// result from one with a step rounded to a float, or formed in double.
TEST(ExtendedPrecision, DistancesAndLengthsRoundOnce) {
    const struct {
        const char* Name;
        float Got;
        uint32_t Want;
    } Cases[] = {
        // Differences rounded to floats give 0x4BB504F3 and 0x58000000.
        {"VecDist((-0.5, -0.5), (2^24, 2^24))", VecDist(MakeVector(-0.5f, -0.5f), MakeVector(0x1p24f, 0x1p24f)),
         0x4BB504F4},
        {"VecDistSqr((-0.5, -0.5), (2^24, 2^24))", VecDistSqr(MakeVector(-0.5f, -0.5f), MakeVector(0x1p24f, 0x1p24f)),
         0x58000001},
        {"VecDist((2^24, 2^24), (-0.5, -0.5))", VecDist(MakeVector(0x1p24f, 0x1p24f), MakeVector(-0.5f, -0.5f)),
         0x4BB504F4},
        {"VecDistSqr(a, b)", VecDistSqr(MakeVector(-0.5f, -0.75f), MakeVector(0x1.78c29cp+23f, 0x1.c9c38p+24f)),
         0x586F4AAA},
        {"VecDist(a, b)", VecDist(MakeVector(-0.5f, -0.75f), MakeVector(0x1.78c29cp+23f, 0x1.c9c38p+24f)),
         0x4BF78140},
        // Formed in double, these give 0x4B95EE7A and 0x56949444.
        {"VecDist(c, d)", VecDist(MakeVector(0x1.8cd31p+23f, 0x1.124e38p-6f), MakeVector(-0x1.95cdb4p+22f, -0x1.16a406p-2f)),
         0x4B95EE7B},
        {"VecDistSqr(e, f)",
         VecDistSqr(MakeVector(0x1.a95e8ep-5f, 0x1.78e3bep+22f), MakeVector(-0x1.3f3348p-8f, -0x1.5d7884p+21f)),
         0x56949445},
        // The root of the sum of squares rounded to a float first gives 0x44574196.
        {"VecDist(i, j)", VecDist(MakeVector(0x1.8fap+8f, 0x1.89ep+8f), MakeVector(-0x1.ccp+7f, -0x1.82ep+7f)),
         0x44574195},
        // Squares rounded to floats give 0x451168FF and 0x42C25F69.
        {"VecLength(g)", VecLength(MakeVector(0x1.1b69p+11f, 0x1.04ecc2p+9f)), 0x451168FE},
        {"VecLength(h)", VecLength(MakeVector(0x1.84a81cp+0f, -0x1.84b2acp+6f)), 0x42C25F68},
    };
    for (const auto& C : Cases) ExpectSameBits(C.Name, C.Got, FromBits(C.Want));
}

TEST(LMath, FloatResultsBitExact) {
    struct Case {
        const char* Name;
        float Got;
        float Want;
    };
    const Case Cases[] = {
        {"MaxF(2, 3)", MaxF(2.0f, 3.0f), 3.0f},
        {"MaxF(3, 2)", MaxF(3.0f, 2.0f), 3.0f},
        {"MinF(2, 3)", MinF(2.0f, 3.0f), 2.0f},
        {"MinF(3, 2)", MinF(3.0f, 2.0f), 2.0f},
        // A tie returns the second argument, which shows with signed zeros.
        {"MaxF(+0, -0)", MaxF(0.0f, -0.0f), -0.0f},
        {"MaxF(-0, +0)", MaxF(-0.0f, 0.0f), 0.0f},
        {"MinF(+0, -0)", MinF(0.0f, -0.0f), -0.0f},
        {"MinF(-0, +0)", MinF(-0.0f, 0.0f), 0.0f},
        // An unordered pair fails the test and gives the second argument.
        {"MaxF(NaN1, NaN2)", MaxF(NaN1, NaN2), NaN2},
        {"MaxF(NaN1, 1)", MaxF(NaN1, 1.0f), 1.0f},
        {"MinF(1, NaN2)", MinF(1.0f, NaN2), NaN2},
        {"ArcCos(0)", ArcCos(0.0f), FromBits(0x3FC90FDB)},
        {"ArcCos(1)", ArcCos(1.0f), 0.0f},
        {"ArcCos(-1)", ArcCos(-1.0f), FromBits(0x40490FDB)},
        // The square root is rounded to a float before the angle is taken;
        // keeping it extended would give 0x3F39051D and 0x401ACE93.
        {"ArcCos(0.75)", ArcCos(0.75f), FromBits(0x3F39051C)},
        {"ArcCos(-0.75)", ArcCos(-0.75f), FromBits(0x401ACE94)},
        {"VecLength((3, 4))", VecLength(MakeVector(3, 4)), 5.0f},
        {"VecDist((0, 0), (3, 4))", VecDist(MakeVector(0, 0), MakeVector(3, 4)), 5.0f},
        {"VecDist((4, 5), (1, 1))", VecDist(MakeVector(4, 5), MakeVector(1, 1)), 5.0f},
        {"VecDistSqr((0, 0), (3, 4))", VecDistSqr(MakeVector(0, 0), MakeVector(3, 4)), 25.0f},
        {"VecDistSqr((1, -1), (-2, 3))", VecDistSqr(MakeVector(1, -1), MakeVector(-2, 3)), 25.0f},
        {"VecDot((1, 2), (3, -4))", VecDot(MakeVector(1, 2), MakeVector(3, -4)), -5.0f},
        // The angle carries no direction.
        {"VecAngle((1, 0), (0, 1))", VecAngle(MakeVector(1, 0), MakeVector(0, 1)), FromBits(0x3FC90FDB)},
        {"VecAngle((1, 0), (0, -1))", VecAngle(MakeVector(1, 0), MakeVector(0, -1)), FromBits(0x3FC90FDB)},
        {"VecAngle((1, 0), (-1, 0))", VecAngle(MakeVector(1, 0), MakeVector(-1, 0)), FromBits(0x40490FDB)},
        // Why VecAngle((8, 9), (8, 9)) is out of the arccosine's domain.
        {"VecDot(VecUnit((8, 9)), VecUnit((8, 9)))", VecDot(VecUnit(MakeVector(8, 9)), VecUnit(MakeVector(8, 9))),
         FromBits(0x3F800001)},
    };
    for (const Case& C : Cases) ExpectSameBits(C.Name, C.Got, C.Want);
}

TEST(LMath, VectorResultsBitExact) {
    struct Case {
        const char* Name;
        TVector Got;
        TVector Want;
    };
    const TVector NaNs = MakeVector(NaN1, NaN2);
    const Case Cases[] = {
        {"MakeVector(3, 4)", MakeVector(3, 4), {3, 4}},
        {"VecAdd((1, -2), (0.5, 4))", VecAdd(MakeVector(1, -2), MakeVector(0.5f, 4)), {1.5f, 2}},
        {"VecSub((5, 5), (2, 1))", VecSub(MakeVector(5, 5), MakeVector(2, 1)), {3, 4}},
        {"VecScale((1, -2), 0.5)", VecScale(MakeVector(1, -2), 0.5f), {0.5f, -1}},
        {"VecMul((2, -3), (4, 5))", VecMul(MakeVector(2, -3), MakeVector(4, 5)), {8, -15}},
        {"VecDiv((1, -2), 4)", VecDiv(MakeVector(1, -2), 4), {0.25f, -0.5f}},
        // A zero divisor, of either sign, leaves the vector as it is.
        {"VecDiv((1, -2), +0)", VecDiv(MakeVector(1, -2), 0.0f), {1, -2}},
        {"VecDiv((1, -2), -0)", VecDiv(MakeVector(1, -2), -0.0f), {1, -2}},
        {"VecDiv((-0, +0), 0)", VecDiv(MakeVector(-0.0f, 0.0f), 0.0f), {-0.0f, 0.0f}},
        {"VecDiv((NaN1, NaN2), 0)", VecDiv(NaNs, 0.0f), NaNs},
        {"VecStepTowards((0, 0), (4, 6), 1)", VecStepTowards(MakeVector(0, 0), MakeVector(4, 6), 1), {4, 6}},
        {"VecStepTowards((0, 0), (4, 6), 2)", VecStepTowards(MakeVector(0, 0), MakeVector(4, 6), 2), {2, 3}},
        {"VecStepTowards((4, 6), (0, 0), 4)", VecStepTowards(MakeVector(4, 6), MakeVector(0, 0), 4), {3, 4.5f}},
        {"VecStepTowards((1, 2), (-3, 5), 0)", VecStepTowards(MakeVector(1, 2), MakeVector(-3, 5), 0),
         {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}},
        // VecNormalize rounds the length and its reciprocal to floats, VecUnit
        // keeps both extended: (1, 4) parts them through the length, (1, 3)
        // through the reciprocal.
        {"VecNormalize((1, 4))", VecNormalize(MakeVector(1, 4)), {FromBits(0x3E785B43), FromBits(0x3F785B43)}},
        {"VecUnit((1, 4))", VecUnit(MakeVector(1, 4)), {FromBits(0x3E785B42), FromBits(0x3F785B42)}},
        {"VecNormalize((1, 3))", VecNormalize(MakeVector(1, 3)), {FromBits(0x3EA1E89B), FromBits(0x3F72DCE8)}},
        {"VecUnit((1, 3))", VecUnit(MakeVector(1, 3)), {FromBits(0x3EA1E89B), FromBits(0x3F72DCE9)}},
        // Only the rounded reciprocal parts (1, 6) from scaling by the
        // extended one, which gives 0x3F7C844F.
        {"VecNormalize((1, 6))", VecNormalize(MakeVector(1, 6)), {FromBits(0x3E285835), FromBits(0x3F7C8450)}},
        {"VecUnit((3, -4))", VecUnit(MakeVector(3, -4)), {0.6f, -0.8f}},
    };
    for (const Case& C : Cases) {
        std::string X = std::string(C.Name) + ".X", Y = std::string(C.Name) + ".Y";
        ExpectSameBits(X.c_str(), C.Got.X, C.Want.X);
        ExpectSameBits(Y.c_str(), C.Got.Y, C.Want.Y);
    }
}

TEST(LMath, OutOfDomainGivesNaN) {
    const TVector Zero = MakeVector(0, 0);
    struct Case {
        const char* Name;
        float Got;
    };
    const Case Cases[] = {
        {"ArcCos(1.5)", ArcCos(1.5f)},
        {"ArcCos(-1.5)", ArcCos(-1.5f)},
        {"VecAngle((8, 9), (8, 9))", VecAngle(MakeVector(8, 9), MakeVector(8, 9))},
        {"VecAngle((0, 0), (1, 0))", VecAngle(Zero, MakeVector(1, 0))},
        {"VecAngle((1, 0), (0, 0))", VecAngle(MakeVector(1, 0), Zero)},
        {"VecNormalize((0, 0)).X", VecNormalize(Zero).X},
        {"VecNormalize((0, 0)).Y", VecNormalize(Zero).Y},
        {"VecUnit((0, 0)).X", VecUnit(Zero).X},
        {"VecUnit((0, 0)).Y", VecUnit(Zero).Y},
        {"VecStepTowards((1, 2), (1, 2), 0).X", VecStepTowards(MakeVector(1, 2), MakeVector(1, 2), 0).X},
        {"VecStepTowards((1, 2), (1, 7), 0).X", VecStepTowards(MakeVector(1, 2), MakeVector(1, 7), 0).X},
    };
    for (const Case& C : Cases) EXPECT_TRUE(std::isnan(C.Got)) << C.Name << ": got " << Describe(C.Got);
}

TEST(LMath, Comparisons) {
    EXPECT_FALSE(VecLess(MakeVector(1, 5), MakeVector(2, 5))) << "equal Y must fail";
    EXPECT_FALSE(VecLess(MakeVector(2, 4), MakeVector(2, 5))) << "equal X must fail";
    EXPECT_FALSE(VecLess(MakeVector(3, 4), MakeVector(2, 5)));
    EXPECT_TRUE(VecLess(MakeVector(1, 4), MakeVector(2, 5)));
    EXPECT_TRUE(VecLess(MakeVector(-0.0f, 4), MakeVector(0x1p-149f, 5)));

    // The tolerance is the extended 0.01, above the float nearest 0.01.
    EXPECT_EQ(VecEpsilon, 0.01L);
    EXPECT_GT(VecEpsilon, static_cast<long double>(0.01f));
    EXPECT_TRUE(VecNearlyEqual(MakeVector(0, 0), MakeVector(0.01f, 0)));
    EXPECT_TRUE(VecNearlyEqual(MakeVector(0.01f, 0), MakeVector(0, 0)));
    EXPECT_TRUE(VecNearlyEqual(MakeVector(0, 0), MakeVector(0, -0.01f)));
    EXPECT_FALSE(VecNearlyEqual(MakeVector(0, 0), MakeVector(0.02f, 0)));
    EXPECT_FALSE(VecNearlyEqual(MakeVector(0, 0), MakeVector(0, -0.02f)));
    // The difference is not rounded to a float: 0.01f + 3e-10f is above 0.01,
    // its float would be 0.01f again.
    EXPECT_FALSE(VecNearlyEqual(MakeVector(-3e-10f, 0), MakeVector(0.01f, 0)));
    EXPECT_FALSE(VecNearlyEqual(MakeVector(0, 0.01f), MakeVector(0, -3e-10f)));
}

}  // namespace
