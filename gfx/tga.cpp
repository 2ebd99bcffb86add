// tga.cpp -- the TGA reader: the whole file read in one go, then decoded from memory in one pass, with
// every size known and checked before the pixels are allocated.
//
// Index: header fields; pixel conversions; the three decodings (16-bit, direct, run-length);
// DecodeTGA; LoadTGA.
#include "gfx/tga.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 18;
constexpr uint8_t kRunLengthTrueColour = 10;  // Image type of run-length true-colour data
constexpr uint64_t kPacketPixels = 128;       // Most pixels one run-length packet can stand for
constexpr size_t kBufferAlignment = 64;       // bytes; the read buffer starts on a cache line

// The fields the reader uses, with what follows from them.
struct TgaHeader {
    uint8_t idLength = 0;      // Bytes of image ID between the header and the image data
    uint8_t imageType = 0;     // 10: run-length true colour; every other type is read as uncompressed
    uint16_t imageWidth = 0;   // Pixels per row
    uint16_t imageHeight = 0;  // Rows
    uint8_t pixelDepth = 0;    // Bits per pixel in the file
    // Derived: bytes per pixel in the file and in the decoded image, and where the image data starts
    int fileBytesPerPixel = 0;
    int bytesPerPixel = 0;
    size_t dataOffset = 0;
    uint64_t pixelCount = 0;  // imageWidth * imageHeight, in 64 bits: 65535 squared does not fit an int
};

// Reads the header by the format's own relative moves and settles which decoding applies. Needs only the
// 18 header bytes; false, with the reason, for a header this reader cannot decode.
bool ReadHeader(const uint8_t* data, size_t size, TgaHeader* header, const char** reason) {
    if (size < kHeaderBytes) {
        *reason = "the file is shorter than the 18-byte TGA header";
        return false;
    }
    const uint8_t* at = data;
    header->idLength = *at++;  // ID length
    at += 1;                   // Colour map type: never examined
    header->imageType = *at++;
    at += 9;  // Colour map specification (5 bytes), x origin and y origin: skipped
    header->imageWidth = static_cast<uint16_t>(at[0] | at[1] << 8);
    at += 2;
    header->imageHeight = static_cast<uint16_t>(at[0] | at[1] << 8);
    at += 2;
    header->pixelDepth = *at++;
    // Image descriptor (its alpha bits and origin bits are not examined), then the image ID: skipped
    header->dataOffset = static_cast<size_t>(at - data) + 1 + header->idLength;

    int depth = header->pixelDepth;
    if (header->imageType == kRunLengthTrueColour) {
        // Run-length pixels are written three or four bytes at a time; no other depth fits that
        if (depth != 24 && depth != 32) {
            *reason = "run-length data must have 24 or 32 bits per pixel";
            return false;
        }
        header->fileBytesPerPixel = depth / 8;
        header->bytesPerPixel = depth / 8;
    } else if (depth == 16) {
        header->fileBytesPerPixel = 2;
        header->bytesPerPixel = 3;
    } else if (depth == 24 || depth == 32) {
        header->fileBytesPerPixel = depth / 8;
        header->bytesPerPixel = depth / 8;
    } else {
        *reason = "unsupported pixel depth: uncompressed data must have 16, 24 or 32 bits per pixel";
        return false;
    }
    header->pixelCount = uint64_t{header->imageWidth} * header->imageHeight;
    return true;
}

// The most bytes of the file that decoding the header's picture can use: everything after is never read.
// A run-length pixel costs at most a packet header and one pixel.
uint64_t MostBytesUsed(const TgaHeader& header) {
    uint64_t perPixel = static_cast<uint64_t>(header.fileBytesPerPixel);
    if (header.imageType == kRunLengthTrueColour) {
        perPixel += 1;
    }
    return header.dataOffset + header.pixelCount * perPixel;
}

// --- Pixel conversions: file order to red, green, blue (alpha), `count` pixels from `in` to `out` --------

// Blue, green, red to red, green, blue.
void ConvertBgr(uint8_t* __restrict out, const uint8_t* __restrict in, size_t count) {
    for (size_t i = 0; i < count; i++) {
        out[3 * i + 0] = in[3 * i + 2];
        out[3 * i + 1] = in[3 * i + 1];
        out[3 * i + 2] = in[3 * i + 0];
    }
}

// Blue and red of one little-endian 32-bit pixel exchanged; green and alpha stay.
inline uint32_t SwapRedBlue(uint32_t bgra) {
    return (bgra & 0xFF00FF00u) | ((bgra >> 16) & 0xFFu) | ((bgra & 0xFFu) << 16);
}

