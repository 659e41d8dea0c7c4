// SPDX-License-Identifier: Zlib
// Decoding of TGA files into pixel buffers; no GL and no shell needed.
#include "Textures.h"

#include <cstdlib>
#include <cstring>

void* (*TgaMalloc)(size_t Size) = std::malloc;
void (*TgaFree)(void* Block) = std::free;

namespace {

const size_t HeaderSize = 18;
const size_t PaletteSize = 768;

// Where the bytes come from: a stream, or a block in memory. Left is what
// remains of either, so no size from a header is trusted beyond it.
struct TTgaSource {
    std::FILE* File;  // null: read from Bytes
    const uint8_t* Bytes;
    uint64_t Left;
};

bool Take(TTgaSource& S, void* Dst, uint64_t N) {
    if (N > S.Left) return false;
    size_t Len = static_cast<size_t>(N);
    if (S.File) {
        if (std::fread(Dst, 1, Len, S.File) != Len) return false;
    } else if (Len > 0) {
        std::memcpy(Dst, S.Bytes, Len);
        S.Bytes += Len;
    }
    S.Left -= N;
    return true;
}

// Never null for a successful zero-byte request, so an empty image is not
// taken for a failed allocation.
PbyteArray Allocate(uint64_t N) {
    if (N > SIZE_MAX) return nullptr;
    return static_cast<PbyteArray>(TgaMalloc(N > 0 ? static_cast<size_t>(N) : 1));
}

// The word-wide forms below read pixel bytes in little-endian order, as on
// both builds' x86-64 targets.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel swaps assume a little-endian machine");

// Byte J of a run of eight 3-byte pixels (24 bytes, three 64-bit words)
// takes byte J + 2, J - 2 or its own, as J mod 3 is 0, 2 or 1. For one word
// that is the word shifted down 16 bits, the next word's low bytes coming
// in, under the mask Ahead; shifted up, the previous word's high bytes
// coming in, under Behind; and itself under Keep. The three words use the
// masks M0, M1 and M2 in turn.
const uint64_t M0 = 0x00FF0000FF0000FFull, M1 = 0xFF0000FF0000FF00ull, M2 = 0x0000FF0000FF0000ull;

uint64_t Mix(uint64_t Prev, uint64_t Cur, uint64_t Next, uint64_t Keep, uint64_t Ahead, uint64_t Behind) {
    return (Cur & Keep) | (((Cur >> 16) | (Next << 48)) & Ahead) | (((Cur << 16) | (Prev >> 48)) & Behind);
}

// Swaps bytes 0 and 2 of Count pixels of Stride bytes; any count, since a
// 65535 x 65535 image has more pixels than SwapRedBlue's 32-bit count holds.
// The last loop does it byte by byte, and alone for other strides and the
// last few pixels. For 3 and 4 bytes the same is done on whole words first,
// two to three times as fast on large images: moving single bytes takes
// shuffles that the baseline x86-64 target lacks, so the compiler cannot
// vectorise that loop, while it does vectorise the one on 4-byte pixels.
void SwapPixels(uint8_t* Data, uint64_t Count, ptrdiff_t Stride) {
    uint64_t I = 0;
    if (Stride == 4) {
        for (; I < Count; ++I) {
            uint32_t V;
            std::memcpy(&V, Data + 4 * I, 4);
            V = (V & 0xFF00FF00u) | ((V >> 16) & 0xFFu) | ((V & 0xFFu) << 16);
            std::memcpy(Data + 4 * I, &V, 4);
        }
    } else if (Stride == 3) {
        for (; I + 8 <= Count; I += 8) {
            uint8_t* P = Data + 3 * I;
            uint64_t A, B, C;
            std::memcpy(&A, P, 8);
            std::memcpy(&B, P + 8, 8);
            std::memcpy(&C, P + 16, 8);
            uint64_t NewA = Mix(0, A, B, M1, M0, M2), NewB = Mix(A, B, C, M2, M1, M0), NewC = Mix(B, C, 0, M0, M2, M1);
            std::memcpy(P, &NewA, 8);
            std::memcpy(P + 8, &NewB, 8);
            std::memcpy(P + 16, &NewC, 8);
        }
    }
    for (; I < Count; ++I) {
        uint8_t* P = Data + static_cast<ptrdiff_t>(I) * Stride;
        uint8_t T = P[0];
        P[0] = P[2];
        P[2] = T;
    }
}

bool Decode(TTgaSource& S, TTgaImage& Image) {
    Image = TTgaImage{0, 0, 0, nullptr, 0};
    uint8_t Header[HeaderSize];
    if (!Take(S, Header, HeaderSize)) return false;
    uint16_t Width = static_cast<uint16_t>(Header[12] | Header[13] << 8);
    uint16_t Height = static_cast<uint16_t>(Header[14] | Header[15] << 8);
    uint8_t Depth = Header[16];
    uint64_t Pixels = uint64_t(Width) * Height;

    if (Depth == 8) {
        uint8_t Palette[PaletteSize];
        if (!Take(S, Palette, PaletteSize) || Pixels > S.Left) return false;
        PbyteArray Index = Allocate(Pixels);
        if (!Index) return false;
        PbyteArray Rgb = Take(S, Index, Pixels) ? Allocate(3 * Pixels) : nullptr;
        if (Rgb) {
            for (uint64_t I = 0; I < Pixels; ++I) {
                const uint8_t* Entry = Palette + 3 * Index[I];
                Rgb[3 * I] = Entry[2];
                Rgb[3 * I + 1] = Entry[1];
                Rgb[3 * I + 2] = Entry[0];
            }
            Image = TTgaImage{Width, Height, 24, Rgb, static_cast<size_t>(3 * Pixels)};
        }
        TgaFree(Index);
        return Rgb != nullptr;
    }

    uint32_t Stride = Depth / 8u;
    uint64_t Size = Pixels * Stride;  // at most 65535^2 * 31, far inside 64 bits
    if (Size > S.Left) return false;
    PbyteArray Data = Allocate(Size);
    if (!Data) return false;
    if (!Take(S, Data, Size)) {
        TgaFree(Data);
        return false;
    }
    // Pixels of one or two bytes have no byte 2 to swap with.
    if (Stride >= 3) SwapPixels(Data, Pixels, Stride);
    Image = TTgaImage{Width, Height, Depth, Data, static_cast<size_t>(Size)};
    return true;
}

// Bytes from the current position of F to its end; false when F cannot seek.
bool BytesLeft(std::FILE* F, uint64_t& Left) {
    off_t Here = ftello(F);
    if (Here < 0 || fseeko(F, 0, SEEK_END) != 0) return false;
    off_t End = ftello(F);
    if (fseeko(F, Here, SEEK_SET) != 0 || End < 0) return false;
    Left = End > Here ? static_cast<uint64_t>(End - Here) : 0;
    return true;
}

}  // namespace

bool ReadTga(std::FILE* F, TTgaImage& Image) {
    Image = TTgaImage{0, 0, 0, nullptr, 0};
    TTgaSource S{F, nullptr, 0};
    return BytesLeft(F, S.Left) && Decode(S, Image);
}

bool DecodeTga(const uint8_t* Bytes, size_t Len, TTgaImage& Image) {
    TTgaSource S{nullptr, Bytes, Len};
    return Decode(S, Image);
}

void FreeTga(TTgaImage& Image) {
    if (Image.Data) TgaFree(Image.Data);
    Image = TTgaImage{0, 0, 0, nullptr, 0};
}

void SwapRedBlue(PbyteArray Data, int32_t Count, int32_t Stride) {
    if (Count > 0) SwapPixels(Data, static_cast<uint64_t>(Count), Stride);
}
