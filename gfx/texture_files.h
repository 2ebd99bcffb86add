// texture_files.h -- the picture each texture slot holds: a bare table, readable by the game and by any test
// that writes a picture tree, with no GL and no code behind it.
#pragma once

// Paths relative to the working directory. Slots 0-10 (agent frames), 11 and 21 (field, playing and
// paused) and 24-25 (mosquito frames) are chosen by computed index, so their order is fixed.
inline constexpr const char* kTextureFiles[] = {
    "imagens/agente/00.tga",     "imagens/agente/01.tga",    "imagens/agente/02.tga",
    "imagens/agente/03.tga",     "imagens/agente/04.tga",    "imagens/agente/05.tga",
    "imagens/agente/06.tga",     "imagens/agente/07.tga",    "imagens/agente/08.tga",
    "imagens/agente/09.tga",     "imagens/agente/10.tga",    "imagens/background.tga",
    "imagens/gameover.tga",      "imagens/spray.tga",        "imagens/vitoria.tga",
    "imagens/area_hospital.tga", "imagens/area_municao.tga", "imagens/go_u.tga",
    "imagens/goal.tga",          "imagens/poca.tga",         "imagens/life.tga",
    "imagens/debug.tga",         "imagens/highlight.tga",    "imagens/barra_spray.tga",
    "imagens/mosquito/00.tga",   "imagens/mosquito/01.tga",
};

inline constexpr int kTextureFileCount = static_cast<int>(sizeof kTextureFiles / sizeof kTextureFiles[0]);
