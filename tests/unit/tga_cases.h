// tga_cases.h -- what a crafted TGA file should decode to, and the check that puts it through both doors
// of the reader: DecodeTGA on the bytes, and LoadTGA on the same bytes written to a file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/tga.h"
#include "tests/support/scratch.h"
#include "tests/support/tga_writer.h"

// The outcome of reading one file: no image, or an image of this shape and these bytes.
struct TgaOutcome {
    bool image = false;
    int bytesPerPixel = 0;
    int width = 0;
    int height = 0;
    Bytes pixels;
};

inline TgaOutcome NoImage() {
    return TgaOutcome{};
}
inline TgaOutcome Image(int bytesPerPixel, int width, int height, Bytes pixels) {
    return TgaOutcome{true, bytesPerPixel, width, height, std::move(pixels)};
}

// `count` copies of the bytes `unit`.
inline Bytes Repeat(const Bytes& unit, int count) {
    Bytes out;
    for (int i = 0; i < count; i++) {
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// A file of the test process's own to write cases into, reused by every case and removed at its exit.
inline const std::string& ScratchFile() {
    static const ScratchDir dir("tga");
    static const std::string path = dir.File("case.tga");
    return path;
}

inline void ExpectOutcome(const TgaImage* got, const TgaOutcome& want, const char* door) {
    SCOPED_TRACE(door);
    if (!want.image) {
        EXPECT_EQ(got, nullptr);
        return;
    }
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->bytesPerPixel, want.bytesPerPixel);
    EXPECT_EQ(got->width, want.width);
    EXPECT_EQ(got->height, want.height);
    size_t bytes = static_cast<size_t>(got->width) * static_cast<size_t>(got->height) *
                   static_cast<size_t>(got->bytesPerPixel);
    ASSERT_EQ(bytes, want.pixels.size());
    if (bytes == 0) {
        EXPECT_EQ(got->pixels, nullptr);
        return;
    }
    EXPECT_EQ(Bytes(got->pixels, got->pixels + bytes), want.pixels);
}

// Reads `file` both ways and checks each against `want`. A refusal must say why, and LoadTGA must write
// nothing to standard output for a file it could open.
inline void ExpectReads(const Bytes& file, const TgaOutcome& want) {
    const char* reason = nullptr;
    TgaImage* decoded = DecodeTGA(file.data(), file.size(), &reason);
    ExpectOutcome(decoded, want, "DecodeTGA");
    if (decoded == nullptr) {
        EXPECT_NE(reason, nullptr);
    }
    FreeTgaImage(decoded);

    ASSERT_TRUE(WriteBytes(ScratchFile(), file));
    reason = nullptr;
    testing::internal::CaptureStdout();
    TgaImage* loaded = LoadTGA(ScratchFile().c_str(), &reason);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ExpectOutcome(loaded, want, "LoadTGA");
    if (loaded == nullptr) {
        EXPECT_NE(reason, nullptr);
    }
    FreeTgaImage(loaded);
}
