// tga_decode_test.cpp -- the TGA reader on well-formed files: every decoding path and the header's fields,
// and the message for a file that cannot be opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "tests/unit/tga_cases.h"

namespace {

// n distinct pixels of `depth` bits as the file stores them (blue, green, red, alpha), and as decoded.
Bytes FilePixels(int n, int depth) {
    Bytes out;
    for (int i = 0; i < n; i++) {
        // The cast wraps modulo 256: i = 85 gives 255, so the next two bytes become 0 and 1, and i
        // = 86 starts again at 2. As 3 is odd, the first bytes do not repeat for any n up to 256,
        // well above the 128 pixels of the longest case.
        uint8_t v = static_cast<uint8_t>(i * 3);
        out.insert(out.end(), {v, static_cast<uint8_t>(v + 1), static_cast<uint8_t>(v + 2)});
        if (depth == 32) {
            // Alpha falls by one while the colours climb by three, so an alpha taken from a
            // neighbouring pixel does not match. It stays within a byte while i is at most 255.
            out.push_back(static_cast<uint8_t>(255 - i));
        }
    }
    return out;
}
// The expected counterpart of FilePixels, worked out from the same formula and not by the reader
// under test. The two must change together: pixel 2 at 32 bits is 6 7 8 253 in the file and 8 7 6
// 253 here.
Bytes DecodedPixels(int n, int depth) {
    Bytes out;
    for (int i = 0; i < n; i++) {
        uint8_t v = static_cast<uint8_t>(i * 3);
        // The same three values with first and third exchanged; the middle one, green, keeps its
        // place.
        out.insert(out.end(), {static_cast<uint8_t>(v + 2), static_cast<uint8_t>(v + 1), v});
        if (depth == 32) {
            out.push_back(static_cast<uint8_t>(255 - i));
        }
    }
    return out;
}

// One row of the table below. The initialisers there are positional, so the order of these fields
// matters.
struct DecodeCase {
    // Printed through SCOPED_TRACE when a check fails, so it states the rule that was broken.
    const char* says;
    // The whole file, header included, not just the image data.
    Bytes file;
    TgaOutcome want;
};

// The packet cases rest on the header byte: the top bit marks a run, and the low seven bits plus
// one give the pixel count, so 0x82 is a run of 3 and 0x02 is 3 raw pixels. The alternating case
// has 2 + 3 + 1 = 6 pixels for a 3 x 2 image, and its raw packet straddles the row end. Offsets
// count from the 18-byte header: 18 + 7 = 25 and 18 + 255 = 273. A 16-bit channel is its five bits
// shifted left by three, so 31 gives 0xF8 and 16 gives 0x80.
TEST(TgaDecode, EveryPathOfTheFormat) {
    const DecodeCase cases[] = {
        {"a 2 x 1 24-bit image comes out with blue and red exchanged in each pixel",
         Join(TgaHeader(2, 2, 1, 24), {1, 2, 3, 4, 5, 6}), Image(3, 2, 1, {3, 2, 1, 6, 5, 4})},
        {"a 32-bit pixel 10 20 30 40 comes out as 30 20 10 40, alpha in its place",
         Join(TgaHeader(2, 1, 1, 32), {0x10, 0x20, 0x30, 0x40}), Image(4, 1, 1, {0x30, 0x20, 0x10, 0x40})},
        {"an uncompressed 32-bit image longer than one conversion block converts every pixel",
         Join(TgaHeader(2, 37, 1, 32), FilePixels(37, 32)), Image(4, 37, 1, DecodedPixels(37, 32))},
        {"an uncompressed 24-bit image over several rows converts every pixel",
         Join(TgaHeader(2, 7, 5, 24), FilePixels(35, 24)), Image(3, 7, 5, DecodedPixels(35, 24))},
        {"16-bit words 7FFF 8000 7C00 03E0 001F give white, black, red, green, blue without replication",
         Join(TgaHeader(2, 5, 1, 16), {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}),
         Image(3, 5, 1, {0xF8, 0xF8, 0xF8, 0, 0, 0, 0xF8, 0, 0, 0, 0xF8, 0, 0, 0, 0xF8})},
        {"16-bit word 0x4210 puts 16 in every channel as 0x80, not 0x84 as bit replication would",
         Join(TgaHeader(2, 1, 1, 16), {0x10, 0x42}), Image(3, 1, 1, {0x80, 0x80, 0x80})},
        {"run header 0x82 writes its one pixel 3 times", Join(TgaHeader(10, 3, 1, 24), {0x82, 1, 2, 3}),
         Image(3, 3, 1, Repeat({3, 2, 1}, 3))},
        {"run header 0x80 writes its pixel once", Join(TgaHeader(10, 1, 1, 24), {0x80, 1, 2, 3}),
         Image(3, 1, 1, {3, 2, 1})},
        {"run header 0xFF writes its pixel 128 times", Join(TgaHeader(10, 128, 1, 24), {0xFF, 1, 2, 3}),
         Image(3, 128, 1, Repeat({3, 2, 1}, 128))},
        {"a 32-bit run of 128 keeps alpha in every copy", Join(TgaHeader(10, 128, 1, 32), {0xFF, 1, 2, 3, 4}),
         Image(4, 128, 1, Repeat({3, 2, 1, 4}, 128))},
        {"raw header 0x00 is followed by one pixel", Join(TgaHeader(10, 1, 1, 24), {0x00, 1, 2, 3}),
         Image(3, 1, 1, {3, 2, 1})},
        {"raw header 0x7F is followed by 128 pixels",
         Join(TgaHeader(10, 128, 1, 32), Join({0x7F}, FilePixels(128, 32))),
         Image(4, 128, 1, DecodedPixels(128, 32))},
        {"a 4 x 2 image in one run packet of 8 decodes in full: packets are not bound to rows",
         Join(TgaHeader(10, 4, 2, 24), {0x87, 1, 2, 3}), Image(3, 4, 2, Repeat({3, 2, 1}, 8))},
        {"run and raw packets alternate across a row end",
         Join(TgaHeader(10, 3, 2, 32),
              {0x81, 1, 2, 3, 4, 0x02, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x80, 17, 18, 19, 20}),
         Image(4, 3, 2, {3, 2, 1, 4, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16, 19, 18, 17, 20})},
        {"an ID length of 7 puts the first pixel at offset 25", Join(TgaHeader(2, 1, 1, 24, 0, 7), {1, 2, 3}),
         Image(3, 1, 1, {3, 2, 1})},
        {"an ID length of 255 puts the first run packet at offset 273",
         Join(TgaHeader(10, 2, 1, 24, 0, 255), {0x81, 1, 2, 3}), Image(3, 2, 1, {3, 2, 1, 3, 2, 1})},
        {"top-left origin bits leave the rows in file order, not reversed",
         Join(TgaHeader(2, 1, 2, 24, 0x20), {1, 2, 3, 4, 5, 6}), Image(3, 1, 2, {3, 2, 1, 6, 5, 4})},
        {"bottom-left origin bits leave the rows in file order too",
         Join(TgaHeader(2, 1, 2, 24, 0x00), {1, 2, 3, 4, 5, 6}), Image(3, 1, 2, {3, 2, 1, 6, 5, 4})},
        {"an uncompressed 8-bit image yields no image", Join(TgaHeader(2, 2, 1, 8), {1, 2}), NoImage()},
        {"a colour-mapped 8-bit image yields no image", Join(TgaHeader(1, 2, 1, 8), {1, 2}), NoImage()},
        {"a width of 0 yields a record of that size with no pixel bytes", TgaHeader(2, 0, 5, 32),
         Image(4, 0, 5, {})},
        {"a height of 0 yields a record of that size with no pixel bytes", TgaHeader(10, 9, 0, 24),
         Image(3, 9, 0, {})},
        {"an empty file yields no image", Bytes{}, NoImage()},
        {"a run-length picture 4096 wide, the widest accepted, decodes in full",
         Join(TgaHeader(10, 4096, 1, 24), Repeat({0xFF, 1, 2, 3}, 32)),
         Image(3, 4096, 1, Repeat({3, 2, 1}, 4096))},
        {"an uncompressed 16-bit picture 4096 tall, the tallest accepted, decodes in full",
         Join(TgaHeader(2, 1, 4096, 16), Repeat({0x1F, 0x00}, 4096)),
         Image(3, 1, 4096, Repeat({0, 0, 0xF8}, 4096))},
    };
    // A fatal assertion inside ExpectReads returns from that helper alone, so the remaining cases
    // still run.
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.says);
        ExpectReads(c.file, c.want);
    }
}

