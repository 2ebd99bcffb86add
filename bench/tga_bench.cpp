// tga_bench.cpp -- image decoding: LoadTGA against stbi_load and against an fread + memcpy floor, from files,
// on generated pictures of two kinds (photograph-like and sprite-like), two sizes and five encodings.
// Throughput counts the decoded pixel bytes, so every encoding of one picture is measured on the same scale.
#include <benchmark/benchmark.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/tga.h"
#include "tests/support/tga_writer.h"

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

// A small, fixed pseudo-random sequence, so every run measures the very same files
uint32_t Noise(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
}

// Smooth gradients with grain: neighbouring pixels almost never repeat, as in a photograph
std::vector<Rgba> Photograph(int side) {
    std::vector<Rgba> pixels(static_cast<size_t>(side) * side);
    uint32_t state = 12345;
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            int grain = static_cast<int>(Noise(state) % 16) - 8;
            auto channel = [&](int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v + grain))); };
            pixels[static_cast<size_t>(y) * side + x] = {channel(x * 255 / side), channel(y * 255 / side),
                                                         channel((x + y) * 127 / side), 255};
        }
    }
    return pixels;
}

// A few flat colours on a transparent field, as a sprite: long runs of equal pixels
std::vector<Rgba> Sprite(int side) {
    std::vector<Rgba> pixels(static_cast<size_t>(side) * side);
    const Rgba body = {200, 40, 30, 255};
    const Rgba wing = {230, 230, 240, 180};
    const Rgba eye = {10, 10, 10, 255};
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            int dx = 2 * x - side;
            int dy = 2 * y - side;
            int r2 = dx * dx + dy * dy;
            Rgba p = {0, 0, 0, 0};
            if (r2 < side * side / 4) {
                p = body;
            } else if (r2 < side * side * 3 / 4 && (dx * dy) > 0) {
                p = wing;
            }
            if (std::abs(dx - side / 6) < side / 20 && std::abs(dy + side / 6) < side / 20) {
                p = eye;
            }
            pixels[static_cast<size_t>(y) * side + x] = p;
        }
    }
    return pixels;
}

// One pixel as the file stores it: blue, green, red (alpha), or a 16-bit word of 5-bit channels
void PutPixel(Bytes& out, Rgba p, int depth) {
    if (depth == 16) {
        uint16_t v = static_cast<uint16_t>(((p.r >> 3) << 10) | ((p.g >> 3) << 5) | (p.b >> 3) | 0x8000);
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
        return;
    }
    out.insert(out.end(), {p.b, p.g, p.r});
    if (depth == 32) {
        out.push_back(p.a);
    }
}

bool SamePixel(Rgba a, Rgba b, int depth) {
    return a.r == b.r && a.g == b.g && a.b == b.b && (depth != 32 || a.a == b.a);
}

// Top-left origin, so stb_image takes its fastest road (no flip) and is the strongest baseline it can be
Bytes Encode(const std::vector<Rgba>& pixels, int side, int depth, bool rle) {
    int descriptor = 0x20 | (depth == 32 ? 8 : 0);
    Bytes file = TgaHeader(rle ? 10 : 2, side, side, depth, descriptor);
    if (!rle) {
        for (Rgba p : pixels) {
            PutPixel(file, p, depth);
        }
        return file;
    }
    size_t i = 0;
    while (i < pixels.size()) {
        size_t run = 1;
        while (i + run < pixels.size() && run < 128 && SamePixel(pixels[i + run], pixels[i], depth)) {
            run++;
        }
        if (run >= 2) {
            file.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            PutPixel(file, pixels[i], depth);
            i += run;
            continue;
        }
        // A raw packet runs until the next pair of equal pixels
        size_t raw = 1;
        while (i + raw < pixels.size() && raw < 128 &&
               !(i + raw + 1 < pixels.size() && SamePixel(pixels[i + raw], pixels[i + raw + 1], depth))) {
            raw++;
        }
        file.push_back(static_cast<uint8_t>(raw - 1));
        for (size_t k = 0; k < raw; k++) {
            PutPixel(file, pixels[i + k], depth);
        }
        i += raw;
    }
    return file;
}

