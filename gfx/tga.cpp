// tga.cpp -- the TGA reader: every size known and checked before the pixels are allocated, then the image
// data read in one go and converted in place.
//
// Index: the header; the size rules and the one gate to memory; conversions in place (with a byte-shuffle
// kernel chosen at run time where the processor has one); run-length packets, written in whole pieces;
// DecodeTGA; LoadTGA.
#include "gfx/tga.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/regular_file.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TAVREL_TGA_SSSE3 1
#endif

namespace {

constexpr size_t kHeaderBytes = 18;
constexpr uint8_t kRunLengthTrueColour = 10;  // Image type of run-length true-colour data
constexpr uint64_t kPacketPixels = 128;       // Most pixels one run-length packet can stand for
constexpr size_t kBufferAlignment = 64;       // bytes; read buffers and pixels start on a cache line
// Bytes allocated past the last pixel, so that run-length packets are written in whole 16- and 48-byte
// stores: a store that runs past its packet lands on pixels a later packet writes, or here
constexpr size_t kPixelSlack = 64;

// --- The header ------------------------------------------------------------------------------------------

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
    bool runLength = false;
    uint64_t dataOffset = 0;
    uint64_t pixelCount = 0;  // imageWidth * imageHeight, in 64 bits: 65535 squared does not fit an int
    uint64_t pixelBytes = 0;  // Bytes of the decoded pixels; at most 65535 * 65535 * 4, under 2^34
};

