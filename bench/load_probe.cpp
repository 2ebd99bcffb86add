// load_probe.cpp -- times the loading of the 26 pictures in a fresh process with a real GL context, as the
// game's start-up does it, or as a straightforward loader (stb_image and the same mipmap upload) would.
//   load_probe game    InitGame: the first world, the render state, 26 pictures read, decoded and uploaded
//   load_probe stb     the same 26 files through stbi_load, uploaded the same way
// Either prints "load_ms <ms> decode_ms <ms>": the whole, then the decoding alone (the same 26 files read
// and decoded again by the same decoder with nothing uploaded), so the share of the upload shows.
#include <GL/freeglut.h>
#include <stb/stb_image.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/window.h"
#include "bench/stb_textures.h"
#include "gfx/textures.h"
#include "gfx/tga.h"

namespace {

void LoadWithStb() {
    static GLuint names[kTextureSlots] = {};
    const char* failed = nullptr;
    if (!LoadTexturesWithStb(names, &failed)) {
        std::fprintf(stderr, "load_probe: stb cannot read %s\n", failed);
    }
}

double DecodeOnlyMs(bool stb) {
    auto start = std::chrono::steady_clock::now();
    for (int slot = 0; slot < kTextureSlots; slot++) {
        if (stb) {
            int width = 0;
            int height = 0;
            int components = 0;
            stbi_image_free(stbi_load(kPictureFiles[slot].path, &width, &height, &components, 0));
        } else {
            FreeTgaImage(LoadTGA(kPictureFiles[slot].path));
        }
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    OpenGameWindow(&argc, argv, "Tavrel FSM Demo");
    bool stb = argc > 1 && std::strcmp(argv[1], "stb") == 0;
    // The context's own first-use costs are paid before the clock starts, in both cases alike
    glFinish();
    auto start = std::chrono::steady_clock::now();
    if (stb) {
        LoadWithStb();
    } else {
        InitGame();
    }
    glFinish();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("load_ms %.3f decode_ms %.3f\n", ms, DecodeOnlyMs(stb));
    return 0;
}
