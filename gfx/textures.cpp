// textures.cpp -- InitGame: the first world, then everything graphical.
#include "gfx/textures.h"

const char* const kTextureFiles[kTextureSlots] = {
    "imagens/agente/00.tga",   "imagens/agente/01.tga",      "imagens/agente/02.tga",
    "imagens/agente/03.tga",   "imagens/agente/04.tga",      "imagens/agente/05.tga",
    "imagens/agente/06.tga",   "imagens/agente/07.tga",      "imagens/agente/08.tga",
    "imagens/agente/09.tga",   "imagens/agente/10.tga",      "imagens/background.tga",
    "imagens/gameover.tga",    "imagens/spray.tga",          "imagens/vitoria.tga",
    "imagens/area_hospital.tga", "imagens/area_municao.tga", "imagens/go_u.tga",
    "imagens/goal.tga",        "imagens/poca.tga",           "imagens/life.tga",
    "imagens/debug.tga",       "imagens/highlight.tga",      "imagens/barra_spray.tga",
    "imagens/mosquito/00.tga", "imagens/mosquito/01.tga",
};

void InitGame() {
    NewGame();
}