struct Picture {
    std::string name;  // kind-side-encoding, e.g. photo-1024-rle24
    std::string path;
    size_t fileBytes;
    size_t decodedBytes;  // What a decoder hands back: 3 or 4 bytes per pixel
};

std::vector<Picture> MakePictures(const std::string& dir) {
    struct Encoding {
        const char* name;
        int depth;
        bool rle;
    };
    const Encoding encodings[] = {
        {"u16", 16, false}, {"u24", 24, false}, {"u32", 32, false}, {"rle24", 24, true}, {"rle32", 32, true},
    };
    std::vector<Picture> pictures;
    for (const char* kind : {"photo", "sprite"}) {
        for (int side : {256, 1024}) {
            std::vector<Rgba> pixels = std::string(kind) == "photo" ? Photograph(side) : Sprite(side);
            for (const Encoding& e : encodings) {
                std::string name = std::string(kind) + "-" + std::to_string(side) + "-" + e.name;
                std::string path = dir + "/" + name + ".tga";
                Bytes file = Encode(pixels, side, e.depth, e.rle);
                if (!WriteBytes(path, file)) {
                    std::fprintf(stderr, "tga_bench: cannot write %s\n", path.c_str());
                    std::exit(1);
                }
                size_t out = static_cast<size_t>(side) * side * (e.depth == 32 ? 4 : 3);
                pictures.push_back({name, path, file.size(), out});
            }
        }
    }
    return pictures;
}

void Decode(benchmark::State& state, const Picture& picture) {
    for (auto _ : state) {
        TgaImage* image = LoadTGA(picture.path.c_str());
        benchmark::DoNotOptimize(image);
        FreeTgaImage(image);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.decodedBytes));
}

void DecodeWithStb(benchmark::State& state, const Picture& picture) {
    for (auto _ : state) {
        int width = 0;
        int height = 0;
        int components = 0;
        unsigned char* pixels = stbi_load(picture.path.c_str(), &width, &height, &components, 0);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.decodedBytes));
}

// What no decoder can beat: read the file whole into an aligned buffer and copy the pixel bytes out
void ReadAndCopy(benchmark::State& state, const Picture& picture) {
    size_t bufferBytes = (picture.fileBytes + 63) / 64 * 64;
    size_t outBytes = (picture.decodedBytes + 63) / 64 * 64;
    for (auto _ : state) {
        FILE* file = std::fopen(picture.path.c_str(), "rb");
        auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(64, bufferBytes));
        size_t got = std::fread(buffer, 1, picture.fileBytes, file);
        auto* out = static_cast<uint8_t*>(std::aligned_alloc(64, outBytes));
        std::memcpy(out, buffer + 18, std::min(got - 18, picture.decodedBytes));
        benchmark::DoNotOptimize(out);
        std::free(buffer);
        std::fclose(file);
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.decodedBytes));
}

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/tavrel-tga-bench-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::vector<Picture> pictures = MakePictures(dir);
    for (const Picture& p : pictures) {
        benchmark::RegisterBenchmark(("LoadTGA/" + p.name).c_str(), Decode, p)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("stbi_load/" + p.name).c_str(), DecodeWithStb, p)
            ->Unit(benchmark::kMicrosecond);
        // The floor is a goal for the uncompressed 24- and 32-bit files only
        if (p.name.find("rle") == std::string::npos && p.name.find("u16") == std::string::npos) {
            benchmark::RegisterBenchmark(("floor/" + p.name).c_str(), ReadAndCopy, p)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Picture& p : pictures) {
        unlink(p.path.c_str());
    }
    rmdir(dir.c_str());
    return 0;
}
