// game_figures.cpp -- one game's transitions and stays, and a run's games as JSON.
#include "study/game_figures.h"

#include <cinttypes>
#include <string>

#include "study/rule_text.h"

// Keeps the running figures of a game and turns them into text and JSON. StartGameFigures stamps
// the entry time of the first mosquitoes; births, state changes and deaths are then timed by the
// frames already finished, so CountFrame has to come after them in each frame. A state change
// closes one stay, adds it to the count, sum and histogram of the state left, and opens the next.
// RunFigures adds games together, and MeanStay gives both the words and the JSON their means.
// Arrays by state are indexed by the state minus one.
const char* StateName(int16_t state) {
    static const char* const kNames[kStates] = {"wander", "attack", "flee", "lay"};
    return (state >= MOSQUITO_WANDER && state <= MOSQUITO_LAY) ? kNames[state - 1] : "?";
}

namespace {

// Guards the arrays, which are indexed by state - 1: a value outside the range would read or write
// beyond them.
bool InMachine(int16_t state) {
    return state >= MOSQUITO_WANDER && state <= MOSQUITO_LAY;
}

// Climbs while the next bin's lower edge is reached, so an edge belongs to the bin above it: 0.5 s
// passes the edges 0.25 and 0.5, stops at 1 and lands in bin 2. The bound on `bin + 1` leaves the
// last bin open: 100 s goes to bin 9, from 64 s on.
int StayBin(double seconds) {
    int bin = 0;
    while (bin + 1 < kStayBins && seconds >= StayBinEdge(bin + 1)) {
        bin++;
    }
    return bin;
}

// The entry of a mosquito by its id; one never seen (the observer lost track of the list and numbered it
// afresh) entered at a time nobody knows
StayEntry& Entered(GameFigures* figures, int32_t mosquito) {
    // Growing fills the gap with default entries, whose frames of -1 mean no known entry. The id
    // must not be negative, which the callers check first. The reference returned lasts only until
    // the next growth of the vector.
    if (static_cast<size_t>(mosquito) >= figures->entered.size()) {
        figures->entered.resize(static_cast<size_t>(mosquito) + 1);
    }
    return figures->entered[static_cast<size_t>(mosquito)];
}

// During a frame, `frames` counts those finished before it, so an event in the game's first frame
// is stamped 0.
StayEntry Now(const GameFigures& figures) {
    return StayEntry{figures.frames, figures.seconds};
}

// The time since `entry`: its frames over the rate when the rate has not changed since, else the clocks'
// difference
double Since(const GameFigures& figures, const StayEntry& entry) {
    // Equality counts as unchanged: an entry stamped just where the rate changed has seen only
    // frames of the new rate. Entered at 10 and left at 40 at 60 fps, a stay is 30 / 60 = 0.5
    // exactly, where subtracting two clock times could round. Before the first CountFrame fps is
    // 0, and the clocks' difference avoids the division.
    if (entry.frames >= figures.rateFrames && figures.fps > 0) {
        return static_cast<double>(figures.frames - entry.frames) / figures.fps;
    }
    return figures.seconds - entry.seconds;
}

}  // namespace

double StayBinEdge(int bin) {
    // Bin 3 starts at 0.25 * (1 << 2) = 1 s. The shift is by bin - 1, hence the separate case for
    // bin 0 and below.
    return bin <= 0 ? 0.0 : kFirstStayEdge * static_cast<double>(int64_t{1} << (bin - 1));
}

void StartGameFigures(GameFigures* figures, int64_t firstFrame, int32_t mosquitoes) {
    *figures = GameFigures{};
    figures->firstFrame = firstFrame;
    figures->entered.assign(static_cast<size_t>(mosquitoes), Now(*figures));
}

// A newborn's stay starts at the current stamp, whatever its slot held before; a negative id is
// ignored.
void CountBirth(GameFigures* figures, int32_t mosquito) {
    if (mosquito >= 0) {
        Entered(figures, mosquito) = Now(*figures);
    }
}