// Reads the header by the format's own relative moves and settles which decoding applies. Needs only the
// 18 header bytes; false, with the reason, for a header this reader cannot decode.
bool ReadHeader(const uint8_t* data, size_t size, TgaHeader* header, const char** reason) {
    if (data == nullptr || size < kHeaderBytes) {
        *reason = "the file is shorter than the 18-byte TGA header";
        return false;
    }
    const uint8_t* at = data;
    // Offset 0, ID length: the size of the image ID that follows the header
    header->idLength = *at++;
    // Offset 1, colour map type: never examined
    at += 1;
    // Offset 2, image type: 10 selects run-length decoding
    header->imageType = *at++;
    // Offsets 3 to 11, the colour map fields (5 bytes), x origin and y origin: skipped
    at += 9;
    // Offsets 12 and 14, image width and height: unsigned, little-endian
    header->imageWidth = static_cast<uint16_t>(at[0] | at[1] << 8);
    at += 2;
    header->imageHeight = static_cast<uint16_t>(at[0] | at[1] << 8);
    at += 2;
    // Offset 16, pixel depth: bits per pixel
    header->pixelDepth = *at++;
    // Offset 17, image descriptor (alpha bits and origin bits never examined), then the image ID: skipped
    header->dataOffset = static_cast<uint64_t>(at - data) + 1 + header->idLength;

    int depth = header->pixelDepth;
    header->runLength = header->imageType == kRunLengthTrueColour;
    if (header->runLength) {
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
    header->pixelBytes = header->pixelCount * static_cast<uint64_t>(header->bytesPerPixel);
    return true;
}

// --- The size rules and the one gate to memory ------------------------------------------------------------

// Whether `dataBytes` of image data can hold the header's pixels, known before anything is allocated.
// Uncompressed data needs every pixel; run-length data at least one header and one pixel per 128 pixels.
bool DataCanHold(const TgaHeader& header, uint64_t dataBytes) {
    uint64_t filePixel = static_cast<uint64_t>(header.fileBytesPerPixel);
    if (header.runLength) {
        return dataBytes / (1 + filePixel) >= (header.pixelCount + kPacketPixels - 1) / kPacketPixels;
    }
    return dataBytes / filePixel >= header.pixelCount;
}

// The most image data that decoding can use: a run-length pixel costs at most a packet header and itself.
// Whatever follows (a footer, trailing bytes) is never read.
uint64_t MostDataUsed(const TgaHeader& header) {
    uint64_t perPixel = static_cast<uint64_t>(header.fileBytesPerPixel) + (header.runLength ? 1 : 0);
    return header.pixelCount * perPixel;
}

// Within the cap every size below fits a size_t, even a 32-bit one: pixels with their slack, and the most
// run-length data a file can hand over (a packet header per pixel).
constexpr uint64_t kMostPixels = uint64_t{kTgaMaxSide} * kTgaMaxSide;
static_assert(kMostPixels * 4 + kPixelSlack + kBufferAlignment <= SIZE_MAX);
static_assert(kMostPixels * 5 + kBufferAlignment <= SIZE_MAX);

TgaImage* Fail(const char** reason, const char* why) {
    if (reason != nullptr) {
        *reason = why;
    }
    return nullptr;
}

// aligned_alloc wants a multiple of the alignment. The pixels start on a cache line: malloc puts a large
// block 16 bytes past a page boundary, and a large read into such an address runs several times slower
// here than into an aligned one.
uint8_t* AllocateAligned(uint64_t bytes) {
    size_t rounded =
        (static_cast<size_t>(bytes) + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    return static_cast<uint8_t*>(std::aligned_alloc(kBufferAlignment, rounded));
}

// All the memory one decode works in.
struct Allocation {
    TgaImage* image = nullptr;   // The record, with its pixel bytes (none for a width or height of 0)
    uint8_t* staging = nullptr;  // Run-length data read from a file lands here first; null unless asked for
    size_t stagingBytes = 0;
};

void Release(Allocation* memory) {
    FreeTgaImage(memory->image);
    std::free(memory->staging);
    *memory = Allocation{};
}

// The one way from a header to memory, for uncompressed and run-length data, from memory or from a file:
// every check first (the image ID and enough image data within the file's `fileLength` bytes, the cap),
// then every allocation, the record, its pixels and, with `stageData`, a buffer for the image data as much
// of it as decoding can use. False, with the reason, and nothing allocated, for a picture refused.
bool CheckThenAllocate(const TgaHeader& header, uint64_t fileLength, bool stageData, Allocation* memory,
                       const char** why) {
    if (header.dataOffset > fileLength) {
        *why = "the image ID runs past the end of the file";
        return false;
    }
    const uint64_t dataBytes = fileLength - header.dataOffset;
    if (!DataCanHold(header, dataBytes)) {
        *why = "the image data ends before the last pixel";
        return false;
    }
    // A picture of no pixels takes no memory, whatever its other side says
    if (header.pixelCount > 0 && (header.imageWidth > kTgaMaxSide || header.imageHeight > kTgaMaxSide)) {
        *why = "the picture is wider or taller than 4096 pixels, the largest this reader accepts";
        return false;
    }
    *memory = Allocation{};
    memory->image = static_cast<TgaImage*>(std::malloc(sizeof(TgaImage)));
    if (memory->image == nullptr) {
        *why = "out of memory for the image record";
        return false;
    }
    memory->image->bytesPerPixel = header.bytesPerPixel;
    memory->image->width = header.imageWidth;
    memory->image->height = header.imageHeight;
    memory->image->pixels = nullptr;
    if (header.pixelBytes == 0) {
        return true;
    }
    memory->image->pixels = AllocateAligned(header.pixelBytes + kPixelSlack);
    if (memory->image->pixels == nullptr) {
        Release(memory);
        *why = "out of memory for the pixels";
        return false;
    }
    if (stageData) {
        uint64_t used = MostDataUsed(header);
        memory->stagingBytes = static_cast<size_t>(dataBytes < used ? dataBytes : used);
        memory->staging = AllocateAligned(memory->stagingBytes);
        if (memory->staging == nullptr) {
            Release(memory);
            *why = "out of memory for the image data";
            return false;
        }
    }
    return true;
}

// --- Conversions in place: file order to red, green, blue (alpha) ---------------------------------------

#ifdef TAVREL_TGA_SSSE3
// Where each byte of 16 converted three-byte pixels (48 bytes, three vectors) comes from: output byte o is
// input byte 3 * (o / 3) + 2 - o % 3. pick[v][s] gathers, for output vector v, the bytes lying in input
// vector s; -128 gathers nothing.
struct BgrShuffles {
    alignas(16) int8_t pick[3][3][16];
};

constexpr BgrShuffles MakeBgrShuffles() {
    BgrShuffles shuffles{};
    for (int v = 0; v < 3; v++) {
        for (int s = 0; s < 3; s++) {
            for (int b = 0; b < 16; b++) {
                int o = 16 * v + b;
                int from = 3 * (o / 3) + 2 - o % 3;
                shuffles.pick[v][s][b] = (from / 16 == s) ? static_cast<int8_t>(from % 16) : int8_t{-128};
            }
        }
    }
    return shuffles;
}

constexpr BgrShuffles kBgrShuffles = MakeBgrShuffles();

// Sixteen pixels at a time, `in` to `out` (the same place or apart): all three input vectors are loaded
// before any output is stored. Returns the pixels converted, a multiple of 16.
__attribute__((target("ssse3"))) size_t SwapRedBlue24Ssse3(uint8_t* out, const uint8_t* in, size_t count) {
    __m128i pick[3][3];
    for (int v = 0; v < 3; v++) {
        for (int s = 0; s < 3; s++) {
            pick[v][s] = _mm_load_si128(reinterpret_cast<const __m128i*>(kBgrShuffles.pick[v][s]));
        }
    }
    size_t done = 0;
    for (; done + 16 <= count; done += 16, in += 48, out += 48) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        __m128i first = _mm_or_si128(_mm_shuffle_epi8(a, pick[0][0]), _mm_shuffle_epi8(b, pick[0][1]));
        __m128i second = _mm_or_si128(_mm_shuffle_epi8(a, pick[1][0]), _mm_shuffle_epi8(b, pick[1][1]));
        second = _mm_or_si128(second, _mm_shuffle_epi8(c, pick[1][2]));
        __m128i third = _mm_or_si128(_mm_shuffle_epi8(b, pick[2][1]), _mm_shuffle_epi8(c, pick[2][2]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), second);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), third);
    }
    return done;
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// Blue and red of each three-byte pixel exchanged, from `in` to `out` (the same place or apart).
void SwapRedBlue24(uint8_t* out, const uint8_t* in, size_t count) {
    size_t done = 0;
#ifdef TAVREL_TGA_SSSE3
    if (HasSsse3()) {
        done = SwapRedBlue24Ssse3(out, in, count);
    }
#endif
    for (size_t i = 3 * done; i < 3 * count; i += 3) {
        uint8_t blue = in[i];
        uint8_t green = in[i + 1];
        uint8_t red = in[i + 2];
        out[i] = red;
        out[i + 1] = green;
        out[i + 2] = blue;
    }
}

