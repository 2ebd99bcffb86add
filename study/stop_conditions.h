// stop_conditions.h -- what ends a run before its frame limit (victory, game over, a time, a crowd), in the
// words a sweep file's stop line and the lab's --stop share, read and judged by the same code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct StopConditions {
    bool atGameOver = false;
    bool atVictory = false;
    double atSeconds = 0.0;    // A time limit, seconds of game; 0: none
    int64_t atFrame = 0;       // ... as the first frame whose clock reaches it, once settled
    int32_t atPopulation = 0;  // Mosquitoes; 0: none
    bool framesOnly = false;   // `frames`: the frame limit alone
};

// The conditions words[first...] name (game-over, victory, time SECONDS, population N, frames) added to
// `stop`; false with the reason at the first word that is none, or whose value is wrong.
bool ReadStopWords(const std::vector<std::string>& words, size_t first, StopConditions* stop,
                   std::string* error);
// Checks that the conditions go together and turns the time limit into the first frame whose clock, at `fps`
// frames a second, reaches it; false with the reason when they clash.
bool SettleStopConditions(StopConditions* stop, int32_t fps, std::string* error);

// The first condition the lab's run (study/session.h) meets after the frame it has just played, by its name
// (victory, game-over, time, population), or null to go on.
const char* StopReason(const StopConditions& stop);

// A finite decimal real and nothing else (no space before or after it).
bool ParseFiniteReal(std::string_view word, double* value);
