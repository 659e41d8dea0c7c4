// SPDX-License-Identifier: Zlib
// X keysyms to the key codes of Keys.
#include <X11/keysym.h>

#include "x11_platform.h"

namespace {

struct TKeyPair {
    unsigned long Keysym;
    int Code;
};

const TKeyPair SingleKeys[] = {
    {XK_BackSpace, KeyBackspace}, {XK_Tab, KeyTab}, {XK_Return, KeyEnter}, {XK_Pause, KeyPause},
    {XK_Escape, KeyEscape}, {XK_space, KeySpace},
    {XK_Prior, KeyPageUp}, {XK_Next, KeyPageDown}, {XK_End, KeyEnd}, {XK_Home, KeyHome},
    {XK_Left, KeyLeft}, {XK_Up, KeyUp}, {XK_Right, KeyRight}, {XK_Down, KeyDown},
    {XK_Sys_Req, KeyPrintScreen}, {XK_Insert, KeyInsert}, {XK_Delete, KeyDelete},
    {XK_KP_Multiply, KeyNumpadMultiply}, {XK_KP_Add, KeyNumpadAdd}, {XK_KP_Separator, KeyNumpadSeparator},
    {XK_KP_Subtract, KeyNumpadSubtract}, {XK_KP_Decimal, KeyNumpadDecimal}, {XK_KP_Divide, KeyNumpadDivide},
    {XK_Shift_L, KeyLShift}, {XK_Shift_R, KeyRShift}, {XK_Control_L, KeyLControl},
    {XK_Control_R, KeyRControl}, {XK_Alt_L, KeyLAlt}, {XK_Alt_R, KeyRAlt},
};

// Runs of keysyms whose codes run alongside: lower-case letters give the
// codes of the capitals, which are the letters' virtual-key codes.
struct TKeyRange {
    unsigned long First, Last;
    int FirstCode;
};

const TKeyRange KeyRanges[] = {
    {XK_0, XK_9, Key0},
    {XK_a, XK_z, KeyA},
    {XK_KP_0, XK_KP_9, KeyNumpad0},
    {XK_F1, XK_F12, KeyF1},
};

}  // namespace

int KeysymToKey(unsigned long Keysym) {
    for (const TKeyRange& R : KeyRanges)
        if (Keysym >= R.First && Keysym <= R.Last) return R.FirstCode + static_cast<int>(Keysym - R.First);
    for (const TKeyPair& K : SingleKeys)
        if (K.Keysym == Keysym) return K.Code;
    return NoKeyCode;
}
