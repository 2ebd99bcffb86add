// limits.h -- the lab's defaults and ceilings in one place, and the one rule by which it reads a whole
// number, on its command line and in its recordings alike.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

constexpr uint32_t kDefaultSeed = 1;       // What rand gives when nobody seeds it, as in the game
constexpr int64_t kMostSeed = 4294967295;  // Seeds are 32 bits
constexpr int32_t kDefaultFps = 60;        // frames per second: headless, and the window's first fixed rate
constexpr int32_t kMostFps = 100000;       // frames per second one can pick (--fps, the panel)
// A frame rate in a recording may be any the game's meter could measure, above what one can pick
constexpr int32_t kMostRecordedFps = 1000000;  // frames per second
// The longest run, and so the longest recording; its frames replay from memory, 24 bytes each (2.4 GB),
// and at 60 frames a second it is 19 days of play
constexpr int64_t kMostFrames = 100000000;
// The most inputs one recording holds (12 bytes each in memory); past them the lab takes no more input
constexpr int64_t kMostInputs = 100000000;
// The most rule changes one recording holds (24 bytes each in memory); past them the lab makes no more
constexpr int64_t kMostRuleChanges = 1000000;
// The most interventions one recording holds (study/interventions.h; 32 bytes each in memory); past them the
// lab makes no more
constexpr int64_t kMostInterventions = 1000000;
// The most lines an interventions script (--interventions) may have, comments and blank lines included
constexpr int64_t kMostScriptLines = 100000;
// The most lines a rules file may have, comments and blank lines included: a rule is given once, so a
// longer file is no rules file
constexpr int64_t kMostRulesFileLines = 10000;
// The crowd ceiling, the companions' and not the game's: a lab run, a sweep's run or the page's game ends at
// the frame that leaves this many mosquitoes or more, and says so ("crowd-ceiling"). What-if rules can breed
// a mosquito a puddle each frame, and each moving mosquito sums the push of every other, so a frame costs the
// square of the crowd. Half again the largest crowd a game may start with (rules.mosquitoesAtStart's
// highest): every start plays, and a frame here costs about twice one there, before frames take seconds and
// then minutes. The game's own rules breed a few mosquitoes a second and take hours to come near it.
constexpr int32_t kCrowdCeiling = 15000;     // mosquitoes
constexpr int32_t kMostStepFrames = 100000;  // The panel's "N frames"
// Sweeps (sweeps/sweep_file.h): what one sweep may ask for
constexpr int64_t kMostJobs = 4096;           // Runs played at a time (--jobs)
constexpr int64_t kMostShards = 1000000;      // Parts of one sweep (--shard K/N)
constexpr int64_t kMostValues = 10000;        // Values of one varied rule
constexpr int64_t kMostRuns = 10000000;       // Runs of one sweep
constexpr int64_t kMostPopulation = 1000000;  // mosquitoes: the highest population cap
constexpr int64_t kMostSamples = 1000000;     // Samples of one run, which its child holds until it ends
// The most seeds one comparison of two rule sets plays (tavrel-lab --compare --seeds)
constexpr int64_t kMostComparedSeeds = 1000000;
// The most lines a sweep file may have, as a rules file, comments and blank lines included
constexpr int64_t kMostSweepFileLines = 10000;

// A whole decimal number within [low, high] and nothing else: no sign but a leading '-', no space, tab or
// newline before or after it, no leading zero ("7", not "007"; "0", not "-0"): one number, one text.
inline bool ParseWhole(std::string_view text, int64_t low, int64_t high, int64_t* value) {
    std::string_view digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    if (!digits.empty() && digits[0] == '0' && text.size() > 1) {
        return false;
    }
    int64_t parsed = 0;
    const char* end = text.data() + text.size();
    std::from_chars_result result = std::from_chars(text.data(), end, parsed);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}
