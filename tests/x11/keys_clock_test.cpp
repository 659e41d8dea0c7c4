#include <gtest/gtest.h>

#include "x11_platform.h"

namespace {

TEST(KeysymToKey, TableAndRanges) {
    const struct {
        unsigned long Keysym;
        int Code;
    } Cases[] = {
        {0xFF08, 8},     {0xFF09, 9},     {0xFF0D, 13},    {0xFF13, 19},    {0xFF1B, 27},    {0x0020, 32},
        {0xFF55, 33},    {0xFF56, 34},    {0xFF57, 35},    {0xFF50, 36},    {0xFF51, 37},    {0xFF52, 38},
        {0xFF53, 39},    {0xFF54, 40},    {0xFF15, 44},    {0xFF63, 45},    {0xFFFF, 46},    {0x0030, 48},
        {0x0039, 57},    {0x0061, 65},    {0x0077, 87},    {0x007A, 90},    {0xFFB0, 96},    {0xFFB9, 105},
        {0xFFAA, 106},   {0xFFAB, 107},   {0xFFAC, 108},   {0xFFAD, 109},   {0xFFAE, 110},   {0xFFAF, 111},
        {0xFFBE, 112},   {0xFFC9, 123},   {0xFFE1, 160},   {0xFFE2, 161},   {0xFFE3, 162},   {0xFFE4, 163},
        {0xFFE9, 164},   {0xFFEA, 165},
        // No code: capitals, punctuation, Print, locks, keypad navigation
        // and Enter, Meta and Super, F13, and everything above 0xFFFF.
        {0x0041, NoKeyCode}, {0x005A, NoKeyCode}, {0x002F, NoKeyCode}, {0x0060, NoKeyCode}, {0x007B, NoKeyCode},
        {0xFF61, NoKeyCode}, {0xFFE5, NoKeyCode}, {0xFF7F, NoKeyCode}, {0xFF14, NoKeyCode}, {0xFF95, NoKeyCode},
        {0xFF8D, NoKeyCode}, {0xFFE7, NoKeyCode}, {0xFFE8, NoKeyCode}, {0xFFEB, NoKeyCode}, {0xFFEC, NoKeyCode},
        {0xFFCA, NoKeyCode}, {0xFFBD, NoKeyCode}, {0xFFB8 + 2, NoKeyCode}, {0x1008FF14, NoKeyCode},
        {0x10000, NoKeyCode}, {0x1FF1B, NoKeyCode}, {0x10061, NoKeyCode}, {0x1FFFFFFF, NoKeyCode}, {0, NoKeyCode},
    };
    for (const auto& C : Cases) EXPECT_EQ(KeysymToKey(C.Keysym), C.Code) << std::hex << "keysym 0x" << C.Keysym;
}

TEST(TimeStampOf, RoundsMicrosecondsHalfToEvenAndWrapsAt32Bits) {
    const struct {
        long long S, U;
        int32_t Expected;
    } Cases[] = {
        {0, 0, 0},          {0, 499, 0},          {0, 500, 0},           {0, 501, 1},
        {0, 1500, 2},       {0, 2500, 2},         {0, 999499, 999},      {0, 999500, 1000},
        {0, 999999, 1000},  {1, 0, 1000},         {12, 345678, 12346},
        // 2^32 ms is 4294967.296 s: the stamp wraps there and reads signed.
        {4294967, 296000, 0}, {4294967, 295000, -1}, {2147483, 648000, INT32_MIN}, {2147483, 647000, INT32_MAX},
        {1766000000, 0, static_cast<int32_t>(static_cast<uint32_t>(1766000000ULL * 1000 % 4294967296ULL))},
    };
    for (const auto& C : Cases) EXPECT_EQ(TimeStampOf(C.S, C.U), C.Expected) << C.S << " s " << C.U << " us";
}

}  // namespace
