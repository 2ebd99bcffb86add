// tga_fuzz.cpp -- libFuzzer target for the TGA reader: every input is decoded from memory and, through an
// in-memory file, by LoadTGA too, and the two must agree. Sanitizers catch any stray read or write.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/memory_file.h"
#include "gfx/tga.h"

namespace {

// Touches every byte the image claims, so a record that lies about its size is caught by ASan.
unsigned Checksum(const TgaImage* image) {
    size_t bytes = static_cast<size_t>(image->width) * static_cast<size_t>(image->height) *
                   static_cast<size_t>(image->bytesPerPixel);
    if (bytes > 0 && image->pixels == nullptr) {
        std::abort();  // A picture with pixels must carry them
    }
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; i++) {
        sum = sum * 31u + image->pixels[i];
    }
    return sum;
}

bool SameImage(const TgaImage* a, const TgaImage* b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    if (a->width != b->width || a->height != b->height || a->bytesPerPixel != b->bytesPerPixel) {
        return false;
    }
    size_t bytes = static_cast<size_t>(a->width) * static_cast<size_t>(a->height) *
                   static_cast<size_t>(a->bytesPerPixel);
    return bytes == 0 || std::memcmp(a->pixels, b->pixels, bytes) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* reason = nullptr;
    TgaImage* decoded = DecodeTGA(data, size, &reason);
    if (decoded == nullptr && reason == nullptr) {
        std::abort();  // Every refusal says why
    }
    if (decoded != nullptr) {
        if (decoded->bytesPerPixel != 3 && decoded->bytesPerPixel != 4) {
            std::abort();
        }
        volatile unsigned sum = Checksum(decoded);
        (void)sum;
    }

    // LoadTGA reads only part of a file it cannot use all of; it must still decode exactly the same
    if (WriteMemoryFile(data, size)) {
        MemoryFilePath path = MemoryFileName();
        TgaImage* loaded = LoadTGA(path.text, &reason);
        if (!SameImage(decoded, loaded)) {
            std::abort();
        }
        FreeTgaImage(loaded);
    }
    FreeTgaImage(decoded);
    return 0;
}
