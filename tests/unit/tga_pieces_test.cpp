// tga_pieces_test.cpp -- the reader writes run-length packets and converts pixels in whole pieces (16-byte
// stores, 16-pixel byte shuffles) that may run past the packet they belong to: every packet length, raw and
// run, at 24 and 32 bits, alone, between others, at the very end and cut short, and uncompressed rows of
// every width up to two shuffles and a tail, each held to the pixels written one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/tga_cases.h"

namespace {

// A packet as the test builds it: `count` pixels, raw (each its own) or one run.
struct Packet {
    bool run;
    int count;
};

// File pixel number i of a test picture: every byte differs from its neighbours, so a byte written one
// place off shows.
Bytes FilePixel(int i, int depth) {
    Bytes pixel = {static_cast<uint8_t>(3 * i + 1), static_cast<uint8_t>(5 * i + 2),
                   static_cast<uint8_t>(7 * i + 3)};
    if (depth == 32) {
        pixel.push_back(static_cast<uint8_t>(11 * i + 4));
    }
    return pixel;
}

// The same pixel decoded: red, green, blue (alpha).
Bytes DecodedPixel(int i, int depth) {
    Bytes file = FilePixel(i, depth);
    std::swap(file[0], file[2]);
    return file;
}

// A one-row run-length picture of `width` pixels made of `packets`, with what it decodes to. A packet that
// reaches past the last pixel is cut there, as the reader must.
std::pair<Bytes, Bytes> RunLengthPicture(int width, int depth, const std::vector<Packet>& packets) {
    Bytes file = TgaHeader(10, width, 1, depth);
    Bytes decoded;
    int pixel = 0;
    int written = 0;
    for (const Packet& p : packets) {
        file.push_back(static_cast<uint8_t>((p.run ? 0x80 : 0x00) | (p.count - 1)));
        for (int k = 0; k < (p.run ? 1 : p.count); k++) {
            file = Join(file, FilePixel(pixel + k, depth));
        }
        for (int k = 0; k < p.count && written < width; k++, written++) {
            decoded = Join(decoded, DecodedPixel(p.run ? pixel : pixel + k, depth));
        }
        pixel += p.run ? 1 : p.count;
    }
    return {file, decoded};
}

TEST(TgaPieces, EveryPacketLengthDecodesWhereverItStands) {
    struct Placement {
        const char* sentence;
        // The packets of the picture around the one under test, and the picture's width
        std::vector<Packet> before;
        std::vector<Packet> after;
        int cut;  // Pixels of the tested packet beyond the picture's end
    };
    const Placement placements[] = {
        {"a packet alone ends the picture exactly", {}, {}, 0},
        {"a packet between a short raw one and a short run", {{false, 3}}, {{true, 2}}, 0},
        {"a packet between two long ones", {{true, 100}}, {{false, 77}}, 0},
        {"a packet after an odd start is cut short by the last pixel", {{false, 5}}, {}, 1},
    };
    for (const Placement& placement : placements) {
        for (int depth : {24, 32}) {
            for (bool run : {false, true}) {
                for (int count = 1; count <= 128; count++) {
                    if (count <= placement.cut) {
                        continue;
                    }
                    SCOPED_TRACE(testing::Message() << placement.sentence << ": " << (run ? "run" : "raw")
                                                    << " of " << count << " at " << depth << " bits");
                    std::vector<Packet> packets = placement.before;
                    packets.push_back(Packet{run, count});
                    packets.insert(packets.end(), placement.after.begin(), placement.after.end());
                    int width = -placement.cut;
                    for (const Packet& p : packets) {
                        width += p.count;
                    }
                    auto [file, decoded] = RunLengthPicture(width, depth, packets);
                    ExpectReads(file, Image(depth / 8, width, 1, decoded));
                    if (testing::Test::HasFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

TEST(TgaPieces, UncompressedRowsOfEveryWidthConvertWhole) {
    for (int depth : {24, 32}) {
        for (int width = 1; width <= 40; width++) {
            for (int height : {1, 3}) {
                SCOPED_TRACE(testing::Message() << width << " x " << height << " at " << depth << " bits");
                Bytes file = TgaHeader(2, width, height, depth);
                Bytes decoded;
                for (int i = 0; i < width * height; i++) {
                    file = Join(file, FilePixel(i, depth));
                    decoded = Join(decoded, DecodedPixel(i, depth));
                }
                ExpectReads(file, Image(depth / 8, width, height, decoded));
                if (testing::Test::HasFailure()) {
                    return;
                }
            }
        }
    }
}

}  // namespace