// The directory in the path is missing as well as the file, which the system reports as ENOENT.
TEST(TgaDecode, AFileThatCannotBeOpenedWritesTheMessageLine) {
    const char* reason = nullptr;
    // Capturing has to start before the call and end right after it, since googletest allows one
    // stdout capture at a time.
    testing::internal::CaptureStdout();
    TgaImage* image = LoadTGA("/nonexistent/imagens/goal.tga", &reason);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nUnable to load TGA File!\n");
    EXPECT_EQ(image, nullptr);
    ASSERT_NE(reason, nullptr);
    // Compares the text, not the pointer: the reason has to read the same as the system's own
    // message for the error.
    EXPECT_STREQ(reason, std::strerror(ENOENT));
}

// Unlike a missing path, these can be opened, so the message line must not appear. /dev/null ends
// at once, while /dev/zero never ends and would hang a reader that read up to end of file.
TEST(TgaDecode, ADirectoryOrADeviceIsNoPictureAndNoMessage) {
    const char* const paths[] = {"/tmp", "/dev/null", "/dev/zero"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        // Declared afresh for each path, so a reason left by the previous one cannot satisfy the
        // check.
        const char* reason = nullptr;
        testing::internal::CaptureStdout();
        TgaImage* image = LoadTGA(path, &reason);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(image, nullptr);
        EXPECT_NE(reason, nullptr);
    }
}

// Opening a FIFO for reading waits for a writer, which never comes; the reader must refuse it at once, as
// no picture, with no message line. It runs in a child process that an alarm ends after a second.
TEST(TgaDecode, AFifoIsRefusedAtOnceWithoutWaitingForAWriter) {
    ScratchDir dir("fifo");
    std::string path = dir.File("goal.tga");
    // Fatal because without the FIFO the child would only be testing a missing file.
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    // Failed expectations in the child would not reach the parent, so the findings are folded into
    // the exit code. If the open blocks, SIGALRM kills the child, which does not count as exiting
    // with 0, and the test fails instead of hanging. std::exit does not destroy local objects, so
    // the child leaves dir to the parent.
    EXPECT_EXIT(
        {
            alarm(1);
            const char* reason = nullptr;
            testing::internal::CaptureStdout();
            TgaImage* image = LoadTGA(path.c_str(), &reason);
            bool silent = testing::internal::GetCapturedStdout().empty();
            bool refused = image == nullptr && reason != nullptr && std::strstr(reason, "FIFO") != nullptr;
            std::exit(refused && silent ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
