// SPDX-License-Identifier: Zlib
// libFuzzer target over the TGA decoder, with an oracle: a deliberately
// naive decoder written here from the file layout alone, sharing nothing
// with the loader. Both must accept and reject the same inputs, and an
// accepted image must come out byte for byte the same, from memory and
// through a stream. The loader must also never allocate more than the
// input could fill.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Textures.h"

namespace {

struct TReference {
    unsigned Width, Height, Depth;
    std::vector<uint8_t> Pixels;
};

// Header, then for 8 bits a 768-byte palette of blue-green-red entries and
// one index a pixel, otherwise depth / 8 bytes a pixel with bytes 0 and 2
// swapped from 3 bytes up. One byte at a time, every length checked.
bool ReferenceDecode(const uint8_t* Bytes, size_t Len, TReference& R) {
    if (Len < 18) return false;
    R.Width = Bytes[12] + 256u * Bytes[13];
    R.Height = Bytes[14] + 256u * Bytes[15];
    R.Depth = Bytes[16];
    size_t Count = size_t(R.Width) * R.Height;
    const uint8_t* Body = Bytes + 18;
    size_t BodyLen = Len - 18;
    if (R.Depth == 8) {
        if (BodyLen < 768 || BodyLen - 768 < Count) return false;
        const uint8_t* Palette = Body;
        const uint8_t* Index = Body + 768;
        for (size_t I = 0; I < Count; ++I) {
            unsigned K = Index[I];
            R.Pixels.push_back(Palette[3 * K + 2]);
            R.Pixels.push_back(Palette[3 * K + 1]);
            R.Pixels.push_back(Palette[3 * K]);
        }
        R.Depth = 24;
        return true;
    }
    size_t Stride = R.Depth / 8;
    if (Count * Stride > BodyLen) return false;  // at most 65535^2 * 31: no overflow
    for (size_t J = 0; J < Count * Stride; ++J) {
        size_t From = J;
        if (Stride >= 3 && J % Stride == 0) From = J + 2;
        if (Stride >= 3 && J % Stride == 2) From = J - 2;
        R.Pixels.push_back(Body[From]);
    }
    return true;
}

size_t Largest = 0;

void* WatchedMalloc(size_t Size) {
    Largest = std::max(Largest, Size);
    return std::malloc(Size);
}

bool Same(const TTgaImage& Image, const TReference& R) {
    return Image.Width == R.Width && Image.Height == R.Height && Image.Depth == R.Depth && Image.Data &&
           Image.Size == R.Pixels.size() &&
           (Image.Size == 0 || std::memcmp(Image.Data, R.Pixels.data(), Image.Size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Len) {
    TgaMalloc = WatchedMalloc;
    Largest = 0;
    TReference Want;
    bool WantOk = ReferenceDecode(Bytes, Len, Want);

    TTgaImage FromMemory;
    bool MemoryOk = DecodeTga(Bytes, Len, FromMemory);
    if (MemoryOk != WantOk) std::abort();
    if (MemoryOk && !Same(FromMemory, Want)) std::abort();
    if (!MemoryOk && FromMemory.Data) std::abort();
    // A palette image needs three bytes of pixels for each index byte.
    if (Largest > 3 * Len + 1) std::abort();
    FreeTga(FromMemory);

    // fmemopen refuses an empty buffer; a stream with nothing in it then
    // comes from a temporary file.
    std::FILE* F = Len > 0 ? fmemopen(const_cast<uint8_t*>(Bytes), Len, "rb") : std::tmpfile();
    if (!F) std::abort();
    TTgaImage FromStream;
    bool StreamOk = ReadTga(F, FromStream);
    std::fclose(F);
    if (StreamOk != WantOk) std::abort();
    if (StreamOk && !Same(FromStream, Want)) std::abort();
    FreeTga(FromStream);
    return 0;
}
