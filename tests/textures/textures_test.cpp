// SPDX-License-Identifier: Zlib
// The TGA loader: decoding from files the tests write themselves, and the GL
// calls and console lines of LoadTexture and CreateTexture, recorded through
// the fake back end and the GL recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Textures.h"
#include "tga_bytes.h"
#include "backend.h"
#include "fake_backend.h"
#include "gl_recorder.h"
#include "leftovers.h"
#include "wnd_util.h"

using namespace kelvor_shell;

namespace fs = std::filesystem;

namespace {

// Palette whose entry k is stored blue, green, red as Entries[k]; the rest zero.
TBytes Palette(const std::vector<TBytes>& Entries) {
    TBytes P(768, 0);
    for (size_t K = 0; K < Entries.size(); ++K) std::copy(Entries[K].begin(), Entries[K].end(), P.begin() + 3 * K);
    return P;
}

TBytes Concat(TBytes A, const TBytes& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// The 2 x 1 palette image: indices 0 and 1, entries 10,20,30 and 40,50,60.
TBytes PaletteImage() { return Tga(2, 1, 8, Concat(Palette({{10, 20, 30}, {40, 50, 60}}), {0, 1})); }

// Allocation watch over the decoder's buffers.
struct TAllocLog {
    int Calls = 0;
    int FailAt = 0;  // this call returns null; 0: none fails
    int Live = 0;    // blocks handed out and not yet freed
    size_t Largest = 0;
};
TAllocLog Allocs;

void* WatchedMalloc(size_t Size) {
    ++Allocs.Calls;
    Allocs.Largest = std::max(Allocs.Largest, Size);
    if (Allocs.Calls == Allocs.FailAt) return nullptr;
    ++Allocs.Live;
    return std::malloc(Size);
}

void WatchedFree(void* Block) {
    --Allocs.Live;
    std::free(Block);
}

// Pixel buffers this many bytes past a 64-byte boundary, for the vectorised
// swap's handling of any start address.
size_t Misalign = 0;

// The block malloc gave sits in the 8 bytes before the boundary.
void* MisalignedMalloc(size_t Size) {
    uint8_t* Raw = static_cast<uint8_t*>(std::malloc(Size + 128));
    if (!Raw) return nullptr;
    uint8_t* Boundary = Raw + 8 + (64 - reinterpret_cast<uintptr_t>(Raw + 8) % 64) % 64;
    std::memcpy(Boundary - 8, &Raw, sizeof Raw);
    return Boundary + Misalign;
}

void MisalignedFree(void* Block) {
    uint8_t* Raw;
    std::memcpy(&Raw, static_cast<uint8_t*>(Block) - Misalign - 8, sizeof Raw);
    std::free(Raw);
}

// Windows refuses to rename a file that is still open; Linux always allows it.
bool Renamable(const std::string& Path) {
    std::error_code E;
    fs::rename(Path, Path + ".moved", E);
    return !E;
}

// Open descriptors of the process as Linux shows them; -1 on the Windows
// build, where Wine's own descriptors come and go.
long OpenFiles() {
    if (PathSeparator != '/') return -1;
    std::error_code E;
    fs::directory_iterator It("/proc/self/fd", E);
    if (E) return -1;
    return static_cast<long>(std::distance(It, fs::directory_iterator()));
}

class TexturesTest : public ::testing::Test {
protected:
    fs::path Dir;

    void SetUp() override {
        ResetFake();
        InstallGLRecorder();
        Allocs = TAllocLog();
        TgaMalloc = WatchedMalloc;
        TgaFree = WatchedFree;
        Dir = MakeScratchDir("kelvor-tex-");
    }

    void TearDown() override {
        TgaMalloc = std::malloc;
        TgaFree = std::free;
        // Also gives back the rights a test took from its files.
        RemoveScratchDir(Dir.string());
    }

    std::string Write(const std::string& Name, const TBytes& Bytes) {
        std::string Path = (Dir / Name).string();
        std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
        return Path;
    }

    // Decodes Bytes both from memory and through a file; both must agree.
    bool DecodeBoth(const TBytes& Bytes, TTgaImage& Image) {
        TTgaImage FromMemory;
        bool MemoryOk = DecodeTga(Bytes.data(), Bytes.size(), FromMemory);
        std::FILE* F = std::fopen(Write("decode.tga", Bytes).c_str(), "rb");
        EXPECT_NE(F, nullptr);
        bool FileOk = F && ReadTga(F, Image);
        if (F) std::fclose(F);
        EXPECT_EQ(MemoryOk, FileOk);
        if (MemoryOk && FileOk) {
            EXPECT_EQ(FromMemory.Width, Image.Width);
            EXPECT_EQ(FromMemory.Height, Image.Height);
            EXPECT_EQ(FromMemory.Depth, Image.Depth);
            EXPECT_EQ(TBytes(FromMemory.Data, FromMemory.Data + FromMemory.Size), TBytes(Image.Data, Image.Data + Image.Size));
        }
        if (!MemoryOk) {
            EXPECT_EQ(FromMemory.Data, nullptr);
        }
        FreeTga(FromMemory);
        return FileOk;
    }
};

TBytes Pixels(const TTgaImage& Image) { return TBytes(Image.Data, Image.Data + Image.Size); }

TBytes Sequence(size_t N) {
    TBytes B(N);
    for (size_t I = 0; I < N; ++I) B[I] = static_cast<uint8_t>(I * 7 + 1);
    return B;
}

// Byte-by-byte reference for the swap.
TBytes Swapped(TBytes B, size_t Stride) {
    for (size_t I = 0; I + Stride <= B.size(); I += Stride) std::swap(B[I], B[I + 2]);
    return B;
}

}  // namespace

TEST_F(TexturesTest, DecodesTheSupportedLayouts) {
    const TBytes Big24 = Sequence(3 * 70007);  // an odd count, with a tail after the vectorised swap
    const TBytes Big32 = Sequence(4 * 70007);
    TBytes Depth255 = Sequence(31);
    TBytes Depth255Out = Depth255;
    std::swap(Depth255Out[0], Depth255Out[2]);
    TBytes OddMap = PaletteImage();
    OddMap[1] = 1;  // colour-map type, image type, length 2, entry size 16: all ignored
    OddMap[2] = 1;
    OddMap[5] = 2;
    OddMap[7] = 16;
    struct TCase {
        const char* Name;
        TBytes File;
        uint16_t Width, Height, Depth;
        TBytes Data;
    } Cases[] = {
        {"palette", PaletteImage(), 2, 1, 24, {30, 20, 10, 60, 50, 40}},
        {"palette ignores colour-map fields", OddMap, 2, 1, 24, {30, 20, 10, 60, 50, 40}},
        {"palette index 255", Tga(1, 1, 8, Concat(Concat(TBytes(765, 0), {7, 8, 9}), {255})), 1, 1, 24, {9, 8, 7}},
        {"24 bit", Tga(1, 1, 24, {1, 2, 3}), 1, 1, 24, {3, 2, 1}},
        {"32 bit", Tga(1, 1, 32, {1, 2, 3, 4}), 1, 1, 32, {3, 2, 1, 4}},
        {"image ID is pixel data", Tga(1, 1, 24, {1, 2, 3, 4, 5, 6}, 3), 1, 1, 24, {3, 2, 1}},
        {"trailing bytes unread", Tga(1, 1, 24, {1, 2, 3, 9, 9}), 1, 1, 24, {3, 2, 1}},
        {"24 bit, 7 x 10001", Tga(7, 10001, 24, Big24), 7, 10001, 24, Swapped(Big24, 3)},
        {"32 bit, 10001 x 7", Tga(10001, 7, 32, Big32), 10001, 7, 32, Swapped(Big32, 4)},
        {"16 bit kept as stored", Tga(2, 1, 16, {1, 2, 3, 4}), 2, 1, 16, {1, 2, 3, 4}},
        {"15 bit is one byte a pixel", Tga(3, 1, 15, {1, 2, 3}), 3, 1, 15, {1, 2, 3}},
        {"depth 0 has no bytes", Tga(4, 4, 0, {}), 4, 4, 0, {}},
        {"zero width", Tga(0, 5, 24, {}), 0, 5, 24, {}},
        {"zero size palette image", Tga(0, 0, 8, TBytes(768, 1)), 0, 0, 24, {}},
        {"depth 255 swaps 31-byte pixels", Tga(1, 1, 255, Depth255), 1, 1, 255, Depth255Out},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTgaImage Image;
        ASSERT_TRUE(DecodeBoth(C.File, Image));
        EXPECT_EQ(Image.Width, C.Width);
        EXPECT_EQ(Image.Height, C.Height);
        EXPECT_EQ(Image.Depth, C.Depth);
        EXPECT_EQ(Image.Size, C.Data.size());
        EXPECT_EQ(Pixels(Image), C.Data);
        FreeTga(Image);
        EXPECT_EQ(Image.Data, nullptr);
        EXPECT_EQ(Allocs.Live, 0);
    }
}

TEST_F(TexturesTest, ShortOrOversizedFilesFailWithoutLargeAllocations) {
    struct TCase {
        const char* Name;
        TBytes File;
    } Cases[] = {
        {"empty", {}},
        {"header cut", TBytes(17, 0)},
        {"palette cut", Tga(2, 1, 8, TBytes(767, 0))},
        {"indices cut", Tga(2, 1, 8, Concat(TBytes(768, 0), {0}))},
        {"24 bit cut", Tga(2, 2, 24, TBytes(11, 0))},
        {"32 bit cut", Tga(2, 2, 32, TBytes(15, 0))},
        {"16 bit cut", Tga(2, 2, 16, TBytes(7, 0))},
        {"65535 x 65535 x 32 in 18 bytes", Tga(65535, 65535, 32, {})},
        {"65535 x 65535 x 255 in 1018 bytes", Tga(65535, 65535, 255, TBytes(1000, 0))},
        {"65535 x 65535 palette image without indices", Tga(65535, 65535, 8, TBytes(768, 0))},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Allocs = TAllocLog();
        TTgaImage Image;
        EXPECT_FALSE(DecodeBoth(C.File, Image));
        EXPECT_EQ(Image.Data, nullptr);
        EXPECT_LE(Allocs.Largest, 64u) << "allocated before knowing the file holds the data";
        EXPECT_EQ(Allocs.Live, 0);
    }
}

TEST_F(TexturesTest, ReadsFromTheStreamPositionAndCountsOnlyWhatRemains) {
    TBytes Lead = {9, 9, 9, 9, 9};
    // The whole file would hold the 2 x 1 pixels, the rest after the lead does not.
    std::string Path = Write("offset.tga", Concat(Lead, Tga(2, 1, 24, {1, 2, 3, 4, 5})));
    std::FILE* F = std::fopen(Path.c_str(), "rb");
    ASSERT_NE(F, nullptr);
    ASSERT_EQ(std::fseek(F, 5, SEEK_SET), 0);
    TTgaImage Image;
    EXPECT_FALSE(ReadTga(F, Image));
    EXPECT_EQ(Allocs.Calls, 0);
    std::fclose(F);

    Path = Write("offset.tga", Concat(Lead, Tga(2, 1, 24, {1, 2, 3, 4, 5, 6})));
    F = std::fopen(Path.c_str(), "rb");
    ASSERT_NE(F, nullptr);
    ASSERT_EQ(std::fseek(F, 5, SEEK_SET), 0);
    ASSERT_TRUE(ReadTga(F, Image));
    EXPECT_EQ(Pixels(Image), (TBytes{3, 2, 1, 6, 5, 4}));
    FreeTga(Image);
    std::fclose(F);
}

#if defined(__GLIBC__)
// A stream of Bytes whose reads fail past its first Good bytes, as a failing
// disk or a file cut short while it is read would: its size still says the
// data is there.
struct TFailingStream {
    TBytes Bytes;
    size_t Good;
    off64_t Pos;
};

ssize_t FailingRead(void* Cookie, char* Buf, size_t Size) {
    TFailingStream& S = *static_cast<TFailingStream*>(Cookie);
    if (static_cast<size_t>(S.Pos) >= S.Good) {
        errno = EIO;
        return -1;
    }
    const size_t N = std::min(Size, S.Good - static_cast<size_t>(S.Pos));
    std::memcpy(Buf, S.Bytes.data() + S.Pos, N);
    S.Pos += static_cast<off64_t>(N);
    return static_cast<ssize_t>(N);
}

int FailingSeek(void* Cookie, off64_t* Offset, int Whence) {
    TFailingStream& S = *static_cast<TFailingStream*>(Cookie);
    const off64_t Base = Whence == SEEK_SET ? 0 : Whence == SEEK_CUR ? S.Pos : static_cast<off64_t>(S.Bytes.size());
    S.Pos = Base + *Offset;
    *Offset = S.Pos;
    return 0;
}

TEST_F(TexturesTest, AReadThatFailsInTheDataFailsTheDecode) {
    const struct {
        const char* Name;
        TBytes File;
        size_t Good;
    } Cases[] = {
        {"24-bit pixels", Tga(4, 4, 24, TBytes(48, 7)), 18 + 20},
        {"palette indices", Tga(4, 4, 8, Concat(TBytes(768, 7), TBytes(16, 1))), 18 + 768 + 5},
        {"palette", Tga(4, 4, 8, Concat(TBytes(768, 7), TBytes(16, 1))), 18 + 100},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFailingStream Stream{C.File, C.Good, 0};
        std::FILE* F = fopencookie(&Stream, "rb", {FailingRead, nullptr, FailingSeek, nullptr});
        ASSERT_NE(F, nullptr);
        Allocs = TAllocLog();
        TTgaImage Image;
        EXPECT_FALSE(ReadTga(F, Image));
        EXPECT_EQ(Image.Data, nullptr);
        EXPECT_EQ(Allocs.Live, 0);
        std::fclose(F);
    }
}
#endif

// Large images are read from a buffered stream whose buffer already holds
// their first bytes, and land in buffers at any address. Every way must give
// the bytes the byte-by-byte swap gives.
TEST_F(TexturesTest, DecodesLargeImagesAlikeAtAnyAddress) {
    struct TCase {
        const char* Name;
        uint16_t Width, Height;
        uint8_t Depth;
    } Cases[] = {
        {"24 bit", 500, 200, 24},
        {"24 bit above 1 MiB", 701, 503, 24},
        {"32 bit above 1 MiB", 601, 499, 32},
        {"32 bit, one row", 65535, 1, 32},
        {"40 bit", 301, 300, 40},
    };
    TgaMalloc = MisalignedMalloc;
    TgaFree = MisalignedFree;
    for (const TCase& C : Cases) {
        size_t Stride = C.Depth / 8;
        const TBytes Body = Sequence(size_t(C.Width) * C.Height * Stride);
        const TBytes File = Tga(C.Width, C.Height, C.Depth, Body);
        const TBytes Want = Swapped(Body, Stride);
        for (size_t Offset : {0, 1, 2, 3, 4, 8, 16, 20}) {
            SCOPED_TRACE(std::string(C.Name) + ", offset " + std::to_string(Offset));
            Misalign = Offset;
            TTgaImage Image;
            ASSERT_TRUE(DecodeBoth(File, Image));
            EXPECT_EQ(Image.Depth, C.Depth);
            EXPECT_TRUE(Pixels(Image) == Want);  // megabytes: no dump on failure
            FreeTga(Image);
        }
    }
    Misalign = 0;
}

TEST_F(TexturesTest, FailedAllocationsFreeWhatWasTaken) {
    struct TCase {
        const char* Name;
        TBytes File;
        int FailAt;
    } Cases[] = {
        {"palette index buffer", PaletteImage(), 1},
        {"palette colour buffer", PaletteImage(), 2},
        {"pixel buffer", Tga(1, 1, 24, {1, 2, 3}), 1},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Allocs = TAllocLog();
        Allocs.FailAt = C.FailAt;
        TTgaImage Image;
        EXPECT_FALSE(DecodeTga(C.File.data(), C.File.size(), Image));
        EXPECT_EQ(Image.Data, nullptr);
        EXPECT_EQ(Allocs.Live, 0);
    }
}

TEST(SwapRedBlue, SwapsBytesZeroAndTwoOfEachPixel) {
    for (int32_t Stride : {3, 4, 5}) {
        for (int32_t Count = 0; Count <= 19; ++Count) {  // the vectorised steps and their tails
            SCOPED_TRACE("stride " + std::to_string(Stride) + ", count " + std::to_string(Count));
            TBytes Data = Sequence(static_cast<size_t>(Stride * Count) + 8);  // 8 guard bytes stay
            TBytes Want = Data;
            for (int32_t I = 0; I < Count; ++I) std::swap(Want[I * Stride], Want[I * Stride + 2]);
            SwapRedBlue(Data.data(), Count, Stride);
            EXPECT_EQ(Data, Want);
        }
    }
    TBytes Data = {1, 2, 3};
    SwapRedBlue(Data.data(), -1, 3);
    EXPECT_EQ(Data, (TBytes{1, 2, 3}));
}

// The vectorised loop works on several pixels at a time and leaves the rest
// to a tail: counts around such steps, at every start address mod 32.
TEST(SwapRedBlue, EveryCountAndStartAddressSwapsAlike) {
    const int32_t Counts[] = {63, 64, 65, 66, 95, 96, 97, 98, 127, 128, 129, 130, 161, 1000, 1001};
    for (int32_t Stride : {3, 4})
        for (int32_t Count : Counts)
            for (size_t Offset = 0; Offset < 32; ++Offset) {
                SCOPED_TRACE("stride " + std::to_string(Stride) + ", count " + std::to_string(Count) + ", offset " +
                             std::to_string(Offset));
                TBytes Data = Sequence(Offset + static_cast<size_t>(Stride * Count) + 8);
                TBytes Want = Data;
                for (int32_t I = 0; I < Count; ++I) std::swap(Want[Offset + I * Stride], Want[Offset + I * Stride + 2]);
                SwapRedBlue(Data.data() + Offset, Count, Stride);
                ASSERT_EQ(Data, Want);
            }
}

TEST_F(TexturesTest, CreateTextureSpecifiesAnImageForItsFourFormats) {
    const TBytes Data = Sequence(8);
    const std::vector<std::string> Common = {"glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)",
                                             "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
                                             "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)"};
    struct TCase {
        uint16_t Depth;
        std::string Mipmaps;  // empty: no image
    } Cases[] = {
        {24, "gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 2, 1, GL_RGB, GL_UNSIGNED_BYTE)"},
        {6407, "gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 2, 1, GL_RGB, GL_UNSIGNED_BYTE)"},
        {32, "gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE)"},
        {6408, "gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE)"},
        {16, ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Depth);
        InstallGLRecorder();
        GLRec.NextTexture = 7;
        EXPECT_EQ(CreateTexture(2, 1, C.Depth, Data.data()), 7u);
        std::vector<std::string> Want = {"glGenTextures(1)", "glBindTexture(GL_TEXTURE_2D, 7)"};
        Want.insert(Want.end(), Common.begin(), Common.end());
        if (!C.Mipmaps.empty()) {
            Want.push_back("glGetIntegerv(GL_UNPACK_ALIGNMENT)");
            Want.push_back("glPixelStorei(GL_UNPACK_ALIGNMENT, 1)");  // rows tightly packed
            Want.push_back(C.Mipmaps);
            Want.push_back("glPixelStorei(GL_UNPACK_ALIGNMENT, 4)");  // as it was
        }
        EXPECT_EQ(GLRec.Calls, Want);  // nothing unbinds it afterwards
        if (!C.Mipmaps.empty()) {
            ASSERT_EQ(GLRec.Uploads.size(), 1u);
            const TBytes& Up = GLRec.Uploads[0].Data;
            EXPECT_EQ(Up, TBytes(Data.begin(), Data.begin() + static_cast<long>(Up.size())));
        }
    }
}

TEST_F(TexturesTest, LoadsAPaletteImageAndWritesItsLine) {
    std::string Path = Write("pal.tga", PaletteImage());
    GLuint Texture = 0;
    GLRec.NextTexture = 5;
    long FilesBefore = OpenFiles();
    ASSERT_TRUE(LoadTexture(Path, Texture));
    EXPECT_EQ(Texture, 5u);
    EXPECT_EQ(Fake.Stdout, Path + " 2 1 24\n");
    ASSERT_EQ(GLRec.Uploads.size(), 1u);
    EXPECT_EQ(GLRec.Uploads[0].Data, (TBytes{30, 20, 10, 60, 50, 40}));
    EXPECT_EQ(CallsNamed("gluBuild2DMipmaps"),
              std::vector<std::string>{"gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 2, 1, GL_RGB, GL_UNSIGNED_BYTE)"});
    EXPECT_EQ(Allocs.Live, 0);
    EXPECT_EQ(OpenFiles(), FilesBefore);
    EXPECT_TRUE(Renamable(Path));
}

// The recorder reads rows as GL does, each from a multiple of the unpack
// alignment in force (4 unless set): rows of 3-byte pixels at these widths
// are not multiples of 4 bytes. Whatever alignment the caller had set, the
// rows are read right and the caller has it back afterwards.
TEST_F(TexturesTest, UploadsRowsTightlyPackedAtAnyWidthAndLeavesTheAlignment) {
    TBytes Entries(768);
    for (size_t I = 0; I < Entries.size(); ++I) Entries[I] = static_cast<uint8_t>(I * 5 + 3);
    for (GLint Alignment : {2, 4, 8})
        for (uint8_t Depth : {24, 32, 8})
            for (uint16_t Width : {1, 2, 3, 5}) {
                SCOPED_TRACE(std::to_string(Width) + " x 3 at " + std::to_string(Depth) + " bits, alignment " +
                             std::to_string(Alignment));
                InstallGLRecorder();
                GL.glPixelStorei(GL_UNPACK_ALIGNMENT, Alignment);
                const size_t Pixels = Width * 3u;
                TBytes Body, Want;
                if (Depth == 8) {
                    Body = Concat(Entries, Sequence(Pixels));
                    for (size_t I = 0; I < Pixels; ++I) {
                        const uint8_t* Entry = &Entries[3 * Body[768 + I]];
                        Want.insert(Want.end(), {Entry[2], Entry[1], Entry[0]});
                    }
                } else {
                    Body = Sequence(Pixels * (Depth / 8));
                    Want = Swapped(Body, Depth / 8);
                }
                GLuint Texture = 0;
                ASSERT_TRUE(LoadTexture(Write("rows.tga", Tga(Width, 3, Depth, Body)), Texture));
                ASSERT_EQ(GLRec.Uploads.size(), 1u);
                EXPECT_EQ(GLRec.Uploads[0].Data, Want);
                EXPECT_EQ(GLRec.UnpackAlignment, Alignment);
            }
}

TEST_F(TexturesTest, LineDependsOnTheBuildAndShowsOtherDepths) {
    std::string Path = Write("d16.tga", Tga(2, 1, 16, {1, 2, 3, 4}));
    GLuint Texture = 0;
    ASSERT_TRUE(LoadTexture(Path, Texture));
    EXPECT_EQ(Fake.Stdout, Path + " 2 1 16\n");
    EXPECT_EQ(CallsNamed("glGenTextures").size(), 1u);
    EXPECT_TRUE(CallsNamed("gluBuild2DMipmaps").empty());
    EXPECT_EQ(Texture, GLRec.Generated.back());

    Fake.ReportLoaded = false;  // the Windows build writes no line
    Fake.Stdout.clear();
    Path = Write("d24.tga", Tga(1, 1, 24, {1, 2, 3}));
    ASSERT_TRUE(LoadTexture(Path, Texture));
    EXPECT_EQ(Fake.Stdout, "");
    ASSERT_EQ(GLRec.Uploads.size(), 1u);
    EXPECT_EQ(GLRec.Uploads[0].Data, (TBytes{3, 2, 1}));
}

TEST_F(TexturesTest, FailuresCreateNothingAndLeaveTheTarget) {
    struct TCase {
        const char* Name;
        TBytes File;  // empty: no file at all
        bool FailWrites;
        std::string Stdout;  // with <path> for the file's path
        bool Directory = false;  // a directory where the file would be
    } Cases[] = {
        {"missing file", {}, false, "File not found :<path>\n"},
        // Linux would open it, and its read fail without a word.
        {"directory", {}, false, "File not found :<path>\n", true},
        {"ends before its pixels", Tga(2, 2, 24, TBytes(11, 0)), false, ""},
        {"ends before its palette", Tga(2, 1, 8, TBytes(100, 0)), false, ""},
        {"huge size in a tiny file", Tga(65535, 65535, 32, {}), false, ""},
        {"console line cannot be written", PaletteImage(), true, ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        ResetFake();
        InstallGLRecorder();
        Allocs = TAllocLog();
        std::string Path = C.File.empty() ? (Dir / "absent.tga").string() : Write("bad.tga", C.File);
        if (C.Directory) fs::create_directory(Path);
        Fake.FailWrites = C.FailWrites;
        GLuint Texture = 77;
        long FilesBefore = OpenFiles();
        EXPECT_FALSE(LoadTexture(Path, Texture));
        EXPECT_EQ(Texture, 77u);
        EXPECT_TRUE(GLRec.Calls.empty());
        std::string Want = C.Stdout;
        if (Want.find("<path>") != std::string::npos) Want.replace(Want.find("<path>"), 6, Path);
        EXPECT_EQ(Fake.Stdout, Want);
        EXPECT_EQ(Fake.MissingFiles.size(), C.File.empty() ? 1u : 0u);
        EXPECT_LE(Allocs.Largest, 64u);
        EXPECT_EQ(Allocs.Live, 0);
        EXPECT_EQ(OpenFiles(), FilesBefore);
        if (!C.File.empty()) {
            EXPECT_TRUE(Renamable(Path));
        }
    }
}

// A superuser may open the file for writing anyway, so this bites only for
// ordinary users; the mode left behind is checked for all.
TEST_F(TexturesTest, OpensReadOnlySoAReadOnlyFileLoads) {
    std::string Path = Write("ro.tga", Tga(1, 1, 32, {1, 2, 3, 4}));
    fs::permissions(Path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    FileMode = fmOpenReadWrite;
    GLuint Texture = 0;
    EXPECT_TRUE(LoadTexture(Path, Texture));
    EXPECT_NE(Texture, 0u);
    EXPECT_EQ(FileMode & 3, fmOpenRead);
    ASSERT_EQ(GLRec.Uploads.size(), 1u);
    EXPECT_EQ(GLRec.Uploads[0].Data, (TBytes{3, 2, 1, 4}));
}