void CountStateChange(GameFigures* figures, int32_t mosquito, int16_t from, int16_t to) {
    if (!InMachine(from) || !InMachine(to) || mosquito < 0) {
        return;
    }
    // Counted even when the entry time is unknown, so a state's transitions may add up to more
    // than its stays.
    figures->transitions[from - 1][to - 1]++;
    StayEntry& entered = Entered(figures, mosquito);
    // The change is told in the frame it came in, before the mosquito stepped in its new state: the stay
    // holds the frames from the one it entered in up to this one, not this one
    if (entered.frames >= 0) {
        double stay = Since(*figures, entered);
        figures->stays[from - 1]++;
        figures->staySeconds[from - 1] += stay;
        figures->stayBins[from - 1][StayBin(stay)]++;
    }
    // Stamped whether or not a stay was counted, so a mosquito first met at this change has its
    // next stay timed.
    entered = Now(*figures);
}

// Puts the entry back to frames -1, which CountStateChange takes as unknown: the unfinished stay
// reaches neither the count, the sum nor the histogram.
void CountDeath(GameFigures* figures, int32_t mosquito) {
    if (mosquito >= 0) {
        Entered(figures, mosquito) = StayEntry{};
    }
}

void CountFrame(GameFigures* figures, int32_t fps) {
    // A new rate starts a new base at the frames and time reached before this frame. The time is
    // then worked out from the base instead of adding 1 / fps each frame, which would pile up
    // rounding: 60 frames at 60 and then 15 at 30 give 1 + 15 / 30 = 1.5 s.
    if (fps != figures->fps) {
        figures->fps = fps;
        figures->rateFrames = figures->frames;
        figures->rateSeconds = figures->seconds;
    }
    figures->frames++;
    figures->seconds =
        figures->rateSeconds + static_cast<double>(figures->frames - figures->rateFrames) / fps;
}

// Sums times and counts, not means, so a later MeanStay weighs each stay equally: one stay of 2 s
// and three totalling 2 s give 4 / 4 = 1 s. The entries and the rate keep their defaults, as a sum
// has no mosquitoes to follow.
GameFigures RunFigures(const std::vector<GameFigures>& games) {
    GameFigures run;
    run.firstFrame = games.empty() ? 1 : games.front().firstFrame;
    for (const GameFigures& g : games) {
        run.frames += g.frames;
        run.seconds += g.seconds;
        for (int from = 0; from < kStates; from++) {
            for (int to = 0; to < kStates; to++) {
                run.transitions[from][to] += g.transitions[from][to];
            }
            run.stays[from] += g.stays[from];
            run.staySeconds[from] += g.staySeconds[from];
            for (int bin = 0; bin < kStayBins; bin++) {
                run.stayBins[from][bin] += g.stayBins[from][bin];
            }
        }
    }
    return run;
}

// `state` is the machine's value, not the array index. On false `*seconds` is left as it was, and
// the test for no stays also keeps the division from a zero count.
bool MeanStay(const GameFigures& figures, int state, double* seconds) {
    if (state < MOSQUITO_WANDER || state > MOSQUITO_LAY || figures.stays[state - 1] == 0) {
        return false;
    }
    *seconds = figures.staySeconds[state - 1] / static_cast<double>(figures.stays[state - 1]);
    return true;
}

// Returns what snprintf does: the length of the full text, which is `size` or more when the text
// was cut to fit.
int StayWords(const GameFigures& figures, int state, char* text, size_t size) {
    const char* name = StateName(static_cast<int16_t>(state));
    double mean = 0.0;
    if (MeanStay(figures, state, &mean)) {
        return std::snprintf(text, size, "%s: %" PRId64 " stays, mean %.2f s", name, figures.stays[state - 1],
                             mean);
    }
    return std::snprintf(text, size, "%s: no stay ended yet", name);
}

