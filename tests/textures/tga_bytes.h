// SPDX-License-Identifier: Zlib
// TGA files as bytes, for the loader's tests: the header fields the loader
// reads, the rest zero.
#pragma once

#include <cstdint>
#include <vector>

typedef std::vector<uint8_t> TBytes;

inline TBytes Tga(uint16_t Width, uint16_t Height, uint8_t Depth, const TBytes& Body, uint8_t IdLength = 0) {
    TBytes B(18, 0);
    B.reserve(18 + Body.size());  // also quiets a GCC 12 array-bounds false positive
    B[0] = IdLength;
    B[12] = Width & 0xFF;
    B[13] = Width >> 8;
    B[14] = Height & 0xFF;
    B[15] = Height >> 8;
    B[16] = Depth;
    B.insert(B.end(), Body.begin(), Body.end());
    return B;
}
