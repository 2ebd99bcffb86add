// tga_hostile_test.cpp -- the TGA reader on crafted hostile files: short data, overlong packets, absurd
// headers, foreign depths and types. None may read or write outside a buffer (the ASan build checks),
// allocate more than the file can justify, or hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/unit/tga_cases.h"

namespace {

struct HostileCase {
    const char* says;
    Bytes file;
    TgaOutcome want;
};

// A header whose ID length field says `idLength` but with no ID bytes behind it.
Bytes HeaderClaimingId(int imageType, int width, int height, int depth, int idLength) {
    Bytes header = TgaHeader(imageType, width, height, depth);
    header[0] = static_cast<uint8_t>(idLength);
    return header;
}

Bytes FirstBytes(Bytes bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

// The TGA 2.0 footer: extension and developer offsets (none), then the signature with its terminator.
Bytes Footer() {
    Bytes footer(8, 0);
    for (char c : std::string("TRUEVISION-XFILE.")) {
        footer.push_back(static_cast<uint8_t>(c));
    }
    footer.push_back(0);
    return footer;
}

TEST(TgaHostile, CraftedFiles) {
    const HostileCase cases[] = {
        // The image data ends early
        {"uncompressed 24-bit 3 x 3 data one byte short yields no image",
         Join(TgaHeader(2, 3, 3, 24), Bytes(26, 7)), NoImage()},
        {"uncompressed 16-bit data half a word short yields no image",
         Join(TgaHeader(2, 2, 1, 16), {1, 2, 3}), NoImage()},
        {"uncompressed 32-bit data of exactly its size decodes", Join(TgaHeader(2, 2, 2, 32), Bytes(16, 9)),
         Image(4, 2, 2, Bytes(16, 9))},
        {"run-length data that runs dry after 4 of 16 pixels yields no image",
         Join(TgaHeader(10, 4, 4, 24), {0x83, 1, 2, 3}), NoImage()},
        // Packets reaching past the last pixel are cut there
        {"a run of 128 over a 2-pixel image is cut at the last pixel",
         Join(TgaHeader(10, 2, 1, 24), {0xFF, 1, 2, 3}), Image(3, 2, 1, {3, 2, 1, 3, 2, 1})},
        {"a 32-bit run of 128 over a 3-pixel image is cut at the last pixel",
         Join(TgaHeader(10, 3, 1, 32), {0xFF, 1, 2, 3, 4}), Image(4, 3, 1, Repeat({3, 2, 1, 4}, 3))},
        {"a raw packet of 128 over a 2-pixel image reads its first 2 pixels and stops",
         Join(TgaHeader(10, 2, 1, 24), {0x7F, 1, 2, 3, 4, 5, 6}), Image(3, 2, 1, {3, 2, 1, 6, 5, 4})},
        {"a run cut after a first packet: 2 pixels, then 128 over the last one",
         Join(TgaHeader(10, 3, 1, 24), {0x81, 1, 2, 3, 0xFF, 4, 5, 6}),
         Image(3, 3, 1, {3, 2, 1, 3, 2, 1, 6, 5, 4})},
        {"a raw packet cut after a first packet: 2 raw pixels, then 128 raw of which 1 is left",
         Join(TgaHeader(10, 3, 1, 24), {0x01, 1, 2, 3, 4, 5, 6, 0x7F, 7, 8, 9}),
         Image(3, 3, 1, {3, 2, 1, 6, 5, 4, 9, 8, 7})},
        // Run-length truncation at each point
        {"data that ends after a whole packet, where the next header should be, yields no image",
         Join(TgaHeader(10, 2, 1, 24), {0x80, 1, 2, 3}), NoImage()},
        {"a packet header as the last byte yields no image",
         Join(TgaHeader(10, 2, 1, 24), {0x80, 1, 2, 3, 0x80}), NoImage()},
        {"a run packet missing part of its pixel yields no image",
         Join(TgaHeader(10, 2, 1, 24), {0x80, 1, 2, 3, 0x80, 1, 2}), NoImage()},
        {"a raw packet with 2 of its 3 pixels yields no image",
         Join(TgaHeader(10, 3, 1, 24), {0x02, 1, 2, 3, 4, 5, 6, 7}), NoImage()},
        {"a 32-bit raw packet with 3 bytes of its second pixel yields no image",
         Join(TgaHeader(10, 2, 1, 32), {0x01, 1, 2, 3, 4, 5, 6, 7}), NoImage()},
        {"run-length 16-bit data yields no image", Join(TgaHeader(10, 2, 1, 16), {0x81, 1, 2, 3, 4}),
         NoImage()},
        // Headers larger than the file could ever hold
        {"65535 x 65535 x 32 uncompressed in a 22-byte file yields no image",
         Join(TgaHeader(2, 65535, 65535, 32), {1, 2, 3, 4}), NoImage()},
        {"46341 x 46341 x 24, past a signed int of pixels, yields no image",
         Join(TgaHeader(2, 46341, 46341, 24), {1, 2, 3}), NoImage()},
        {"65535 x 65535 run-length in one packet yields no image",
         Join(TgaHeader(10, 65535, 65535, 24), {0xFF, 1, 2, 3}), NoImage()},
        {"65535 x 65535 x 32 run-length in 1000 bytes yields no image",
         Join(TgaHeader(10, 65535, 65535, 32), Repeat({0xFF, 1, 2, 3, 4}, 200)), NoImage()},
        {"129 run-length pixels in 7 bytes, less than two packets can be, yield no image",
         Join(TgaHeader(10, 129, 1, 24), {0xFF, 1, 2, 3, 0x80, 4, 5}), NoImage()},
        {"129 run-length pixels in two packets decode",
         Join(TgaHeader(10, 129, 1, 24), {0xFF, 1, 2, 3, 0x80, 4, 5, 6}),
         Image(3, 129, 1, Join(Repeat({3, 2, 1}, 128), {6, 5, 4}))},
        // Pictures over the size cap, with all the data their headers ask for
        {"a run-length picture 4097 wide, one past the cap, yields no image",
         Join(TgaHeader(10, 4097, 1, 24), Join(Repeat({0xFF, 1, 2, 3}, 32), {0x80, 4, 5, 6})), NoImage()},
        {"an uncompressed 16-bit picture 4097 tall, one past the cap, yields no image",
         Join(TgaHeader(2, 1, 4097, 16), Bytes(2 * 4097, 7)), NoImage()},
        // Sizes of nothing
        {"65535 x 0 with no data is a record of no pixels", TgaHeader(2, 65535, 0, 32),
         Image(4, 65535, 0, {})},
        {"0 x 65535 at 16 bits is a record of no pixels", TgaHeader(3, 0, 65535, 16), Image(3, 0, 65535, {})},
        {"0 x 7 run-length reads no packet", TgaHeader(10, 0, 7, 32), Image(4, 0, 7, {})},
        {"an empty file yields no image", Bytes{}, NoImage()},
        {"one byte yields no image", Bytes{0}, NoImage()},
        {"17 bytes of header yield no image", FirstBytes(TgaHeader(2, 1, 1, 24), 17), NoImage()},
        // The ID field
        {"an ID length of 255 in a 20-byte file yields no image",
         Join(HeaderClaimingId(2, 1, 1, 24, 255), {1, 2}), NoImage()},
        {"an ID length that ends one byte past the file yields no image",
         Join(HeaderClaimingId(2, 0, 0, 24, 10), Bytes(9, 0)), NoImage()},
        {"an ID length of 255 ending exactly at the end of a 0 x 0 file is a record",
         TgaHeader(2, 0, 0, 24, 0, 255), Image(3, 0, 0, {})},
        // Data after the pixels is never looked at
        {"trailing bytes after uncompressed pixels are ignored",
         Join(TgaHeader(2, 1, 1, 24), {1, 2, 3, 9, 9, 9, 9}), Image(3, 1, 1, {3, 2, 1})},
        {"a TGA 2.0 footer after uncompressed pixels is ignored",
         Join(Join(TgaHeader(2, 1, 1, 32), {1, 2, 3, 4}), Footer()), Image(4, 1, 1, {3, 2, 1, 4})},
        {"a TGA 2.0 footer after run-length packets is ignored",
         Join(Join(TgaHeader(10, 2, 1, 24), {0x81, 1, 2, 3}), Footer()), Image(3, 2, 1, {3, 2, 1, 3, 2, 1})},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.says);
        ExpectReads(c.file, c.want);
    }
}

TEST(TgaHostile, DepthsOtherThan16_24_32UncompressedOr24_32RunLength) {
    const int depths[] = {0, 8, 15, 40, 64, 255};
    const int imageTypes[] = {2, 10};
    for (int imageType : imageTypes) {
        for (int depth : depths) {
            SCOPED_TRACE(testing::Message()
                         << "image type " << imageType << " at depth " << depth << " yields no image");
            // Plenty of data behind the header, so only the depth can be the reason
            ExpectReads(Join(TgaHeader(imageType, 2, 2, depth), Repeat({0x81, 1, 2, 3, 4, 5, 6, 7, 8}, 64)),
                        NoImage());
        }
    }
}

TEST(TgaHostile, EveryTypeButTenIsReadAsUncompressedTrueColour) {
    const int imageTypes[] = {0, 1, 3, 9, 11, 32, 255};
    for (int imageType : imageTypes) {
        SCOPED_TRACE(testing::Message()
                     << "image type " << imageType << " over a 24-bit body decodes it directly");
        // The first byte would be a run packet header if the data were read as run-length
        ExpectReads(Join(TgaHeader(imageType, 2, 1, 24), {0x81, 2, 3, 4, 5, 6}),
                    Image(3, 2, 1, {3, 2, 0x81, 6, 5, 4}));
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizers = true;
#else
constexpr bool kUnderSanitizers = false;
#endif

// Decodes `file` with the address space capped at 512 MB; whether it was refused for its length.
bool RefusedForLengthUnderCap(const Bytes& file) {
    rlimit cap = {512u << 20, 512u << 20};  // bytes
    setrlimit(RLIMIT_AS, &cap);
    const char* reason = "";
    TgaImage* image = DecodeTGA(file.data(), file.size(), &reason);
    FreeTgaImage(image);
    return image == nullptr && std::strstr(reason, "ends before") != nullptr;
}

// With the address space capped well below what the headers announce, a reader that allocated before
// checking the file's length would fail for memory instead of refusing the file for its length.
TEST(TgaHostile, AHeaderTooLargeForItsFileIsRefusedBeforeAnyAllocation) {
    if (kUnderSanitizers) {
        GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the cap allows";
    }
    const Bytes files[] = {
        Join(TgaHeader(2, 65535, 65535, 32), Bytes(4096, 0)),
        Join(TgaHeader(10, 65535, 65535, 32), Repeat({0xFF, 1, 2, 3, 4}, 1000)),
    };
    for (const Bytes& file : files) {
        EXPECT_EXIT(std::exit(RefusedForLengthUnderCap(file) ? 0 : 1), testing::ExitedWithCode(0), "");
    }
}

// --- The size cap ----------------------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator calls these on every allocation and release (its public interface)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
std::atomic<bool> gWatching{false};
std::atomic<size_t> gLargest{0};
void OnMalloc(const volatile void*, size_t size) {
    if (gWatching.load() && size > gLargest.load()) {
        gLargest.store(size);
    }
}
void OnFree(const volatile void*) {}
#endif

// The largest block allocated while `read` runs; 0 where no allocator reports it (the build without ASan).
template <typename Read> size_t LargestAllocationDuring(Read read) {
#if defined(__SANITIZE_ADDRESS__)
    static const int installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    (void)installed;
    gLargest.store(0);
    gWatching.store(true);
    read();
    gWatching.store(false);
    return gLargest.load();
#else
    read();
    return 0;
#endif
}

// The shortest file whose image data can hold the picture: every pixel uncompressed, or for run-length
// data one full packet per 128 pixels. Shorter files are refused for their length, not for the cap.
uint64_t ShortestLength(int imageType, uint64_t width, uint64_t height, int depth) {
    uint64_t filePixel = static_cast<uint64_t>(depth / 8);
    uint64_t pixels = width * height;
    if (imageType == 10) {
        return 18 + (pixels + 127) / 128 * (1 + filePixel);
    }
    return 18 + pixels * filePixel;
}

// A file of `length` bytes that is the header and then a hole, mapped for reading: a reader that refuses the
// picture before it reads the data costs neither disk nor memory, even for a claim of 17 GB.
struct SparseTga {
    ScratchDir dir{"capped"};
    std::string path = dir.File("capped.tga");
    const uint8_t* view = nullptr;
    size_t length = 0;

    SparseTga(const Bytes& header, uint64_t bytes) : length(static_cast<size_t>(bytes)) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            return;
        }
        bool written = write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size()) &&
                       ftruncate(fd, static_cast<off_t>(bytes)) == 0;
        void* mapped = written ? mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
        close(fd);
        view = mapped == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(mapped);
    }
    ~SparseTga() {
        if (view != nullptr) {
            munmap(const_cast<uint8_t*>(view), length);
        }
    }
};

