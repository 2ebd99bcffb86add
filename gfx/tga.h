// tga.h -- the Truevision TGA reader: true-colour pictures, uncompressed or run-length, into RGB(A) bytes.
// No GL here: the texture loader uploads what this hands out, the tests and the fuzzer call it directly.
#pragma once

#include <cstddef>
#include <cstdint>

// A decoded picture. Rows follow one another without padding, in the order the file stores them.
struct TgaImage {
    int32_t bytesPerPixel;  // 3 (red, green, blue) or 4 (red, green, blue, alpha)
    int32_t width;          // Pixels per row, from the file's unsigned 16-bit field
    int32_t height;         // Rows, from the file's unsigned 16-bit field
    uint8_t* pixels;        // width * height * bytesPerPixel bytes; null when width or height is 0
};

// Reads and decodes the file at `path`: the header, then the image data in one read, never past what the
// header's picture can use; the result is what DecodeTGA gives on the file's bytes. Null when the file
// cannot be opened (after writing "\nUnable to load TGA File!" to standard output) or cannot be decoded;
// then `reason`, when given, receives a sentence saying why, valid until the next call. The caller
// releases the result with FreeTgaImage.
TgaImage* LoadTGA(const char* path, const char** reason = nullptr);

// Decodes a whole TGA file held in memory; reads nothing outside data[0, size). Null, with `reason`
// set when given, for anything that is not a picture this reader supports in full.
TgaImage* DecodeTGA(const uint8_t* data, size_t size, const char** reason = nullptr);

// Releases the pixel bytes, then the record. Null is ignored.
void FreeTgaImage(TgaImage* image);