int StayBinsWords(char* text, size_t size) {
    return std::snprintf(
        text, size,
        "Time in each state before leaving it, in seconds of game; bins 0, %g, %g, ... doubling, "
        "%g and more:",
        StayBinEdge(1), StayBinEdge(2), StayBinEdge(kStayBins - 1));
}

void WriteSummary(FILE* file, uint32_t seed, const Rules& rules, int64_t ruleChanges,
                  const std::vector<GameFigures>& games, const char* outcome) {
    std::fprintf(file, "{\n  \"seed\": %" PRIu32 ",\n  \"rules\": {", seed);
    for (const RuleField& field : kRuleFields) {
        // The comma is decided by address: only the first field lies at the start of the array.
        // The loop must take the fields by reference, as a copy would never match.
        std::fprintf(file, "%s\"%s\": %s", &field == kRuleFields ? "" : ", ", field.name,
                     RuleValueText(rules, field).c_str());
    }
    std::fprintf(file, "},\n  \"rows_off\": %s,\n  \"rule_changes\": %" PRId64 ",\n  \"states\": [",
                 RowsOffJson(rules).c_str(), ruleChanges);
    for (int s = 0; s < kStates; s++) {
        std::fprintf(file, "%s\"%s\"", s == 0 ? "" : ", ", StateName(static_cast<int16_t>(s + 1)));
    }
    std::fputs("],\n  \"stay_bin_edges\": [", file);
    for (int bin = 0; bin < kStayBins; bin++) {
        std::fprintf(file, "%s%s", bin == 0 ? "" : ", ", ShortestText(StayBinEdge(bin)).c_str());
    }
    std::fputs("],\n  \"games\": [", file);
    for (size_t g = 0; g < games.size(); g++) {
        const GameFigures& f = games[g];
        std::fprintf(file,
                     "%s\n    {\"first_frame\": %" PRId64 ", \"frames\": %" PRId64 ", \"seconds\": %s,\n",
                     g == 0 ? "" : ",", f.firstFrame, f.frames, ShortestText(f.seconds).c_str());
        std::fputs("     \"transitions\": {", file);
        for (int from = 0; from < kStates; from++) {
            std::fprintf(file, "%s\"%s\": {", from == 0 ? "" : ", ",
                         StateName(static_cast<int16_t>(from + 1)));
            // A flag, not `to == 0`, decides the comma: in the first row the skipped entry is the
            // first one.
            bool first = true;
            for (int to = 0; to < kStates; to++) {
                // A state change always leads to another state
                if (to != from) {
                    std::fprintf(file, "%s\"%s\": %" PRId64, first ? "" : ", ",
                                 StateName(static_cast<int16_t>(to + 1)), f.transitions[from][to]);
                    first = false;
                }
            }
            std::fputc('}', file);
        }
        std::fputs("},\n     \"stays\": {", file);
        for (int s = 0; s < kStates; s++) {
            double mean = 0.0;
            // null tells a state that no stay ended in from one whose mean is 0.
            std::string meanText = MeanStay(f, s + 1, &mean) ? ShortestText(mean) : "null";
            std::fprintf(
                file, "%s\n       \"%s\": {\"count\": %" PRId64 ", \"mean_seconds\": %s, \"histogram\": [",
                s == 0 ? "" : ",", StateName(static_cast<int16_t>(s + 1)), f.stays[s], meanText.c_str());
            for (int bin = 0; bin < kStayBins; bin++) {
                std::fprintf(file, "%s%" PRId64, bin == 0 ? "" : ", ", f.stayBins[s][bin]);
            }
            std::fputs("]}", file);
        }
        std::fputs("}}", file);
    }
    // `outcome` goes in unquoted and unescaped, so the caller must pass a complete JSON value.
    std::fprintf(file, "\n  ],\n  \"outcome\": %s\n}\n", outcome);
}
