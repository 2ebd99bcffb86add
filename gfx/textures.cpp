// textures.cpp -- InitGame: the first world, then everything graphical.
#include "gfx/textures.h"

#include "world/game_state.h"

void InitGame() {
    NewGame();
}