// Blue, green, red, alpha to red, green, blue, alpha. The fixed-size inner loop lets the compiler turn
// each block into vector shifts and masks even at -O2; the rest goes one pixel at a time.
void ConvertBgra(uint8_t* __restrict out, const uint8_t* __restrict in, size_t count) {
    constexpr size_t kBlock = 16;  // pixels
    for (; count >= kBlock; count -= kBlock, in += 4 * kBlock, out += 4 * kBlock) {
        for (size_t i = 0; i < kBlock; i++) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, in + 4 * i, 4);
            pixel = SwapRedBlue(pixel);
            std::memcpy(out + 4 * i, &pixel, 4);
        }
    }
    for (size_t i = 0; i < count; i++) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, in + 4 * i, 4);
        pixel = SwapRedBlue(pixel);
        std::memcpy(out + 4 * i, &pixel, 4);
    }
}

void ConvertPixels(uint8_t* out, const uint8_t* in, size_t count, int bytesPerPixel) {
    if (bytesPerPixel == 4) {
        ConvertBgra(out, in, count);
    } else {
        ConvertBgr(out, in, count);
    }
}

// Little-endian words of 1 attribute bit and 5 bits each of red, green, blue, to three bytes: each channel
// in the top five bits of its byte, the low three bits 0, the attribute bit dropped.
void Convert16(uint8_t* __restrict out, const uint8_t* __restrict in, size_t count) {
    for (size_t i = 0; i < count; i++) {
        unsigned word = in[2 * i] | in[2 * i + 1] << 8;
        out[3 * i + 0] = static_cast<uint8_t>((word >> 7) & 0xF8);
        out[3 * i + 1] = static_cast<uint8_t>((word >> 2) & 0xF8);
        out[3 * i + 2] = static_cast<uint8_t>((word << 3) & 0xFF);
    }
}

// One file pixel converted and written `count` times. Three-byte pixels fill by doubling what is already
// written; four-byte pixels go as whole words.
void FillRun(uint8_t* out, const uint8_t* in, size_t count, int bytesPerPixel) {
    if (bytesPerPixel == 4) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, in, 4);
        pixel = SwapRedBlue(pixel);
        for (size_t i = 0; i < count; i++) {
            std::memcpy(out + 4 * i, &pixel, 4);
        }
        return;
    }
    ConvertBgr(out, in, 1);
    size_t filled = 3;
    size_t total = 3 * count;
    while (filled < total) {
        size_t chunk = (filled < total - filled) ? filled : total - filled;
        std::memcpy(out + filled, out, chunk);
        filled += chunk;
    }
}

// --- The decodings ---------------------------------------------------------------------------------------

// Run-length packets, not bound to rows: a header byte, then one pixel written (h & 127) + 1 times when
// its high bit is set, or (h + 1) pixels each written once when it is clear. A packet that reaches past
// the last pixel is cut there, raw or run alike. False when the data runs dry before the last pixel.
bool DecodeRunLength(const uint8_t* in, const uint8_t* end, uint8_t* out, uint64_t pixelCount,
                     int bytesPerPixel) {
    const size_t pixelBytes = static_cast<size_t>(bytesPerPixel);
    uint64_t written = 0;
    while (written < pixelCount) {
        if (in == end) {
            return false;
        }
        uint8_t packetHeader = *in++;
        uint64_t count = (packetHeader & 0x7Fu) + 1u;
        if (count > pixelCount - written) {
            count = pixelCount - written;
        }
        size_t pixels = static_cast<size_t>(count);
        size_t left = static_cast<size_t>(end - in);
        if (packetHeader & 0x80u) {
            if (left < pixelBytes) {
                return false;
            }
            FillRun(out, in, pixels, bytesPerPixel);
            in += pixelBytes;
        } else {
            if (left / pixelBytes < pixels) {
                return false;
            }
            ConvertPixels(out, in, pixels, bytesPerPixel);
            in += pixels * pixelBytes;
        }
        out += pixels * pixelBytes;
        written += count;
    }
    return true;
}

TgaImage* Fail(const char** reason, const char* why) {
    if (reason != nullptr) {
        *reason = why;
    }
    return nullptr;
}

}  // namespace

