// soak_play.h -- the soak test's games: a scripted player that clicks, drags, sprays, pauses and starts new
// games at frame rates from 1 to 2,000, played through the lab's session so that a game can be written as
// the lab records one, and the check of the whole world after every frame.
//
// Index: the checks (WorldProblem); the scripted player (Player); the runs (SoakRun, Play).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "app/window.h"
#include "behaviour/commands.h"
#include "behaviour/frame_script.h"
#include "study/observer.h"
#include "study/session.h"
#include "tests/support/list_check.h"
#include "tests/support/world_release.h"
#include "world/game_state.h"

namespace {

// --- The checks ------------------------------------------------------------------------------------------

bool Finite(float value) {
    return std::isfinite(value);
}

template <typename Record> bool Holds(const List<Record>* list, const Record* record) {
    for (const Record* r = list->first; r != nullptr; r = r->next) {
        if (r == record) {
            return true;
        }
    }
    return false;
}

// Empty when the world is whole; otherwise the first thing wrong with it.
std::string WorldProblem() {
    if (game.agentes == nullptr || game.pocas == nullptr || game.mosquitos == nullptr) {
        return "a list is missing";
    }
    std::string problem = ListProblem(game.agentes);
    if (!problem.empty() || game.agentes->count != 1) {
        return "agent list: " + problem + " count " + std::to_string(game.agentes->count);
    }
    problem = ListProblem(game.pocas);
    if (!problem.empty() || game.pocas->count != 5) {
        return "puddle list: " + problem + " count " + std::to_string(game.pocas->count);
    }
    problem = ListProblem(game.mosquitos);
    if (!problem.empty()) {
        return "mosquito list: " + problem;
    }
    const Agente* agente = game.agentes->first;
    if (!Finite(agente->x) || !Finite(agente->y) || !Finite(agente->angle) || !Finite(agente->life) ||
        !Finite(agente->spray)) {
        return "the agent has a value that is not finite";
    }
    if (!(agente->frame >= 1.0f && agente->frame < 11.0f)) {
        return "agent frame " + std::to_string(agente->frame) + " is not a walk picture";
    }
    if (agente->life > 100.0f || agente->spray > 100.0f) {
        return "a gauge of the agent is above 100";
    }
    if (!(game.goalSpin >= 0.0f && game.goalSpin <= kGameRules.goalSpinWrap)) {
        return "goalSpin " + std::to_string(game.goalSpin);
    }
    if (!Finite(game.maxStep)) {
        return "maxStep is not finite";
    }
    for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
        if (!Finite(m->x) || !Finite(m->y) || !Finite(m->angle) || !Finite(m->targetX) ||
            !Finite(m->targetY)) {
            return "a mosquito has a position, heading or target that is not finite";
        }
        if (!(m->frame >= 0.0f && m->frame < 2.0f)) {
            return "mosquito frame " + std::to_string(m->frame) + " is not a wing picture";
        }
        if (m->state < MOSQUITO_WANDER || m->state > MOSQUITO_LAY) {
            return "mosquito state " + std::to_string(m->state);
        }
        if (m->poca != nullptr) {
            if (!Holds(game.pocas, static_cast<const Poca*>(m->poca))) {
                return "a mosquito's puddle is not in the puddle list";
            }
            if (m->state != MOSQUITO_LAY || m->poca->occupied != 1) {
                return "a mosquito holds a puddle outside laying, or one not marked occupied";
            }
        }
    }
    if (game.victory && game.mosquitos->count != 0) {
        return "victory with " + std::to_string(game.mosquitos->count) + " mosquitoes left";
    }
    return "";
}

// --- The scripted player -------------------------------------------------------------------------------

// What a run went through, so a run that never reached a part of the game shows it.
struct Tally {
    int frames = 0;
    int newGames = 0;
    int victories = 0;
    int gameOvers = 0;
    int births = 0;
    int kills = 0;
    int bites = 0;
    int lowFpsFrames = 0;  // at 5 fps or less, where one wing increment exceeds the two pictures
    int mostMosquitos = 0;
};

// Presses, drags and keys between frames, as the game's inputs through the lab's session, so that a
// recording holds them.
struct Player {
    std::mt19937 rng;
    bool leftHeld = false;
    int fpsFramesLeft = 0;

    explicit Player(uint32_t seed) : rng(seed) {}

    bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; }
    int AnyPixel() { return std::uniform_int_distribution<int>(0, kWindowSide - 1)(rng); }
    static void Input(const GameInput& input) { ApplyLabInput(input); }

    // Frame rates from 1 to 2,000, each held for a while, as the meter would report them
    void PickFrameRate() {
        if (fpsFramesLeft-- > 0) {
            return;
        }
        fpsFramesLeft = std::uniform_int_distribution<int>(1, 400)(rng);
        double pick = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        if (pick < 0.1) {
            lab.fixedFps = 1;
        } else if (pick < 0.2) {
            lab.fixedFps = 2000;
        } else {
            lab.fixedFps = static_cast<int32_t>(std::lround(std::exp(pick * std::log(2000.0))));
        }
        if (lab.fixedFps < 1) {
            lab.fixedFps = 1;
        }
    }

    // A left press at a window pixel: the goal while playing
    void Click(int px, int py) {
        leftHeld = true;
        Input(PressInput(BUTTON_LEFT, px, py));
    }
    void ClickOver(float x, float y) {
        Pixel pixel = WorldToPixel(Vec2{x, y});
        Click(pixel.x, pixel.y);
    }

    // A player out to win: refills when the charge runs low, else chases the nearest mosquito and sprays
    // whenever one is in reach
    void Hunt() {
        Agente* agente = game.agentes->first;
        if (game.mode == MODE_PAUSED) {
            Input(KeyInput(KEY_ENTER));
        }
        if (agente->spray < 20.0f) {
            Input(ReleaseInput(BUTTON_RIGHT));
            ClickOver(-1.4f, -1.8f);
            return;
        }
        Mosquito* nearest = nullptr;
        float nearestDistance = 1e9f;
        for (Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
            float distance = std::hypot(m->x - agente->x, m->y - agente->y);
            if (distance < nearestDistance) {
                nearest = m;
                nearestDistance = distance;
            }
        }
        if (nearestDistance <= 0.25f) {
            Input(PressInput(BUTTON_RIGHT, 0, 0));
        } else {
            Input(ReleaseInput(BUTTON_RIGHT));
        }
        if (nearest != nullptr && Chance(0.1)) {
            ClickOver(nearest->x, nearest->y);
        }
    }

    void Act() {
        if (Chance(0.02)) {
            Click(AnyPixel(), AnyPixel());
        }
        // Go after a mosquito, or to the ammunition or hospital area
        if (game.mode == MODE_PLAYING && Chance(0.01) && game.mosquitos->count > 0) {
            int skip = std::uniform_int_distribution<int>(0, game.mosquitos->count - 1)(rng);
            Mosquito* m = game.mosquitos->first;
            while (skip-- > 0) {
                m = m->next;
            }
            ClickOver(m->x, m->y);
        }
        if (Chance(0.002)) {
            ClickOver(Chance(0.5) ? -1.4f : -1.8f, -1.8f);
        }
        // A drag while the left button is held, which may leave the window
        if (leftHeld && game.mode == MODE_PLAYING && game.dragMode == DRAG_GOAL && Chance(0.05)) {
            int px = std::uniform_int_distribution<int>(-100, kWindowSide + 100)(rng);
            int py = std::uniform_int_distribution<int>(-100, kWindowSide + 100)(rng);
            Input(DragInput(px, py));
        }
        if (Chance(0.02)) {
            Input(PressInput(BUTTON_RIGHT, 0, 0));
        }
        // Any release ends the spray
        if (Chance(0.015)) {
            leftHeld = false;
            Input(ReleaseInput(BUTTON_LEFT));
        }
        if (Chance(0.003) || (game.mode == MODE_PAUSED && Chance(0.05))) {
            Input(KeyInput(KEY_ENTER));
        }
    }
};

// --- The runs --------------------------------------------------------------------------------------------

// The soak test's two games; the web build's test replays both as recordings.
struct SoakRun {
    uint32_t seed;  // The player's; the game plays the world of the unseeded rand, the lab's seed 1
    int frames;
    int newGameEvery;  // 0: only at random
};
constexpr SoakRun kHundredThousandFrames = {20261222, 100000, 0};
constexpr SoakRun kThousandNewGames = {7, 1000 * 24, 24};  // Short enough for valgrind

// Plays a run from the game variables as a process starts them, at the rates the player picks; a new game
// comes at random, after an end picture has shown a while, when the swarm has grown past what a player
// would face, and every `newGameEvery` frames when that is not 0. With `record`, the run is written to it
// as the lab records a game, and left open in lab.record for the caller to finish.
Tally Play(const SoakRun& run, FILE* record = nullptr) {
    Player player(run.seed);
    Tally tally;
    ReleaseWorld();
    lab = LabSession{};
    observer = Observer{};
    lab.rate = RATE_FIXED;
    StartLab(1);
    if (record != nullptr) {
        StartRecord(&lab.record, record, lab.seed, *lab.rules);
    }
    int endShownFor = 0;
    for (int frame = 0; frame < run.frames; frame++) {
        bool timeForNewGame = (run.newGameEvery > 0 && frame % run.newGameEvery == run.newGameEvery - 1);
        bool newGame =
            timeForNewGame || player.Chance(0.0003) || endShownFor > 60 || game.mosquitos->count > 120;
        if (newGame) {
            Player::Input(KeyInput(KEY_SPACE));
            tally.newGames++;
            endShownFor = 0;
        }
        player.PickFrameRate();
        if (tally.newGames % 3 == 2) {
            player.Hunt();
        } else {
            player.Act();
        }

        int mosquitosBefore = game.mosquitos->count;
        float lifeBefore = game.agentes->first->life;
        uint8_t victoryBefore = game.victory;
        uint8_t gameOverBefore = game.gameOver;
        PlayLabFrame(kNoDrawing);
        tally.frames++;

        std::string problem = WorldProblem();
        if (!problem.empty()) {
            ADD_FAILURE() << "after frame " << frame << " at " << game.fps << " fps: " << problem;
            return tally;
        }
        // A frame may lay and kill both; the counts tell only the balance
        int change = game.mosquitos->count - mosquitosBefore;
        tally.births += change > 0 ? change : 0;
        tally.kills += change < 0 ? -change : 0;
        tally.bites += game.agentes->first->life < lifeBefore ? 1 : 0;
        tally.victories += (game.victory && !victoryBefore) ? 1 : 0;
        tally.gameOvers += (game.gameOver && !gameOverBefore) ? 1 : 0;
        tally.lowFpsFrames += (game.fps <= 5 && game.mode == MODE_PLAYING) ? 1 : 0;
        tally.mostMosquitos = std::max(tally.mostMosquitos, game.mosquitos->count);
        endShownFor = (game.victory || game.gameOver) ? endShownFor + 1 : 0;
    }
    return tally;
}

}  // namespace
