// SPDX-License-Identifier: Zlib
// Keysyms to the key codes of Keys, for both Linux window systems. The
// values are the X keysyms (xkbcommon uses the same numbers), written out so
// that no window-system header is needed here.
#include "linux_platform.h"

namespace kelvor_shell {
namespace {

struct TKeyPair {
    unsigned long Keysym;
    int Code;
};

const TKeyPair SingleKeys[] = {
    {0xFF08, KeyBackspace}, {0xFF09, KeyTab}, {0xFF0D, KeyEnter}, {0xFF13, KeyPause},
    {0xFF1B, KeyEscape}, {0x0020, KeySpace},
    {0xFF55, KeyPageUp}, {0xFF56, KeyPageDown}, {0xFF57, KeyEnd}, {0xFF50, KeyHome},
    {0xFF51, KeyLeft}, {0xFF52, KeyUp}, {0xFF53, KeyRight}, {0xFF54, KeyDown},
    {0xFF15, KeyPrintScreen}, {0xFF63, KeyInsert}, {0xFFFF, KeyDelete},
    {0xFFAA, KeyNumpadMultiply}, {0xFFAB, KeyNumpadAdd}, {0xFFAC, KeyNumpadSeparator},
    {0xFFAD, KeyNumpadSubtract}, {0xFFAE, KeyNumpadDecimal}, {0xFFAF, KeyNumpadDivide},
    {0xFFE1, KeyLShift}, {0xFFE2, KeyRShift}, {0xFFE3, KeyLControl},
    {0xFFE4, KeyRControl}, {0xFFE9, KeyLAlt}, {0xFFEA, KeyRAlt},
};

// Runs of keysyms whose codes run alongside: 0 to 9, a to z (whose codes
// are the capitals', the letters' virtual-key codes), keypad 0 to 9, F1 to
// F12.
struct TKeyRange {
    unsigned long First, Last;
    int FirstCode;
};

const TKeyRange KeyRanges[] = {
    {0x0030, 0x0039, Key0},
    {0x0061, 0x007A, KeyA},
    {0xFFB0, 0xFFB9, KeyNumpad0},
    {0xFFBE, 0xFFC9, KeyF1},
};

}  // namespace

int KeysymToKey(unsigned long Keysym) {
    for (const TKeyRange& R : KeyRanges)
        if (Keysym >= R.First && Keysym <= R.Last) return R.FirstCode + static_cast<int>(Keysym - R.First);
    for (const TKeyPair& K : SingleKeys)
        if (K.Keysym == Keysym) return K.Code;
    return NoKeyCode;
}

}  // namespace kelvor_shell