TgaImage* DecodeTGA(const uint8_t* data, size_t size, const char** reason) {
    const char* why = nullptr;
    TgaHeader header;
    if (data == nullptr || !ReadHeader(data, size, &header, &why)) {
        return Fail(reason, why != nullptr ? why : "no file data");
    }
    if (header.dataOffset > size) {
        return Fail(reason, "the image ID runs past the end of the file");
    }
    const uint8_t* imageData = data + header.dataOffset;
    const uint64_t dataBytes = size - header.dataOffset;
    const uint64_t fileBytesPerPixel = static_cast<uint64_t>(header.fileBytesPerPixel);
    const bool runLength = header.imageType == kRunLengthTrueColour;

    // Whether the data can hold the pixels is settled before anything is allocated. Uncompressed data
    // needs every pixel; run-length data needs at least one header and one pixel per 128 pixels.
    uint64_t leastDataBytes = header.pixelCount * fileBytesPerPixel;
    if (runLength) {
        leastDataBytes = (header.pixelCount + kPacketPixels - 1) / kPacketPixels * (1 + fileBytesPerPixel);
    }
    if (dataBytes < leastDataBytes) {
        return Fail(reason, "the image data ends before the last pixel");
    }
    const uint64_t pixelBytes = header.pixelCount * static_cast<uint64_t>(header.bytesPerPixel);
    if constexpr (sizeof(size_t) < sizeof(uint64_t)) {
        if (pixelBytes > SIZE_MAX) {
            return Fail(reason, "the picture is too large for this machine's address space");
        }
    }

    TgaImage* image = static_cast<TgaImage*>(std::malloc(sizeof(TgaImage)));
    if (image == nullptr) {
        return Fail(reason, "out of memory for the image record");
    }
    image->bytesPerPixel = header.bytesPerPixel;
    image->width = header.imageWidth;
    image->height = header.imageHeight;
    image->pixels = nullptr;
    if (pixelBytes == 0) {
        return image;
    }
    image->pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(pixelBytes)));
    if (image->pixels == nullptr) {
        FreeTgaImage(image);
        return Fail(reason, "out of memory for the pixels");
    }

    const size_t pixelCount = static_cast<size_t>(header.pixelCount);
    if (runLength) {
        if (!DecodeRunLength(imageData, imageData + dataBytes, image->pixels, header.pixelCount,
                             header.bytesPerPixel)) {
            FreeTgaImage(image);
            return Fail(reason, "the run-length data ends before the last pixel");
        }
    } else if (header.pixelDepth == 16) {
        Convert16(image->pixels, imageData, pixelCount);
    } else {
        // Rows follow one another in the file as in the image, so the rows convert as one stream
        ConvertPixels(image->pixels, imageData, pixelCount, header.bytesPerPixel);
    }
    return image;
}

TgaImage* LoadTGA(const char* path, const char** reason) {
    if (path == nullptr) {
        return Fail(reason, "no path");
    }
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        const char* why = std::strerror(errno);
        std::printf("\nUnable to load TGA File!\n");
        return Fail(reason, why);
    }

    // The header says how much of the file decoding can use at most; only that much is read, and never
    // more than the file holds, so neither a hostile header nor trailing data makes the buffer large.
    uint8_t headerBytes[kHeaderBytes] = {};
    size_t got = std::fread(headerBytes, 1, kHeaderBytes, file);
    if (std::ferror(file) != 0) {
        // A directory opens on this platform, and fails here
        std::fclose(file);
        return Fail(reason, "the file cannot be read");
    }
    TgaHeader header;
    const char* why = nullptr;
    if (!ReadHeader(headerBytes, got, &header, &why)) {
        std::fclose(file);
        return Fail(reason, why);
    }
    long fileLength = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        fileLength = std::ftell(file);
    }
    if (fileLength < 0 || std::fseek(file, static_cast<long>(kHeaderBytes), SEEK_SET) != 0) {
        std::fclose(file);
        return Fail(reason, "the file's length cannot be found");
    }
    uint64_t wanted = MostBytesUsed(header);
    if (static_cast<uint64_t>(fileLength) < wanted) {
        wanted = static_cast<uint64_t>(fileLength);
    }
    if constexpr (sizeof(size_t) < sizeof(uint64_t)) {
        if (wanted > SIZE_MAX - kBufferAlignment) {
            std::fclose(file);
            return Fail(reason, "the picture is too large for this machine's address space");
        }
    }
    size_t bufferBytes = static_cast<size_t>(wanted);
    if (bufferBytes < kHeaderBytes) {
        bufferBytes = kHeaderBytes;
    }
    // aligned_alloc wants a multiple of the alignment
    size_t allocated = (bufferBytes + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    uint8_t* buffer = static_cast<uint8_t*>(std::aligned_alloc(kBufferAlignment, allocated));
    if (buffer == nullptr) {
        std::fclose(file);
        return Fail(reason, "out of memory for the file's bytes");
    }
    std::memcpy(buffer, headerBytes, kHeaderBytes);
    size_t rest = std::fread(buffer + kHeaderBytes, 1, bufferBytes - kHeaderBytes, file);
    bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed) {
        std::free(buffer);
        return Fail(reason, "the file cannot be read");
    }

    // A file that shrank since its length was taken decodes from what could be read
    TgaImage* image = DecodeTGA(buffer, kHeaderBytes + rest, reason);
    std::free(buffer);
    return image;
}

void FreeTgaImage(TgaImage* image) {
    if (image == nullptr) {
        return;
    }
    std::free(image->pixels);
    std::free(image);
}
