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

// The widest and tallest picture the reader accepts, in pixels. The game's own pictures are at most 512 on a
// side; 4096 is far above anything drawn for it, and no more than the texture size any GL the game runs on
// accepts (the GL tests load a picture of this size as a texture of this size). It bounds what one file
// can make the reader take: 64 MiB of pixels, and for run-length data read from a file at most 80 MiB more.
// A larger picture is refused, with a reason, before any of its memory is taken; one of width or height 0
// has no pixels and stays a record of its size.
inline constexpr int kTgaMaxSide = 4096;

// Reads and decodes the file at `path`: the header, then the image data in one read, never past what the
// header's picture can use; the result is what DecodeTGA gives on the file's bytes. Null when the file
// cannot be opened (after writing "\nUnable to load TGA File!" to standard output) or cannot be decoded;
// then `reason`, when given, receives a sentence saying why, valid until the next call. Anything but a
// regular file (a directory, a FIFO, a device) is refused without waiting on it, with no line on standard
// output. The caller releases the result with FreeTgaImage.
TgaImage* LoadTGA(const char* path, const char** reason = nullptr);

// Decodes a whole TGA file held in memory; reads nothing outside data[0, size). Null, with `reason`
// set when given, for anything that is not a picture this reader supports in full.
TgaImage* DecodeTGA(const uint8_t* data, size_t size, const char** reason = nullptr);

// Releases the pixel bytes, then the record. Null is ignored.
void FreeTgaImage(TgaImage* image);
