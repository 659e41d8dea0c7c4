// libFuzzer target over the TGA decoder: the bytes are decoded once from
// memory and once through a stream, and both paths must agree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Textures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Len) {
    TTgaImage FromMemory;
    bool MemoryOk = DecodeTga(Bytes, Len, FromMemory);
    if (MemoryOk) {
        size_t Want = size_t(FromMemory.Width) * FromMemory.Height * (FromMemory.Depth / 8);
        if (FromMemory.Size != Want || !FromMemory.Data) std::abort();
        // Touch every byte, so a short buffer shows up under the sanitiser.
        volatile uint8_t Sum = 0;
        for (size_t I = 0; I < FromMemory.Size; ++I) Sum = Sum + FromMemory.Data[I];
    }

    // fmemopen refuses an empty buffer; a stream with nothing in it then
    // comes from a temporary file.
    std::FILE* F = Len > 0 ? fmemopen(const_cast<uint8_t*>(Bytes), Len, "rb") : std::tmpfile();
    if (!F) std::abort();
    TTgaImage FromStream;
    bool StreamOk = ReadTga(F, FromStream);
    std::fclose(F);
    if (StreamOk != MemoryOk) std::abort();
    if (StreamOk && (FromStream.Size != FromMemory.Size || FromStream.Depth != FromMemory.Depth ||
                     std::memcmp(FromStream.Data, FromMemory.Data, FromStream.Size) != 0))
        std::abort();
    FreeTga(FromStream);
    FreeTga(FromMemory);
    return 0;
}