TEST(TgaHostile, PicturesOverTheCapAreRefusedWithAReasonBeforeAnyPixelMemoryIsTaken) {
    struct CappedCase {
        const char* says;
        int imageType, width, height, depth;
    };
    const CappedCase cases[] = {
        {"the 10.5 MB run-length file that claims 16384 x 16384", 10, 16384, 16384, 32},
        {"the 168 MB run-length file that claims 65535 x 65535", 10, 65535, 65535, 32},
        {"a 17 GB uncompressed file that claims 65535 x 65535", 2, 65535, 65535, 32},
        {"4097 x 4096 uncompressed at 24 bits, one column past the cap", 2, 4097, 4096, 24},
        {"4096 x 4097 run-length at 24 bits, one row past the cap", 10, 4096, 4097, 24},
        {"65535 x 1 uncompressed at 16 bits, a long thin strip", 2, 65535, 1, 16},
    };
    static_assert(kTgaMaxSide == 4096, "the cases stand one past the cap");
    for (const CappedCase& c : cases) {
        SCOPED_TRACE(c.says);
        SparseTga file(TgaHeader(c.imageType, c.width, c.height, c.depth),
                       ShortestLength(c.imageType, c.width, c.height, c.depth));
        ASSERT_NE(file.view, nullptr) << "the sparse file could not be made";
        // The least its pixels could take, at three bytes each
        size_t pixelBytes = static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 3;

        const char* reason = nullptr;
        TgaImage* image = nullptr;
        size_t largest = LargestAllocationDuring([&] { image = DecodeTGA(file.view, file.length, &reason); });
        EXPECT_EQ(image, nullptr) << "DecodeTGA";
        ASSERT_NE(reason, nullptr);
        EXPECT_NE(std::strstr(reason, "4096 pixels"), nullptr) << reason;
        EXPECT_LT(largest, pixelBytes) << "DecodeTGA took pixel memory before refusing";
        FreeTgaImage(image);

        reason = nullptr;
        testing::internal::CaptureStdout();
        largest = LargestAllocationDuring([&] { image = LoadTGA(file.path.c_str(), &reason); });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(image, nullptr) << "LoadTGA";
        ASSERT_NE(reason, nullptr);
        EXPECT_NE(std::strstr(reason, "4096 pixels"), nullptr) << reason;
        EXPECT_LT(largest, pixelBytes) << "LoadTGA took pixel memory before refusing";
        FreeTgaImage(image);
    }
}

