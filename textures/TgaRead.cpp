// Decoding of TGA files into pixel buffers; no GL and no shell needed.
#include "Textures.h"

#include <cstdlib>
#include <cstring>

// Both builds run on x86-64; elsewhere the plain swaps do all the work.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TGA_X86_SWAPS 1
#endif

// The word-wide swaps below take pixel bytes from memory in little-endian
// order, as on both builds' x86-64 targets.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel swaps assume a little-endian machine");

void* (*TgaMalloc)(size_t Size) = std::malloc;
void (*TgaFree)(void* Block) = std::free;

namespace {

bool HasAvx2() {
#ifdef TGA_X86_SWAPS
    // This runs during static initialisation, maybe before libgcc's own.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace

bool TgaUseAvx2 = HasAvx2();

namespace {

const size_t HeaderSize = 18;
const size_t PaletteSize = 768;

// Pixels are read in steps of this many bytes or a little less: small
// enough to stay in the core's own cache between the read and the swap,
// large enough that the read calls cost little. 3- and 4-byte pixels from a
// stream land here first (a whole number of either fits), so that the swap
// rides along with the copy into the image.
const size_t StepSize = 192 * 1024;
alignas(64) uint8_t Bounce[StepSize];

// Images from this size on are written with streaming stores, which skip
// fetching each line before overwriting it: such images do not stay in the
// caches anyway.
const uint64_t StreamFrom = 1u << 20;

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

// Pixel by pixel from Src to Dst, red and blue swapped.
void CopySwapPlain(uint8_t* Dst, const uint8_t* Src, size_t Count, size_t Stride) {
    for (size_t I = 0; I < Count; ++I, Dst += Stride, Src += Stride) {
        std::memcpy(Dst, Src, Stride);
        Dst[0] = Src[2];
        Dst[2] = Src[0];
    }
}

#ifdef TGA_X86_SWAPS

// Output byte j of a 96-byte step (32 pixels of 3 bytes) comes from a load
// two bytes ahead (input j + 2) or two behind (input j - 2), moved within
// its 16-byte lane by vpshufb: byte 0 of a pixel is input j + 2, the same
// place in the load ahead; byte 2 is input j - 2, the same place behind;
// byte 1 is input j, two places along in whichever load has it in the lane.
// -128 selects 0.
struct TSwap3Table {
    alignas(32) int8_t Ahead[96];
    alignas(32) int8_t Behind[96];
};

constexpr TSwap3Table MakeSwap3Table() {
    TSwap3Table T{};
    for (int J = 0; J < 96; ++J) {
        int8_t InLane = static_cast<int8_t>(J % 16);
        T.Ahead[J] = T.Behind[J] = -128;
        if (J % 3 == 0)
            T.Ahead[J] = InLane;
        else if (J % 3 == 2)
            T.Behind[J] = InLane;
        else if (InLane >= 2)
            T.Ahead[J] = static_cast<int8_t>(InLane - 2);
        else
            T.Behind[J] = static_cast<int8_t>(InLane + 2);
    }
    return T;
}

constexpr TSwap3Table Swap3Table = MakeSwap3Table();

// Four-byte pixels never straddle a lane, so one order serves every lane.
alignas(32) const int8_t Swap4Order[32] = {2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,
                                           2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15};

__attribute__((target("avx2"))) inline __m256i Load(const uint8_t* P) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
}

__attribute__((target("avx2"))) inline __m256i Mask(const int8_t* P) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(P));
}

// Streaming stores need a 32-byte aligned P; the others only run faster so.
template <bool Stream>
__attribute__((target("avx2"))) inline void Store(uint8_t* P, __m256i V) {
    if (Stream)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(P), V);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(P), V);
}

// Pixels to leave to plain code before Data + that many pixels is 32-byte
// aligned, as the vector stores want; 0 when no pixel start is aligned.
size_t PixelsToAlign(const uint8_t* Data, size_t Stride) {
    for (size_t Pixels = 0; Pixels < 32; ++Pixels)
        if ((reinterpret_cast<uintptr_t>(Data + Pixels * Stride) & 31) == 0) return Pixels;
    return 0;
}

// Copying versions, for distinct Dst and Src of Count pixels each; the plain
// code does the first pixel, the pixels up to an aligned Dst, and the tail.
template <bool Stream>
__attribute__((target("avx2"))) void CopySwap3Avx2(uint8_t* Dst, const uint8_t* Src, size_t Count) {
    size_t I = Count > 0 ? 1 + PixelsToAlign(Dst + 3, 3) : 0;
    if (I > Count) I = Count;
    CopySwapPlain(Dst, Src, I, 3);
    const __m256i A0 = Mask(Swap3Table.Ahead), A1 = Mask(Swap3Table.Ahead + 32), A2 = Mask(Swap3Table.Ahead + 64);
    const __m256i B0 = Mask(Swap3Table.Behind), B1 = Mask(Swap3Table.Behind + 32), B2 = Mask(Swap3Table.Behind + 64);
    // A step reads from two bytes before it to two after, inside Src while
    // a pixel stays on each side.
    for (; I + 33 <= Count; I += 32) {
        const uint8_t* S = Src + 3 * I;
        uint8_t* D = Dst + 3 * I;
        Store<Stream>(D, _mm256_or_si256(_mm256_shuffle_epi8(Load(S + 2), A0), _mm256_shuffle_epi8(Load(S - 2), B0)));
        Store<Stream>(D + 32,
                      _mm256_or_si256(_mm256_shuffle_epi8(Load(S + 34), A1), _mm256_shuffle_epi8(Load(S + 30), B1)));
        Store<Stream>(D + 64,
                      _mm256_or_si256(_mm256_shuffle_epi8(Load(S + 66), A2), _mm256_shuffle_epi8(Load(S + 62), B2)));
    }
    CopySwapPlain(Dst + 3 * I, Src + 3 * I, Count - I, 3);
}

