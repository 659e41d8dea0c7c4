// Decoding of TGA files into pixel buffers; no GL and no shell needed.
#include "Textures.h"

#include <cstdlib>
#include <cstring>

// The word-wide swaps below take pixel bytes from memory in little-endian
// order, as on both builds' x86-64 targets.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel swaps assume a little-endian machine");

void* (*TgaMalloc)(size_t Size) = std::malloc;
void (*TgaFree)(void* Block) = std::free;

namespace {

const size_t HeaderSize = 18;
const size_t PaletteSize = 768;

// Where the bytes come from: a stream, or a block in memory.
struct TTgaSource {
    std::FILE* File;  // null: read from Bytes
    const uint8_t* Bytes;
    uint64_t Left;  // bytes between the current position and the end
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

// SwapRedBlue over any number of pixels: a 65535 x 65535 image has more than
// its 32-bit count can hold.
void SwapAll(PbyteArray Data, uint64_t Pixels, uint32_t Stride) {
    const uint64_t MostAtOnce = INT32_MAX;
    while (Pixels > 0) {
        uint64_t Count = Pixels < MostAtOnce ? Pixels : MostAtOnce;
        SwapRedBlue(Data, static_cast<int32_t>(Count), static_cast<int32_t>(Stride));
        Data += Count * Stride;
        Pixels -= Count;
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
        if (!Take(S, Palette, PaletteSize)) return false;
        if (Pixels > S.Left) return false;
        PbyteArray Index = Allocate(Pixels);
        if (!Index) return false;
        PbyteArray Rgb = nullptr;
        if (Take(S, Index, Pixels)) Rgb = Allocate(3 * Pixels);
        if (!Rgb) {
            TgaFree(Index);
            return false;
        }
        uint8_t Colours[PaletteSize];
        for (size_t K = 0; K < 256; ++K) {
            Colours[3 * K] = Palette[3 * K + 2];
            Colours[3 * K + 1] = Palette[3 * K + 1];
            Colours[3 * K + 2] = Palette[3 * K];
        }
        for (uint64_t I = 0; I < Pixels; ++I) std::memcpy(Rgb + 3 * I, Colours + 3 * Index[I], 3);
        TgaFree(Index);
        Image = TTgaImage{Width, Height, 24, Rgb, static_cast<size_t>(3 * Pixels)};
        return true;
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
    if (Stride >= 3) SwapAll(Data, Pixels, Stride);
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

void Swap3(PbyteArray Data, size_t Count) {
    size_t I = 0;
    // Eight pixels are three 64-bit words; bytes move by two places, and
    // three pairs cross from one word into the next.
    for (; I + 8 <= Count; I += 8) {
        uint8_t* P = Data + 3 * I;
        uint64_t A, B, C;
        std::memcpy(&A, P, 8);
        std::memcpy(&B, P + 8, 8);
        std::memcpy(&C, P + 16, 8);
        uint64_t NA = (A & 0xFF0000FF0000FF00ull) | ((A >> 16) & 0x00000000FF0000FFull) |
                      ((A << 16) & 0x0000FF0000FF0000ull) | ((B << 48) & 0x00FF000000000000ull);
        uint64_t NB = (B & 0x0000FF0000FF0000ull) | ((A >> 48) & 0x00000000000000FFull) |
                      ((B >> 16) & 0x000000FF0000FF00ull) | ((B << 16) & 0x00FF0000FF000000ull) |
                      ((C << 48) & 0xFF00000000000000ull);
        uint64_t NC = (C & 0x00FF0000FF0000FFull) | ((B >> 48) & 0x000000000000FF00ull) |
                      ((C >> 16) & 0x0000FF0000FF0000ull) | ((C << 16) & 0xFF0000FF00000000ull);
        std::memcpy(P, &NA, 8);
        std::memcpy(P + 8, &NB, 8);
        std::memcpy(P + 16, &NC, 8);
    }
    for (; I < Count; ++I) {
        uint8_t* P = Data + 3 * I;
        uint8_t T = P[0];
        P[0] = P[2];
        P[2] = T;
    }
}

void Swap4(PbyteArray Data, size_t Count) {
    for (size_t I = 0; I < Count; ++I) {
        uint32_t V;
        std::memcpy(&V, Data + 4 * I, 4);
        V = (V & 0xFF00FF00u) | ((V >> 16) & 0xFFu) | ((V & 0xFFu) << 16);
        std::memcpy(Data + 4 * I, &V, 4);
    }
}

}  // namespace

bool ReadTga(std::FILE* F, TTgaImage& Image) {
    Image = TTgaImage{0, 0, 0, nullptr, 0};
    TTgaSource S{F, nullptr, 0};
    if (!BytesLeft(F, S.Left)) return false;
    return Decode(S, Image);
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
    if (Count <= 0) return;
    if (Stride == 3) return Swap3(Data, static_cast<size_t>(Count));
    if (Stride == 4) return Swap4(Data, static_cast<size_t>(Count));
    for (int64_t I = 0; I < Count; ++I) {
        uint8_t* P = Data + I * Stride;
        uint8_t T = P[0];
        P[0] = P[2];
        P[2] = T;
    }
}
