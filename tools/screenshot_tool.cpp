// screenshot_tool.cpp -- takes the screenshots of the game's end pictures for docs/, which a player cannot
// reach on cue: it opens the game's window, sets up the moment before the end and runs the real RunFrame
// until the game's own rules end it, then reads the frame back. Run by tools/screenshots.sh.
//
// Usage: screenshot_tool gameover|victory OUT.ppm   (from the project root, where imagens/ lives)
#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/frame.h"
#include "app/window.h"
#include "gfx/textures.h"
#include "world/game_state.h"

constexpr int kMaxFrames = 20000;      // The end comes within a few dozen frames; this only bounds a fault
constexpr int kFramesAfterEnd = 3;     // The end picture stays; these frames only settle the buffers
constexpr float kSwarmRadius = 0.12f;  // world units around the agent: inside both bite and spray reach

// Does nothing: the tool runs the frames itself, so exposures must not add frames of their own.
static void NoDisplay() {}

// Frames drawn before the window is on screen never reach it, and neither does reading them back.
static bool shown = false;
static void WindowStatus(int state) {
    shown = state != GLUT_HIDDEN && state != GLUT_FULLY_COVERED;
}

// Gathers every mosquito in a ring around the first agent, as a swarm that has caught it.
static void SwarmTheAgente() {
    const Agente* agente = game.agentes->first;
    const int count = game.mosquitos->count;
    int i = 0;
    for (Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next, i++) {
        // Evenly round the agent, the first one ahead of it
        const float turn = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
        m->x = agente->x + kSwarmRadius * std::sin(turn);
        m->y = agente->y - kSwarmRadius * std::cos(turn);
    }
}

// Game over: a bite from the end (the second bite takes the life below 0) with the swarm around it; the
// mosquitoes' own attack and the life gauge's rule end it.
static void SetUpGameOver() {
    game.mode = MODE_PLAYING;
    game.agentes->first->life = 6.0f;
    SwarmTheAgente();
}

// Victory: the swarm within the spray's reach and the button held; the spray's own damage ends it.
static void SetUpVictory() {
    game.mode = MODE_PLAYING;
    game.spraying = 1;
    SwarmTheAgente();
}

static bool Ended() {
    return game.gameOver != 0 || game.victory != 0;
}

// Writes the frame just drawn as a binary PPM, top row first, read from the back buffer: Mesa's software
// rendering keeps it after the swap, while its front buffer reads back empty under Xvfb.
static bool SaveBackBuffer(const char* path) {
    std::vector<unsigned char> pixels(static_cast<size_t>(kWindowSide) * kWindowSide * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWindowSide, kWindowSide, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", kWindowSide, kWindowSide);
    const size_t row = static_cast<size_t>(kWindowSide) * 3;
    bool written = true;
    // GL counts rows from the bottom
    for (int y = kWindowSide - 1; y >= 0; y--) {
        written = written && std::fwrite(pixels.data() + y * row, 1, row, file) == row;
    }
    return std::fclose(file) == 0 && written;
}

int main(int argc, char** argv) {
    OpenGameWindow(&argc, argv, "Tavrel FSM Demo");
    if (argc != 3 || (std::strcmp(argv[1], "gameover") != 0 && std::strcmp(argv[1], "victory") != 0)) {
        std::fprintf(stderr, "usage: screenshot_tool gameover|victory OUT.ppm\n");
        return 2;
    }
    const bool gameOver = std::strcmp(argv[1], "gameover") == 0;

    glutDisplayFunc(NoDisplay);
    glutReshapeFunc(Reshape);
    glutWindowStatusFunc(WindowStatus);
    Reshape(kWindowSide, kWindowSide);
    InitGame();
    while (!shown) {
        glutMainLoopEvent();
    }

    if (gameOver) {
        SetUpGameOver();
    } else {
        SetUpVictory();
    }
    int frames = 0;
    while (!Ended() && frames < kMaxFrames) {
        glutMainLoopEvent();
        RunFrame();
        frames++;
    }
    if (!Ended()) {
        std::fprintf(stderr, "screenshot_tool: %s did not come within %d frames\n", argv[1], kMaxFrames);
        return 1;
    }
    for (int i = 0; i < kFramesAfterEnd; i++) {
        glutMainLoopEvent();
        RunFrame();
    }
    glFinish();
    if (!SaveBackBuffer(argv[2])) {
        std::fprintf(stderr, "screenshot_tool: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("screenshot_tool: %s after %d frames, %s\n", argv[1], frames, argv[2]);
    return 0;
}
