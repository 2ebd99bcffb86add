// textures.cpp -- InitGame: the first world, then everything graphical.
#include "gfx/textures.h"

void InitGame() {
    NewGame();
}
