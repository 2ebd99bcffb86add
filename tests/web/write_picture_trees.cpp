// write_picture_trees.cpp -- the picture sets the browser tests load in place of the real ones: every slot
// a flat colour of its own (as the desktop's window tests use), and the same set lacking its last picture;
// and slots.json, the slots the tests look for with their colours, from the game's one table of slots.
//   write_picture_trees DIR   writes DIR/flat/imagens/..., DIR/missing/imagens/... and DIR/slots.json
#include <cstdio>
#include <filesystem>
#include <string>

#include "gfx/pictures.h"
#include "tests/support/tga_writer.h"

// The slots the browser tests name, by the names they use
struct NamedSlot {
    const char* name;
    PictureSlot slot;
};
constexpr NamedSlot kNamedSlots[] = {
    {"fieldPlaying", SLOT_FIELD_PLAYING},   {"fieldPaused", SLOT_FIELD_PAUSED},
    {"sprayCloud", SLOT_SPRAY_CLOUD},       {"goal", SLOT_GOAL},
    {"lifeGauge", SLOT_LIFE_GAUGE},         {"mosquitoSpread", SLOT_MOSQUITO_SPREAD},
    {"mosquitoSwept", SLOT_MOSQUITO_SWEPT},
};

// {"slots": {name: slot, ...}, "colours": [[r, g, b], ...]} with one colour per slot, in slot order
bool WriteSlotTable(const std::filesystem::path& path) {
    FILE* file = std::fopen(path.string().c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    std::fprintf(file, "{\"slots\": {");
    for (const NamedSlot& named : kNamedSlots) {
        std::fprintf(file, "%s\"%s\": %d", &named == kNamedSlots ? "" : ", ", named.name, named.slot);
    }
    std::fprintf(file, "}, \"colours\": [");
    for (int slot = 0; slot < SLOT_COUNT; slot++) {
        SlotColour c = SlotColourOf(slot);
        std::fprintf(file, "%s[%d, %d, %d]", slot == 0 ? "" : ", ", c.r, c.g, c.b);
    }
    std::fprintf(file, "]}\n");
    return std::fclose(file) == 0;
}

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
        int slots = std::string(tree) == "missing" ? SLOT_COUNT - 1 : SLOT_COUNT;
        for (int slot = 0; slot < slots; slot++) {
            std::filesystem::path path = dir / tree / kPictureFiles[slot].path;
            std::filesystem::create_directories(path.parent_path(), error);
            SlotColour colour = SlotColourOf(slot);
            if (error || !WriteBytes(path.string(), FlatTga32(16, 16, colour.r, colour.g, colour.b, 255))) {
                std::fprintf(stderr, "write_picture_trees: cannot write %s\n", path.string().c_str());
                return 1;
            }
        }
    }
    if (!WriteSlotTable(dir / "slots.json")) {
        std::fprintf(stderr, "write_picture_trees: cannot write %s\n", (dir / "slots.json").string().c_str());
        return 1;
    }
    return 0;
}