void SwapRedBlue24(uint8_t* pixels, size_t count) {
    SwapRedBlue24(pixels, pixels, count);
}

// Blue and red of one little-endian four-byte pixel exchanged; green and alpha stay.
inline uint32_t SwapRedBlue(uint32_t bgra) {
    return (bgra & 0xFF00FF00u) | ((bgra >> 16) & 0xFFu) | ((bgra & 0xFFu) << 16);
}

inline void SwapRedBlueAt(uint8_t* pixel) {
    uint32_t word = 0;
    std::memcpy(&word, pixel, 4);
    word = SwapRedBlue(word);
    std::memcpy(pixel, &word, 4);
}

// Blue and red of each four-byte pixel exchanged. The fixed-size inner loop lets the compiler turn each
// block into vector shifts and masks even at -O2; the rest goes one pixel at a time.
void SwapRedBlue32(uint8_t* pixels, size_t count) {
    constexpr size_t kBlock = 16;  // pixels
    for (; count >= kBlock; count -= kBlock, pixels += 4 * kBlock) {
        for (size_t i = 0; i < kBlock; i++) {
            SwapRedBlueAt(pixels + 4 * i);
        }
    }
    for (size_t i = 0; i < count; i++) {
        SwapRedBlueAt(pixels + 4 * i);
    }
}

void SwapRedBlue(uint8_t* pixels, size_t count, int bytesPerPixel) {
    if (bytesPerPixel == 4) {
        SwapRedBlue32(pixels, count);
    } else {
        SwapRedBlue24(pixels, count);
    }
}

// `count` little-endian 16-bit words (1 attribute bit, then 5 bits each of red, green, blue) stored in the
// last 2 * count bytes of `pixels`, spread forward into 3 bytes each: each channel in the top five bits
// of its byte, the low three bits 0, the attribute bit dropped. Pixel i's bytes end at 3i + 3, which never
// passes word i + 1 at count + 2i + 2, so no write reaches a word not yet read.
void Convert16(uint8_t* pixels, size_t count) {
    const uint8_t* words = pixels + count;
    for (size_t i = 0; i < count; i++) {
        unsigned word = words[2 * i] | words[2 * i + 1] << 8;
        pixels[3 * i + 0] = static_cast<uint8_t>((word >> 7) & 0xF8);
        pixels[3 * i + 1] = static_cast<uint8_t>((word >> 2) & 0xF8);
        pixels[3 * i + 2] = static_cast<uint8_t>((word << 3) & 0xFF);
    }
}

// Where uncompressed image data must be put so that it converts in place: at the start of the pixels, or
// for 16-bit words at their end.
uint8_t* UncompressedDestination(const TgaHeader& header, TgaImage* image) {
    return image->pixels +
           (header.pixelBytes - header.pixelCount * static_cast<uint64_t>(header.fileBytesPerPixel));
}

void ConvertUncompressed(const TgaHeader& header, TgaImage* image) {
    size_t count = static_cast<size_t>(header.pixelCount);
    if (header.pixelDepth == 16) {
        Convert16(image->pixels, count);
    } else {
        // Rows follow one another in the file as in the image, so they convert as one stream
        SwapRedBlue(image->pixels, count, header.bytesPerPixel);
    }
}

