// SPDX-License-Identifier: Zlib
#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "x11_platform.h"

using namespace kelvor_shell;

namespace {

// The first and last key of the digit, letter, keypad digit and function key runs are listed with
// a neighbour just outside, so a bound that is off by one fails here. XK_slash sits just below
// XK_0, for example, and XK_braceleft just above XK_z.
TEST(KeysymToKey, TableAndRanges) {
    const struct {
        // Wider than 16 bits on purpose: 0x10000 | XK_a is 0x10061, which would pass for XK_a
        // (0x61) if the lookup dropped the high bits.
        unsigned long Keysym;
        int Code;
    } Cases[] = {
        {XK_BackSpace, KeyBackspace}, {XK_Tab, KeyTab}, {XK_Return, KeyEnter}, {XK_Pause, KeyPause},
        {XK_Escape, KeyEscape}, {XK_space, KeySpace},
        {XK_Prior, KeyPageUp}, {XK_Next, KeyPageDown}, {XK_End, KeyEnd}, {XK_Home, KeyHome},
        {XK_Left, KeyLeft}, {XK_Up, KeyUp}, {XK_Right, KeyRight}, {XK_Down, KeyDown},
        {XK_Sys_Req, KeyPrintScreen}, {XK_Insert, KeyInsert}, {XK_Delete, KeyDelete},
        {XK_0, Key0}, {XK_9, Key9}, {XK_a, KeyA}, {XK_w, KeyW}, {XK_z, KeyZ},
        {XK_KP_0, KeyNumpad0}, {XK_KP_9, KeyNumpad9},
        {XK_KP_Multiply, KeyNumpadMultiply}, {XK_KP_Add, KeyNumpadAdd}, {XK_KP_Separator, KeyNumpadSeparator},
        {XK_KP_Subtract, KeyNumpadSubtract}, {XK_KP_Decimal, KeyNumpadDecimal}, {XK_KP_Divide, KeyNumpadDivide},
        {XK_F1, KeyF1}, {XK_F12, KeyF12},
        {XK_Shift_L, KeyLShift}, {XK_Shift_R, KeyRShift}, {XK_Control_L, KeyLControl},
        {XK_Control_R, KeyRControl}, {XK_Alt_L, KeyLAlt}, {XK_Alt_R, KeyRAlt},
        // No code: capitals, punctuation, Print, locks, keypad navigation
        // and Enter, Meta and Super, F13, the neighbours of the ranges, and
        // everything above 0xFFFF.
        {XK_A, NoKeyCode}, {XK_Z, NoKeyCode}, {XK_slash, NoKeyCode}, {XK_grave, NoKeyCode},
        {XK_braceleft, NoKeyCode}, {XK_Print, NoKeyCode}, {XK_Caps_Lock, NoKeyCode}, {XK_Num_Lock, NoKeyCode},
        {XK_Scroll_Lock, NoKeyCode}, {XK_KP_Home, NoKeyCode}, {XK_KP_Enter, NoKeyCode}, {XK_Meta_L, NoKeyCode},
        {XK_Meta_R, NoKeyCode}, {XK_Super_L, NoKeyCode}, {XK_Super_R, NoKeyCode}, {XK_F13, NoKeyCode},
        {XK_KP_Equal, NoKeyCode}, {XK_KP_9 + 1, NoKeyCode}, {XF86XK_AudioPlay, NoKeyCode},
        {0x10000, NoKeyCode}, {0x10000 | XK_Escape, NoKeyCode}, {0x10000 | XK_a, NoKeyCode},
        {0x1FFFFFFF, NoKeyCode}, {0, NoKeyCode},
    };
    // A failed row does not stop the loop, and since every row fails at this same line, the
    // message has to name the keysym.
    for (const auto& C : Cases) EXPECT_EQ(KeysymToKey(C.Keysym), C.Code) << std::hex << "keysym 0x" << C.Keysym;
}

// The codes are numbers that Windows defines; on Linux a name given the
// wrong number would still agree with itself everywhere, so the names are
// checked against the numbers.
TEST(KeyCodes, AreTheVirtualKeyNumbers) {
    // The mouse buttons count from 0 here, while the rows after them hold the virtual-key numbers.
    // Shift, Control and Alt each have a general code (16 to 18) beside separate left and right
    // ones (160 to 165).
    const struct {
        int Name, Number;
    } Names[] = {
        {KeyLButton, 0},   {KeyRButton, 1},    {KeyMButton, 2},   {KeyBackspace, 8},     {KeyTab, 9},
        {KeyEnter, 13},    {KeyShift, 16},     {KeyControl, 17},  {KeyAlt, 18},          {KeyPause, 19},
        {KeyEscape, 27},   {KeySpace, 32},     {KeyPageUp, 33},   {KeyPageDown, 34},     {KeyEnd, 35},
        {KeyHome, 36},     {KeyLeft, 37},      {KeyUp, 38},       {KeyRight, 39},        {KeyDown, 40},
        {KeyPrintScreen, 44}, {KeyInsert, 45}, {KeyDelete, 46},   {Key0, 48},            {Key9, 57},
        {KeyA, 65},        {KeyD, 68},         {KeyS, 83},        {KeyW, 87},            {KeyZ, 90},
        {KeyNumpad0, 96},  {KeyNumpad9, 105},  {KeyNumpadMultiply, 106}, {KeyNumpadAdd, 107},
        {KeyNumpadSeparator, 108}, {KeyNumpadSubtract, 109}, {KeyNumpadDecimal, 110}, {KeyNumpadDivide, 111},
        {KeyF1, 112},      {KeyF12, 123},      {KeyLShift, 160},  {KeyRShift, 161},      {KeyLControl, 162},
        {KeyRControl, 163}, {KeyLAlt, 164},    {KeyRAlt, 165},
    };
    // No message is needed: the numbers in the table are all different, so the one printed
    // identifies the row.
    for (const auto& N : Names) EXPECT_EQ(N.Name, N.Number);
    // The keys the demo reads, from their keysyms to their numbers.
    const struct {
        // Plain numbers instead of the Key names, so keysym and number are compared directly: XK_w
        // is 119 and must give 87, and the left Shift must give 160, not the general 16.
        unsigned long Keysym;
        int Number;
    } Demo[] = {{XK_w, 87}, {XK_s, 83}, {XK_a, 65}, {XK_d, 68}, {XK_Shift_L, 160}, {XK_Escape, 27}};
    for (const auto& D : Demo) EXPECT_EQ(KeysymToKey(D.Keysym), D.Number) << std::hex << "keysym 0x" << D.Keysym;
}

// Halves go to the even millisecond: 500 us is 0.5 ms and gives 0, 1500 us gives 2, and 2500 us
// gives 2 again. Rounding up may carry into the next second, as 999500 us gives 1000.
TEST(TimeStampOf, RoundsMicrosecondsHalfToEvenAndWrapsAt32Bits) {
    const struct {
        long long S, U;
        // Signed, so a later time can have the smaller stamp: 2147483.647 s gives INT32_MAX and
        // one millisecond later gives INT32_MIN. In the last row 1766000000000 ms modulo 2^32
        // leaves 768441344.
        int32_t Expected;
    } Cases[] = {
        {0, 0, 0},          {0, 499, 0},          {0, 500, 0},           {0, 501, 1},
        {0, 1500, 2},       {0, 2500, 2},         {0, 999499, 999},      {0, 999500, 1000},
        {0, 999999, 1000},  {1, 0, 1000},         {12, 345678, 12346},
        // 2^32 ms is 4294967.296 s: the stamp wraps there and reads signed.
        {4294967, 296000, 0}, {4294967, 295000, -1}, {2147483, 648000, INT32_MIN}, {2147483, 647000, INT32_MAX},
        {1766000000, 0, static_cast<int32_t>(static_cast<uint32_t>(1766000000ULL * 1000 % 4294967296ULL))},
    };
    // Several rows expect the same stamp, 0 or 1000, so the message gives the seconds and
    // microseconds that tell them apart.
    for (const auto& C : Cases) EXPECT_EQ(TimeStampOf(C.S, C.U), C.Expected) << C.S << " s " << C.U << " us";
}

}  // namespace
