// pictures.h -- the 26 pictures of the game by texture slot: what each shows and the file it is read from.
// A bare table with no GL and no code behind it, so the game, the tests and the tools all read this one.
#pragma once

// The slots in table order. The agent's frames, the two fields and the mosquito's frames are chosen by
// computed index (first slot + frame), so their runs must stay contiguous and in this order.
enum PictureSlot : int {
    SLOT_AGENTE_STANDING,  // Then SLOT_AGENTE_STANDING + 1 to + 10: the walk
    SLOT_AGENTE_WALK_1,
    SLOT_AGENTE_WALK_2,
    SLOT_AGENTE_WALK_3,
    SLOT_AGENTE_WALK_4,
    SLOT_AGENTE_WALK_5,
    SLOT_AGENTE_WALK_6,
    SLOT_AGENTE_WALK_7,
    SLOT_AGENTE_WALK_8,
    SLOT_AGENTE_WALK_9,
    SLOT_AGENTE_WALK_10,
    SLOT_FIELD_PLAYING,
    SLOT_GAME_OVER,
    SLOT_SPRAY_CLOUD,
    SLOT_VICTORY,
    SLOT_HOSPITAL,
    SLOT_MUNICAO,
    SLOT_ARROW,
    SLOT_GOAL,
    SLOT_POCA,
    SLOT_LIFE_GAUGE,
    SLOT_FIELD_PAUSED,
    SLOT_HIGHLIGHT,
    SLOT_SPRAY_GAUGE,
    SLOT_MOSQUITO_SPREAD,  // Then SLOT_MOSQUITO_SPREAD + 1: the second wing picture
    SLOT_MOSQUITO_SWEPT,
    SLOT_COUNT,
};
// One texture per slot
constexpr int kTextureSlots = SLOT_COUNT;

struct PictureFile {
    PictureSlot slot;
    const char* path;   // Relative to the working directory: the game runs from the project root
    const char* shows;  // What a player sees in it
};

// clang-format off
inline constexpr PictureFile kPictureFiles[] = {
    {SLOT_AGENTE_STANDING,  "imagens/agente/00.tga",     "the agent standing"},
    {SLOT_AGENTE_WALK_1,    "imagens/agente/01.tga",     "the agent walking, frame 1"},
    {SLOT_AGENTE_WALK_2,    "imagens/agente/02.tga",     "the agent walking, frame 2"},
    {SLOT_AGENTE_WALK_3,    "imagens/agente/03.tga",     "the agent walking, frame 3"},
    {SLOT_AGENTE_WALK_4,    "imagens/agente/04.tga",     "the agent walking, frame 4"},
    {SLOT_AGENTE_WALK_5,    "imagens/agente/05.tga",     "the agent walking, frame 5"},
    {SLOT_AGENTE_WALK_6,    "imagens/agente/06.tga",     "the agent walking, frame 6"},
    {SLOT_AGENTE_WALK_7,    "imagens/agente/07.tga",     "the agent walking, frame 7"},
    {SLOT_AGENTE_WALK_8,    "imagens/agente/08.tga",     "the agent walking, frame 8"},
    {SLOT_AGENTE_WALK_9,    "imagens/agente/09.tga",     "the agent walking, frame 9"},
    {SLOT_AGENTE_WALK_10,   "imagens/agente/10.tga",     "the agent walking, frame 10"},
    {SLOT_FIELD_PLAYING,    "imagens/background.tga",    "the field while playing"},
    {SLOT_GAME_OVER,        "imagens/gameover.tga",      "the game-over picture"},
    {SLOT_SPRAY_CLOUD,      "imagens/spray.tga",         "the spray cloud"},
    {SLOT_VICTORY,          "imagens/vitoria.tga",       "the victory picture"},
    {SLOT_HOSPITAL,         "imagens/area_hospital.tga", "the hospital area"},
    {SLOT_MUNICAO,          "imagens/area_municao.tga",  "the ammunition area"},
    {SLOT_ARROW,            "imagens/go_u.tga",          "the arrow, loaded and never drawn"},
    {SLOT_GOAL,             "imagens/goal.tga",          "the goal marker"},
    {SLOT_POCA,             "imagens/poca.tga",          "a puddle"},
    {SLOT_LIFE_GAUGE,       "imagens/life.tga",          "the life gauge"},
    {SLOT_FIELD_PAUSED,     "imagens/debug.tga",         "the field while paused"},
    {SLOT_HIGHLIGHT,        "imagens/highlight.tga",     "the highlight ring, never drawn"},
    {SLOT_SPRAY_GAUGE,      "imagens/barra_spray.tga",   "the spray gauge"},
    {SLOT_MOSQUITO_SPREAD,  "imagens/mosquito/00.tga",   "the mosquito, wings spread"},
    {SLOT_MOSQUITO_SWEPT,   "imagens/mosquito/01.tga",   "the mosquito, wings swept back"},
};
// clang-format on

constexpr bool PicturesInSlotOrder() {
    int row = 0;
    for (const PictureFile& picture : kPictureFiles) {
        if (picture.slot != row++) {
            return false;
        }
    }
    return row == SLOT_COUNT;
}
static_assert(PicturesInSlotOrder(), "kPictureFiles must hold one row per slot, in slot order");