// The largest picture accepted, 4096 x 4096 at 32 bits, comes out whole through both doors: runs of 128 in
// two colours, one after the other, so a pixel out of place shows.
TEST(TgaHostile, TheLargestPictureAcceptedDecodesInFull) {
    constexpr int kSide = kTgaMaxSide;
    const Bytes runs[2] = {{0xFF, 1, 2, 3, 4}, {0xFF, 5, 6, 7, 8}};
    Bytes file = TgaHeader(10, kSide, kSide, 32, 8);
    for (int packet = 0; packet < kSide * kSide / 128; packet++) {
        file.insert(file.end(), runs[packet % 2].begin(), runs[packet % 2].end());
    }
    ASSERT_TRUE(WriteBytes(ScratchFile(), file));
    TgaImage* images[2] = {DecodeTGA(file.data(), file.size()), LoadTGA(ScratchFile().c_str())};
    for (TgaImage* image : images) {
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, kSide);
        EXPECT_EQ(image->height, kSide);
        ASSERT_EQ(image->bytesPerPixel, 4);
        size_t wrong = 0;
        for (size_t i = 0; i < size_t{kSide} * kSide; i++) {
            const uint8_t* pixel = image->pixels + 4 * i;
            const uint8_t* want = (i / 128) % 2 == 0 ? &runs[0][1] : &runs[1][1];
            bool same =
                pixel[0] == want[2] && pixel[1] == want[1] && pixel[2] == want[0] && pixel[3] == want[3];
            wrong += same ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0u);
    }
    FreeTgaImage(images[0]);
    FreeTgaImage(images[1]);
}

}  // namespace