template <bool Stream>
__attribute__((target("avx2"))) void CopySwap4Avx2(uint8_t* Dst, const uint8_t* Src, size_t Count) {
    size_t I = PixelsToAlign(Dst, 4);
    if (I > Count) I = Count;
    // Four-byte pixels at an odd address never meet an aligned one.
    if (Stream && (reinterpret_cast<uintptr_t>(Dst + 4 * I) & 31) != 0) return CopySwap4Avx2<false>(Dst, Src, Count);
    CopySwapPlain(Dst, Src, I, 4);
    const __m256i Order = Mask(Swap4Order);
    for (; I + 16 <= Count; I += 16) {
        Store<Stream>(Dst + 4 * I, _mm256_shuffle_epi8(Load(Src + 4 * I), Order));
        Store<Stream>(Dst + 4 * I + 32, _mm256_shuffle_epi8(Load(Src + 4 * I + 32), Order));
    }
    CopySwapPlain(Dst + 4 * I, Src + 4 * I, Count - I, 4);
}

#endif

// Count pixels of 3 or 4 bytes from Src to Dst, red and blue swapped.
void CopySwap(uint8_t* Dst, const uint8_t* Src, size_t Count, uint32_t Stride, bool Stream) {
#ifdef TGA_X86_SWAPS
    if (TgaUseAvx2) {
        if (Stride == 3) return Stream ? CopySwap3Avx2<true>(Dst, Src, Count) : CopySwap3Avx2<false>(Dst, Src, Count);
        return Stream ? CopySwap4Avx2<true>(Dst, Src, Count) : CopySwap4Avx2<false>(Dst, Src, Count);
    }
#endif
    (void)Stream;
    std::memcpy(Dst, Src, Count * Stride);
    SwapRedBlue(Dst, static_cast<int32_t>(Count), static_cast<int32_t>(Stride));
}

// Streaming stores are not ordered with the ones after them until fenced.
void EndStream() {
#ifdef TGA_X86_SWAPS
    _mm_sfence();
#endif
}

// Reads Pixels pixels of Stride bytes into Data, red and blue swapped from
// 3 bytes up.
bool TakePixels(TTgaSource& S, PbyteArray Data, uint64_t Pixels, uint32_t Stride) {
    // Pixels of one or two bytes have no byte 2 to swap with.
    if (Stride < 3) return Take(S, Data, Pixels * Stride);
    const uint64_t StepPixels = StepSize / Stride;
    if (Stride > 4) {
        while (Pixels > 0) {
            uint64_t Count = Pixels < StepPixels ? Pixels : StepPixels;
            if (!Take(S, Data, Count * Stride)) return false;
            SwapAll(Data, Count, Stride);
            Data += Count * Stride;
            Pixels -= Count;
        }
        return true;
    }
    // 3 and 4 bytes: copied and swapped in one pass, from the bounce buffer
    // or straight from the caller's block, which needs no steps (but
    // SwapRedBlue's count is 32 bits).
    bool Stream = Pixels * Stride >= StreamFrom;
    const uint64_t MostAtOnce = S.File ? StepPixels : INT32_MAX;
    bool Ok = true;
    while (Ok && Pixels > 0) {
        uint64_t Count = Pixels < MostAtOnce ? Pixels : MostAtOnce;
        uint64_t Len = Count * Stride;
        if (S.File) {
            Ok = Take(S, Bounce, Len);
            if (Ok) CopySwap(Data, Bounce, static_cast<size_t>(Count), Stride, Stream);
        } else {
            Ok = Len <= S.Left;
            if (Ok) {
                CopySwap(Data, S.Bytes, static_cast<size_t>(Count), Stride, Stream);
                S.Bytes += Len;
                S.Left -= Len;
            }
        }
        Data += Len;
        Pixels -= Count;
    }
    if (Stream) EndStream();
    return Ok;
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
    if (!TakePixels(S, Data, Pixels, Stride)) {
        TgaFree(Data);
        return false;
    }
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
    if (!BytesLeft(F, S.Left)) return false;
    // Every read but the header's is large, and stdio's buffer would only
    // add a copy and a short read per step. The seek just made leaves the
    // buffer empty, which makes the change safe with both C libraries.
    std::setvbuf(F, nullptr, _IONBF, 0);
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
    // The loader swaps while copying (CopySwap); in place, word-wide code is
    // enough.
    if (Stride == 3) return Swap3(Data, static_cast<size_t>(Count));
    if (Stride == 4) return Swap4(Data, static_cast<size_t>(Count));
    for (int64_t I = 0; I < Count; ++I) {
        uint8_t* P = Data + I * Stride;
        uint8_t T = P[0];
        P[0] = P[2];
        P[2] = T;
    }
}
