// picture_tree.h -- writes a whole imagens/ tree of test pictures into a fresh directory, one file per
// texture slot, for tests that start the game or InitGame without the real pictures.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "gfx/pictures.h"
#include "tests/support/scratch.h"
#include "tests/support/tga_writer.h"

// Removes a tree made below.
inline void RemovePictureTree(const std::string& dir) {
    std::error_code error;
    if (!dir.empty()) {
        std::filesystem::remove_all(dir, error);
    }
}

// Writes the file of every slot, fileOf(slot), under a new directory below ScratchRoot(); returns the
// directory (it holds imagens/...), or "" when it could not be written, leaving nothing behind.
template <typename FileOf> std::string MakePictureTree(FileOf fileOf) {
    std::string pattern = ScratchRoot() + "/tavrel-pictures-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    std::string dir = pattern;
    for (int slot = 0; slot < SLOT_COUNT; slot++) {
        std::filesystem::path path = std::filesystem::path(dir) / kPictureFiles[slot].path;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error || !WriteBytes(path.string(), fileOf(slot))) {
            RemovePictureTree(dir);
            return "";
        }
    }
    return dir;
}

// Every slot a 16 x 16 picture of its own colour SlotColourOf(slot), 32-bit with alpha 255.
inline std::string MakeFlatPictureTree() {
    return MakePictureTree([](int slot) {
        SlotColour colour = SlotColourOf(slot);
        return FlatTga32(16, 16, colour.r, colour.g, colour.b, 255);
    });
}

// Removes a tree when it goes out of scope, so that a failed assertion leaves no tree behind.
struct PictureTreeRemover {
    const std::string& dir;
    ~PictureTreeRemover() { RemovePictureTree(dir); }
};
