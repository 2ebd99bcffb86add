// tga_writer.h -- makes TGA files for tests: any header, any body, and whole picture trees of flat colours.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/pictures.h"

using Bytes = std::vector<uint8_t>;

// An 18-byte TGA header followed by `idLength` bytes of image ID.
inline Bytes TgaHeader(int imageType, int width, int height, int depth, int descriptor = 0,
                       int idLength = 0) {
    const uint8_t fields[18] = {static_cast<uint8_t>(idLength),
                                0,
                                static_cast<uint8_t>(imageType),
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                static_cast<uint8_t>(width & 0xFF),
                                static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height & 0xFF),
                                static_cast<uint8_t>(height >> 8),
                                static_cast<uint8_t>(depth),
                                static_cast<uint8_t>(descriptor)};
    // Made at its whole size and filled in place: GCC 12 takes growing a vector of a known 18 bytes for a
    // write out of bounds
    Bytes header(sizeof fields + static_cast<size_t>(idLength), uint8_t{'i'});
    std::copy(fields, fields + sizeof fields, header.begin());
    return header;
}

inline Bytes Join(const Bytes& a, const Bytes& b) {
    Bytes joined(a.size() + b.size());
    std::copy(a.begin(), a.end(), joined.begin());
    std::copy(b.begin(), b.end(), joined.begin() + static_cast<long>(a.size()));
    return joined;
}

// An uncompressed 32-bit image of one colour (r, g, b, a), stored blue, green, red, alpha.
inline Bytes FlatTga32(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    Bytes file = TgaHeader(2, width, height, 32, 8);
    for (int i = 0; i < width * height; i++) {
        file.insert(file.end(), {b, g, r, a});
    }
    return file;
}

// An uncompressed 24-bit image of one colour.
inline Bytes FlatTga24(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    Bytes file = TgaHeader(2, width, height, 24);
    for (int i = 0; i < width * height; i++) {
        file.insert(file.end(), {b, g, r});
    }
    return file;
}

inline bool WriteBytes(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // An empty vector's data() may be null, which fwrite must not be handed even for zero bytes
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// The flat colour of each slot in a test picture tree: distinct, so a pixel read back names its slot.
struct SlotColour {
    uint8_t r, g, b;
};
inline SlotColour SlotColourOf(int slot) {
    return SlotColour{static_cast<uint8_t>(40 + slot * 8), static_cast<uint8_t>(250 - slot * 9),
                      static_cast<uint8_t>((slot * 67) % 256)};
}

// Whether a colour read back is `want`, allowing the step or two by which filtering a flat texture rounds.
inline bool NearColour(int r, int g, int b, SlotColour want) {
    constexpr int kTolerance = 3;
    return std::abs(r - want.r) <= kTolerance && std::abs(g - want.g) <= kTolerance &&
           std::abs(b - want.b) <= kTolerance;
}

// The slot whose flat colour a pixel shows (slot colours differ by 8 in red), or -1 for any other colour.
inline int SlotShowing(int r, int g, int b) {
    for (int slot = 0; slot < SLOT_COUNT; slot++) {
        if (NearColour(r, g, b, SlotColourOf(slot))) {
            return slot;
        }
    }
    return -1;
}
