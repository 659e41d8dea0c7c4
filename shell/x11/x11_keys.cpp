#include "x11_platform.h"

namespace {

struct TKeyPair {
    unsigned long Keysym;
    int Code;
};

const TKeyPair SingleKeys[] = {
    {0xFF08, 8},   {0xFF09, 9},   {0xFF0D, 13},  {0xFF13, 19},  {0xFF1B, 27},  {0x0020, 32},
    {0xFF55, 33},  {0xFF56, 34},  {0xFF57, 35},  {0xFF50, 36},  {0xFF51, 37},  {0xFF52, 38},
    {0xFF53, 39},  {0xFF54, 40},  {0xFF15, 44},  {0xFF63, 45},  {0xFFFF, 46},  {0xFFAA, 106},
    {0xFFAB, 107}, {0xFFAC, 108}, {0xFFAD, 109}, {0xFFAE, 110}, {0xFFAF, 111}, {0xFFE1, 160},
    {0xFFE2, 161}, {0xFFE3, 162}, {0xFFE4, 163}, {0xFFE9, 164}, {0xFFEA, 165},
};

}  // namespace

int KeysymToKey(unsigned long Keysym) {
    if (Keysym >= 0x0030 && Keysym <= 0x0039) return static_cast<int>(Keysym);
    if (Keysym >= 0x0061 && Keysym <= 0x007A) return static_cast<int>(Keysym - 32);
    if (Keysym >= 0xFFB0 && Keysym <= 0xFFB9) return static_cast<int>(Keysym - 0xFF50);
    if (Keysym >= 0xFFBE && Keysym <= 0xFFC9) return static_cast<int>(Keysym - 0xFF4E);
    for (const TKeyPair& K : SingleKeys)
        if (K.Keysym == Keysym) return K.Code;
    return NoKeyCode;
}
