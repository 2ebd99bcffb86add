// stop_conditions.cpp -- the stop conditions read from their words, and met by the run as it stands.
#include "study/stop_conditions.h"

#include <charconv>
#include <cmath>

#include "study/limits.h"
#include "study/observer.h"
#include "study/session.h"
#include "world/game_state.h"

// Turns stop words into a StopConditions and tells a run which of them it has met. ReadStopWords
// fills the fields, reading seconds through ParseFiniteReal; SettleStopConditions must run next,
// as it computes `atFrame`, the field StopReason tests for the time limit. A real is accepted only
// when the parse uses up the whole word and the result is finite, so "1.5s" and "inf" are refused
// and `value` keeps what it had.
bool ParseFiniteReal(std::string_view word, double* value) {
    double parsed = 0.0;
    auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), parsed);
    if (word.empty() || failure != std::errc() || end != word.data() + word.size() ||
        !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

// Conditions set before a bad word stay in `stop` when this fails. A repeated time or population
// replaces the earlier value.
bool ReadStopWords(const std::vector<std::string>& w, size_t first, StopConditions* stop,
                   std::string* error) {
    for (size_t i = first; i < w.size(); i++) {
        int64_t n = 0;
        double seconds = 0.0;
        if (w[i] == "game-over") {
            stop->atGameOver = true;
        } else if (w[i] == "victory") {
            stop->atVictory = true;
        } else if (w[i] == "frames") {
            stop->framesOnly = true;
        } else if (w[i] == "time") {
            // The ceiling also keeps the later frame count within int64_t: 1e9 seconds at the
            // largest int32_t rate is about 2.1e18 frames.
            if (i + 1 >= w.size() || !ParseFiniteReal(w[i + 1], &seconds) || seconds <= 0.0 ||
                seconds > 1e9) {
                *error = "stop time takes seconds of game, more than 0";
                return false;
            }
            stop->atSeconds = seconds;
            i++;
        } else if (w[i] == "population") {
            if (i + 1 >= w.size() || !ParseWhole(w[i + 1], 1, kMostPopulation, &n)) {
                *error = "stop population takes a count of mosquitoes from 1 to " +
                         std::to_string(kMostPopulation);
                return false;
            }
            stop->atPopulation = static_cast<int32_t>(n);
            i++;
        } else {
            *error = "unknown stop condition '" + w[i] +
                     "' (game-over, victory, time SECONDS, population N, frames)";
            return false;
        }
    }
    return true;
}

// The frame is rounded up, so 2.5 seconds at 25 frames a second gives 63. Taking off 1e-9 first
// absorbs floating-point excess: 0.07 * 100 comes out just above 7 and would otherwise round up to
// 8.
bool SettleStopConditions(StopConditions* stop, int32_t fps, std::string* error) {
    if (stop->framesOnly &&
        (stop->atGameOver || stop->atVictory || stop->atSeconds > 0.0 || stop->atPopulation > 0)) {
        *error = "stop frames means the frame limit alone: it goes with no other stop condition";
        return false;
    }
    // At a fixed rate the time limit is the first frame whose clock reaches it
    stop->atFrame = stop->atSeconds > 0.0 ? static_cast<int64_t>(std::ceil(stop->atSeconds * fps - 1e-9)) : 0;
    return true;
}

const char* StopReason(const StopConditions& stop) {
    // The order decides which reason is told when several are met after the same frame.
    if (stop.atVictory && observer.victory.frame > 0) {
        return "victory";
    }
    if (stop.atGameOver && observer.gameOver.frame > 0) {
        return "game-over";
    }
    if (stop.atFrame > 0 && lab.frame >= stop.atFrame) {
        return "time";
    }
    if (stop.atPopulation > 0 && game.mosquitos->count >= stop.atPopulation) {
        return "population";
    }
    return nullptr;
}
