// write_picture_trees.cpp -- the picture sets the browser tests load in place of the real ones: every slot
// a flat colour of its own (as the desktop's window tests use), and the same set lacking its last picture.
//   write_picture_trees DIR   writes DIR/flat/imagens/... and DIR/missing/imagens/...
#include <cstdio>
#include <filesystem>
#include <string>

#include "gfx/texture_files.h"
#include "tests/support/tga_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_picture_trees DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const char* const trees[] = {"flat", "missing"};
    for (const char* tree : trees) {
        std::error_code error;
        std::filesystem::remove_all(dir / tree, error);
        // The missing set stops short of the last slot, so every picture before it loads first
        int slots = std::string(tree) == "missing" ? kTextureFileCount - 1 : kTextureFileCount;
        for (int slot = 0; slot < slots; slot++) {
            std::filesystem::path path = dir / tree / kTextureFiles[slot];
            std::filesystem::create_directories(path.parent_path(), error);
            SlotColour colour = SlotColourOf(slot);
            if (error || !WriteBytes(path.string(), FlatTga32(16, 16, colour.r, colour.g, colour.b, 255))) {
                std::fprintf(stderr, "write_picture_trees: cannot write %s\n", path.string().c_str());
                return 1;
            }
        }
    }
    return 0;
}
