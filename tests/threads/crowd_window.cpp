// crowd_window.cpp -- the game's window over a crowd of any size, for the test that the game starts no thread
// of its own: the game's own RunFrame and drawing in the GLUT loop, as main.cpp runs them, from a world of N
// mosquitoes, the agent healed before every frame so that each is a frame of play, however slowly it runs.
// After F frames it prints how many threads the process has, then ends.
//   crowd_window N F   prints "threads T mosquitoes M frames F"
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "app/frame.h"
#include "app/window.h"
#include "gfx/textures.h"
#include "tests/support/thread_count.h"
#include "world/game_state.h"

namespace {

int framesWanted = 0;
int framesPlayed = 0;

void PlayingFrame() {
    // Each mosquito bites at most once an update: so much life outlasts any frame's bites
    game.agentes->first->life =
        kGameRules.fullGauge + kGameRules.bite * static_cast<float>(game.mosquitos->count);
    RunFrame();
    if (++framesPlayed < framesWanted) {
        return;
    }
    bool playing = game.mode == MODE_PLAYING && !game.gameOver && !game.victory;
    std::printf("threads %d mosquitoes %d frames %d%s\n", ThreadCount("self"), game.mosquitos->count,
                framesPlayed, playing ? "" : " (not playing)");
    std::fflush(stdout);
    std::exit(playing ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[1]) < 1 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: crowd_window MOSQUITOES FRAMES\n");
        return 2;
    }
    int mosquitoes = std::atoi(argv[1]);
    framesWanted = std::atoi(argv[2]);
    OpenGameWindow(&argc, argv, "Tavrel FSM Demo");
    glutDisplayFunc(PlayingFrame);
    glutIdleFunc(PlayingFrame);
    glutReshapeFunc(Reshape);
    InitGame();
    SpawnMosquitos(game.mosquitos, mosquitoes - game.mosquitos->count, kGameRules.mosquitoLife);
    game.mode = MODE_PLAYING;
    glutMainLoop();
    return 1;
}
