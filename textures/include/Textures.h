// SPDX-License-Identifier: Zlib
// Textures: uncompressed TGA images turned into mipmapped GL textures.
//
// Decoding (stream to pixel buffer) is separate from the GL side, so it can
// be used without a context: ReadTga/DecodeTga give the pixels LoadTexture
// would hand to CreateTexture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "opengl15.h"

typedef uint8_t TbyteArray[1024];  // declared bound plays no part
typedef uint8_t* PbyteArray;       // pixel buffers are heap blocks of any length

// A decoded image: pixels as OpenGL takes them (red first), rows in file order.
// Depth is the header's bit count, 24 for a palette image. Data holds
// Width * Height * (Depth div 8) bytes (Size), from TgaMalloc; null when empty.
struct TTgaImage {
    uint16_t Width;
    uint16_t Height;
    uint16_t Depth;
    PbyteArray Data;
    size_t Size;
};

// Reads one image from the current position of F. On failure (the stream
// ends before the data the header announces, memory runs out, F cannot seek
// to learn how much is left) returns false
// with nothing allocated and Image empty. Never allocates more than the
// rest of the stream can fill. Does not close F.
bool ReadTga(std::FILE* F, TTgaImage& Image);

// The same from Len bytes in memory.
bool DecodeTga(const uint8_t* Bytes, size_t Len, TTgaImage& Image);

// Frees Image.Data and empties Image.
void FreeTga(TTgaImage& Image);

// Where pixel buffers come from; tests replace them to watch or fail
// allocations. Default: std::malloc and std::free.
extern void* (*TgaMalloc)(size_t Size);
extern void (*TgaFree)(void* Block);

bool LoadTexture(const std::string& FileName, GLuint& Texture);
GLuint CreateTexture(uint16_t Width, uint16_t Height, uint16_t Depth, const void* Data);
void SwapRedBlue(PbyteArray Data, int32_t Count, int32_t Stride);
