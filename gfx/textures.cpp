// textures.cpp -- InitGame: the first world, the render state every frame relies on, and the 26 textures.
#include "gfx/textures.h"

#include <GL/glu.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/tga.h"

uint32_t textureNames[kTextureSlots] = {};

// Nothing after this changes a capability or these settings, so they hold for every frame.
void InitGame() {
    NewGame(kGameRules);

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // The web build links no-ops for these two, which WebGL always does (web/platform_web.cpp)
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glShadeModel(GL_SMOOTH);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);

    for (int slot = 0; slot < kTextureSlots; slot++) {
        LoadTexture(textureNames, kPictureFiles[slot].path, slot);
    }
}

// Started anywhere but the project root, the game finds none of its pictures: say where they are looked for.
static void SayWherePicturesAreLookedFor(const char* path) {
    const char* slash = std::strchr(path, '/');
    if (slash == nullptr) {
        return;
    }
    char folder[256];
    std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(slash - path), path);
    struct stat status {};
    if (stat(folder, &status) == 0 && S_ISDIR(status.st_mode)) {
        return;
    }
    char here[4096];
    std::fprintf(stderr,
                 "tavrel: pictures are looked for in %s/ under the working directory, and %s has no %s/: "
                 "run the game from the project root\n",
                 folder, getcwd(here, sizeof here) != nullptr ? here : "the working directory", folder);
}

void LoadTexture(uint32_t* table, const char* path, int slot) {
    if (path == nullptr) {
        return;
    }
    const char* reason = nullptr;
    TgaImage* image = LoadTGA(path, &reason);
    if (image == nullptr) {
        // Without its pictures the game cannot be shown; a failed start must not look like a clean exit
        std::fflush(stdout);
        std::fprintf(stderr, "tavrel: cannot load picture %s: %s\n", path,
                     reason != nullptr ? reason : "unknown");
        SayWherePicturesAreLookedFor(path);
        std::exit(1);
    }

    GLuint name = 0;
    glGenTextures(1, &name);
    table[slot] = name;
    glBindTexture(GL_TEXTURE_2D, name);

    // The decoded rows are packed; the default row alignment of 4 would misread every RGB row whose width
    // times 3 is not a multiple of 4. The previous value goes back, so the pixel store is left as found.
    GLint unpackAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = image->bytesPerPixel == 4 ? GL_RGBA : GL_RGB;
    // emscripten has no gluBuild2DMipmaps: the web build links its own (web/platform_web.cpp)
    gluBuild2DMipmaps(GL_TEXTURE_2D, image->bytesPerPixel, image->width, image->height, format,
                      GL_UNSIGNED_BYTE, image->pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);

    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    FreeTgaImage(image);
}
