// stb_textures.h -- the game's 26 pictures read with stb_image and uploaded as the game uploads its own:
// the baseline that the game's own loading is measured against.
#pragma once

#include <GL/glu.h>
#include <stb/stb_image.h>

#include "gfx/pictures.h"

// Fills `names` (SLOT_COUNT of them); false, with the file that stb could not read, on failure.
inline bool LoadTexturesWithStb(GLuint* names, const char** failed) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int slot = 0; slot < SLOT_COUNT; slot++) {
        int width = 0;
        int height = 0;
        int components = 0;
        unsigned char* pixels = stbi_load(kPictureFiles[slot].path, &width, &height, &components, 0);
        if (pixels == nullptr) {
            *failed = kPictureFiles[slot].path;
            return false;
        }
        glGenTextures(1, &names[slot]);
        glBindTexture(GL_TEXTURE_2D, names[slot]);
        gluBuild2DMipmaps(GL_TEXTURE_2D, components, width, height, components == 4 ? GL_RGBA : GL_RGB,
                          GL_UNSIGNED_BYTE, pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        stbi_image_free(pixels);
    }
    return true;
}
