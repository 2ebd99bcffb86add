// frame_probe.cpp -- times whole frames of the real game (RunFrame: drawing, mosquito pass, gauges, spray,
// simulation step, swap) in a real window, with as many mosquitoes as asked for, while playing.
//   frame_probe mosquitoes frames [walk|avx2]   frames: a count, or "Ns", as many as fit in N seconds;
//       prints "fps <frames per second> mosquitoes <count at the end> frames <timed>"; with "walk", every
//       push is summed along the list, as without the push field, to show what the field is worth to a
//       whole frame; with "avx2", the field's AVX2 kernel even where AVX-512 runs
#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/frame.h"
#include "app/window.h"
#include "behaviour/frame_script.h"
#include "bench/timed_frames.h"
#include "crowd/push_field.h"
#include "gfx/textures.h"
#include "world/game_state.h"

namespace {

// Crowds bite the agent to death within a second, and a game that is over no longer runs the mosquito
// pass; the agent is healed before every frame so that each timed frame is a frame of play.
void KeepPlaying() {
    game.agentes->first->life = kGameRules.fullGauge;
}

}  // namespace

int main(int argc, char** argv) {
    int mosquitoes = argc > 1 ? std::atoi(argv[1]) : 2000;
    FrameBudget budget = ParseFrameBudget(argc > 2 ? argv[2] : nullptr, 200);
    if (argc > 3 && std::strcmp(argv[3], "walk") == 0) {
        pushFieldMode = PUSH_FIELD_OFF;
    }
    if (argc > 3 && std::strcmp(argv[3], "avx2") == 0) {
        pushFieldMode = PUSH_FIELD_AVX2;
    }
    OpenGameWindow(&argc, argv, "Tavrel FSM Demo");
    InitGame();
    Reshape(640, 640);
    SpawnMosquitos(game.mosquitos, mosquitoes - game.mosquitos->count, kGameRules.mosquitoLife);
    game.mode = MODE_PLAYING;

    WarmUp(budget, [] {
        KeepPlaying();
        RunFrame();
    });
    int frames = 0;
    double fps = TimeFrames(
        budget,
        [] {
            KeepPlaying();
            RunFrame();
        },
        &frames);
    if (game.gameOver || game.victory) {
        std::fprintf(stderr, "frame_probe: the game ended during the timed frames\n");
        return 1;
    }
    std::printf("fps %.2f mosquitoes %d frames %d\n", fps, game.mosquitos->count, frames);
    return 0;
}