// --- Run-length packets ----------------------------------------------------------------------------------

// Packets not bound to rows: a header byte h, then one pixel written (h & 127) + 1 times when its high bit
// is set, or h + 1 pixels each written once when it is clear. A packet that reaches past the last pixel is
// cut there, raw or run alike. False when the data runs dry before the last pixel.
//
// Pictures are mostly short packets, so each packet is written in whole 16-byte pieces rather than pixel
// by pixel: a piece that runs past its packet lands on pixels the following packets write, or in the
// kPixelSlack bytes past the last pixel. Reads never pass the end of the data.

// A run of a four-byte pixel: four copies per store.
inline void Run32(uint8_t* out, const uint8_t* in, size_t count) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, in, 4);
    pixel = SwapRedBlue(pixel);
    uint32_t four[4] = {pixel, pixel, pixel, pixel};
    for (size_t i = 0; i < count; i += 4) {
        std::memcpy(out + 4 * i, four, 16);
    }
}

// Raw four-byte pixels, four per piece while whole pieces can be read, then one at a time.
inline void Raw32(uint8_t* out, const uint8_t* in, size_t count, size_t readable) {
    size_t i = 0;
    if (readable >= 4 * count + 12) {
        for (; i < count; i += 4) {
            uint32_t four[4];
            std::memcpy(four, in + 4 * i, 16);
            for (uint32_t& pixel : four) {
                pixel = SwapRedBlue(pixel);
            }
            std::memcpy(out + 4 * i, four, 16);
        }
        return;
    }
    for (; i < count; i++) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, in + 4 * i, 4);
        pixel = SwapRedBlue(pixel);
        std::memcpy(out + 4 * i, &pixel, 4);
    }
}

// A three-byte pixel, converted, in the low three bytes of a word: stored whole, its fourth byte lands on
// the next pixel, which is written after it, or in the slack.
inline uint32_t BgrToRgbWord(const uint8_t* in) {
    return uint32_t{in[2]} | uint32_t{in[1]} << 8 | uint32_t{in[0]} << 16;
}

// A run of a three-byte pixel: one word store per copy.
inline void Run24(uint8_t* out, const uint8_t* in, size_t count) {
    uint32_t pixel = BgrToRgbWord(in);
    for (size_t i = 0; i < count; i++) {
        std::memcpy(out + 3 * i, &pixel, 4);
    }
}

// Raw three-byte pixels: sixteen at a time where the processor can shuffle bytes, the rest one word
// store each.
inline void Raw24(uint8_t* out, const uint8_t* in, size_t count) {
    size_t done = 0;
#ifdef TAVREL_TGA_SSSE3
    if (count >= 16 && HasSsse3()) {
        done = SwapRedBlue24Ssse3(out, in, count);
    }
#endif
    for (size_t i = done; i < count; i++) {
        uint32_t pixel = BgrToRgbWord(in + 3 * i);
        std::memcpy(out + 3 * i, &pixel, 4);
    }
}

// Packets of kBytes-byte pixels (3 or 4), not bound to rows. A packet that reaches past the last pixel is
// cut there, raw or run alike; false when the data runs dry before the last pixel.
template <size_t kBytes>
bool DecodeRunLengthOf(const uint8_t* in, const uint8_t* end, uint8_t* out, uint64_t pixelCount) {
    uint64_t written = 0;
    while (written < pixelCount) {
        if (in == end) {
            return false;
        }
        uint8_t packetHeader = *in++;
        uint64_t left = pixelCount - written;
        size_t count = (packetHeader & 0x7Fu) + 1u;
        if (count > left) {
            count = static_cast<size_t>(left);
        }
        size_t readable = static_cast<size_t>(end - in);
        if (packetHeader & 0x80u) {
            if (readable < kBytes) {
                return false;
            }
            if constexpr (kBytes == 4) {
                Run32(out, in, count);
            } else {
                Run24(out, in, count);
            }
            in += kBytes;
        } else {
            if (readable / kBytes < count) {
                return false;
            }
            if constexpr (kBytes == 4) {
                Raw32(out, in, count, readable);
            } else {
                Raw24(out, in, count);
            }
            in += kBytes * count;
        }
        out += kBytes * count;
        written += count;
    }
    return true;
}

bool DecodeRunLength(const uint8_t* in, const uint8_t* end, uint8_t* out, uint64_t pixelCount,
                     int bytesPerPixel) {
    if (bytesPerPixel == 4) {
        return DecodeRunLengthOf<4>(in, end, out, pixelCount);
    }
    return DecodeRunLengthOf<3>(in, end, out, pixelCount);
}

}  // namespace

