// reference_world.h -- the game's world with any number of mosquitoes, built the same way for every pass the
// benchmark times, so that two ways of summing the pushes are timed on the very same world.
#pragma once

#include <cstdlib>

#include "behaviour/frame_script.h"
#include "world/game_state.h"

namespace reference {

constexpr int kFps = 60;
// The world is kept at its size: a mosquito that never may lay adds none, so every pass of a run
// costs the same. Attack, bite and flee go on as in play.
constexpr float kNeverLay = 1e30f;

// The game's world with `count` mosquitoes, placed by a seeded rand
inline void BuildGameWorld(int count) {
    std::srand(20240601);
    NewGame(kGameRules);
    SpawnMosquitos(game.mosquitos, count - game.mosquitos->count, kGameRules.mosquitoLife);
    for (Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
        m->layCooldown = kNeverLay;
    }
    game.fps = kFps;
    game.mode = MODE_PLAYING;
}

// The frame's own pass by the game's rules, drawing nothing
inline void OurPass() {
    MosquitoPass(kNoDrawing, game.agentes->first, kGameRules);
}

}  // namespace reference
