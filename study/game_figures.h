// game_figures.h -- the numbers a student measures of one game: how many times the machine went from each
// state to each other, and how long the mosquitoes stayed in each state before they left it (mean and a
// small histogram), counted from the observer's events as they come. The lab's panel and --summary show
// them; a sweep's samples and runs (sweeps/sweep_play.h) are made of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "behaviour/mosquito_fsm.h"
#include "world/rules.h"

constexpr int kStates =
    MOSQUITO_LAY - MOSQUITO_WANDER + 1;  // MOSQUITO_WANDER to MOSQUITO_LAY, at index state - 1

// "wander", "attack", "flee", "lay", or "?" for a value outside the machine.
const char* StateName(int16_t state);

// The histogram's bins of a stay, in seconds of game: [0, 0.25), [0.25, 0.5), [0.5, 1), ... doubling, and
// the last from its lower edge on. Doubling bins, so that no rule's number decides them.
constexpr int kStayBins = 10;
constexpr double kFirstStayEdge = 0.25;  // seconds of game
// The lower edge of bin `bin`: 0 for the first.
double StayBinEdge(int bin);

// When a mosquito entered its state: the frames the game had played then, and its time.
struct StayEntry {
    int64_t frames = -1;  // -1: dead, or never seen entering
    double seconds = 0.0;
};

// One game's figures. A stay is the time from the frame a mosquito entered a state (the game's start for
// those of a new game, its birth for a newborn) to the frame it left it by a state change; a stay cut short
// by the spray or by the game's end is no stay it ended, and is left out. A stay's time is the frames it
// stepped in that state, each as long as its 1 / fps: at one rate, exactly its frames over that rate, so
// that 30 frames at 60 are half a second and not a rounding below it.
struct GameFigures {
    int64_t firstFrame = 1;  // The game's first frame (a new game's begins at the frame after the input)
    int64_t frames = 0;      // Frames played in it
    double seconds = 0.0;    // The game's time: 1 / fps over its frames
    int64_t transitions[kStates][kStates] = {};  // [from - 1][to - 1]
    int64_t stays[kStates] = {};                 // Stays that ended with a state change
    double staySeconds[kStates] = {};            // Their summed time
    int64_t stayBins[kStates][kStayBins] = {};
    // The rate of the last frames, since how many frames and what time
    int32_t fps = 0;
    int64_t rateFrames = 0;
    double rateSeconds = 0.0;
    std::vector<StayEntry> entered;  // By mosquito id
};

// A new game's figures, from `firstFrame` on; the new world's `mosquitoes` (ids 0 on) entered their states
// at its start.
void StartGameFigures(GameFigures* figures, int64_t firstFrame, int32_t mosquitoes);
// What the observer saw in the frame being played: a newborn, a state change, a death.
void CountBirth(GameFigures* figures, int32_t mosquito);
void CountStateChange(GameFigures* figures, int32_t mosquito, int16_t from, int16_t to);
void CountDeath(GameFigures* figures, int32_t mosquito);
// After each frame, the rate it divided by: the game's clock moves on.
void CountFrame(GameFigures* figures, int32_t fps);

// A run's games together: their frames, time, transitions and stays summed (a sweep's run figures).
GameFigures RunFigures(const std::vector<GameFigures>& games);

// The mean stay in a state (index state - 1), in seconds of game; false when none has ended.
bool MeanStay(const GameFigures& figures, int state, double* seconds);

// A state's stays in words, as the lab's panel and the page show them: "flee: 12 stays, mean 0.84 s", or
// that none has ended yet; and the histogram's bins in words.
int StayWords(const GameFigures& figures, int state, char* text, size_t size);
int StayBinsWords(char* text, size_t size);

// The games of a run as one JSON object, with the seed and the rules it began by: every figure by name, each
// real number the shortest decimal that reads back as the very double. Documented in README ("--summary").
// `rules` are those in use at the end of the run, after `ruleChanges` changes made during it; `outcome`, how
// the run ended as one JSON object (study/session.h), comes after the games.
void WriteSummary(FILE* file, uint32_t seed, const Rules& rules, int64_t ruleChanges,
                  const std::vector<GameFigures>& games, const char* outcome);