// --- DecodeTGA -------------------------------------------------------------------------------------------

TgaImage* DecodeTGA(const uint8_t* data, size_t size, const char** reason) {
    const char* why = nullptr;
    TgaHeader header;
    Allocation memory;
    if (!ReadHeader(data, size, &header, &why) || !CheckThenAllocate(header, size, false, &memory, &why)) {
        return Fail(reason, why);
    }
    TgaImage* image = memory.image;
    if (image->pixels == nullptr) {
        return image;
    }
    const uint8_t* imageData = data + header.dataOffset;
    if (header.runLength) {
        if (!DecodeRunLength(imageData, data + size, image->pixels, header.pixelCount,
                             header.bytesPerPixel)) {
            Release(&memory);
            return Fail(reason, "the run-length data ends before the last pixel");
        }
        return image;
    }
    std::memcpy(UncompressedDestination(header, image), imageData,
                static_cast<size_t>(header.pixelCount) * static_cast<size_t>(header.fileBytesPerPixel));
    ConvertUncompressed(header, image);
    return image;
}

// --- LoadTGA ---------------------------------------------------------------------------------------------

namespace {

// Reads exactly `bytes` bytes at the file's current position into `out`, in one read.
bool ReadExactly(FILE* file, uint8_t* out, size_t bytes) {
    return bytes == 0 || std::fread(out, 1, bytes, file) == bytes;
}

// Measures and decodes a file already open, of `fileLength` bytes; the caller closes it. The header says
// how much of the file decoding can use, and the length whether it is there, before anything is allocated.
TgaImage* LoadOpenFile(FILE* file, uint64_t fileLength, const char** reason) {
    uint8_t headerBytes[kHeaderBytes] = {};
    size_t got = std::fread(headerBytes, 1, kHeaderBytes, file);
    if (std::ferror(file) != 0) {
        return Fail(reason, "the file cannot be read");
    }
    const char* why = nullptr;
    TgaHeader header;
    Allocation memory;
    if (!ReadHeader(headerBytes, got, &header, &why) ||
        !CheckThenAllocate(header, fileLength, header.runLength, &memory, &why)) {
        return Fail(reason, why);
    }
    TgaImage* image = memory.image;
    if (image->pixels == nullptr) {
        return image;
    }
    if (std::fseek(file, static_cast<long>(header.dataOffset), SEEK_SET) != 0) {
        Release(&memory);
        return Fail(reason, "the file cannot be read");
    }

    if (header.runLength) {
        // Read whole into its own buffer and decoded from there into the pixels
        size_t read = std::fread(memory.staging, 1, memory.stagingBytes, file);
        bool decoded = DecodeRunLength(memory.staging, memory.staging + read, image->pixels,
                                       header.pixelCount, header.bytesPerPixel);
        std::free(memory.staging);
        memory.staging = nullptr;
        if (!decoded) {
            Release(&memory);
            return Fail(reason, "the run-length data ends before the last pixel");
        }
        return image;
    }
    // Uncompressed data goes straight into its place among the pixels and is converted there
    size_t bytes = static_cast<size_t>(header.pixelCount) * static_cast<size_t>(header.fileBytesPerPixel);
    if (!ReadExactly(file, UncompressedDestination(header, image), bytes)) {
        // The file shrank since its length was taken
        Release(&memory);
        return Fail(reason, "the image data ends before the last pixel");
    }
    ConvertUncompressed(header, image);
    return image;
}

}  // namespace

TgaImage* LoadTGA(const char* path, const char** reason) {
    if (path == nullptr) {
        return Fail(reason, "no path");
    }
    // Opened without blocking: a FIFO in a picture's place would otherwise hold the start until some
    // writer came. On the regular files that are read the flag changes nothing.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const char* why = std::strerror(errno);
        std::printf("\nUnable to load TGA File!\n");
        return Fail(reason, why);
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        close(fd);
        return Fail(reason, "the file cannot be read");
    }
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        return Fail(reason, NotARegularFile(status.st_mode));
    }
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return Fail(reason, "the file cannot be read");
    }
    // Every read below is one piece straight into its final place; the stream's own buffer would only
    // add a copy and, on each seek, a read thrown away
    std::setvbuf(file, nullptr, _IONBF, 0);
    TgaImage* image = LoadOpenFile(file, static_cast<uint64_t>(status.st_size), reason);
    std::fclose(file);
    return image;
}

void FreeTgaImage(TgaImage* image) {
    if (image == nullptr) {
        return;
    }
    std::free(image->pixels);
    std::free(image);
}
