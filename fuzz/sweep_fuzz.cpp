// sweep_fuzz.cpp -- libFuzzer target for the sweep-file reader: every input is read as a sweep file, and one
// that reads must make runs that play what it says: each run's rules hold the values the sweep gives them,
// and, written as the sweep writes them (runs.csv's key, a reopened run's --rule), read back to the very
// rules; the sweep written again from what was read reads back as the same sweep.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "study/limits.h"
#include "study/players.h"
#include "study/rule_text.h"
#include "study/text_lines.h"
#include "sweeps/sweep_file.h"
#include "sweeps/sweep_rules.h"

namespace {

bool SameValue(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameSweep(const Sweep& a, const Sweep& b) {
    if (a.rules.size() != b.rules.size() || a.firstSeed != b.firstSeed || a.seedCount != b.seedCount ||
        a.players != b.players || a.frames != b.frames || a.fps != b.fps ||
        a.stop.atGameOver != b.stop.atGameOver || a.stop.atVictory != b.stop.atVictory ||
        !SameValue(a.stop.atSeconds, b.stop.atSeconds) || a.stop.atFrame != b.stop.atFrame ||
        a.stop.atPopulation != b.stop.atPopulation || a.sampleEvery != b.sampleEvery ||
        a.metrics != b.metrics) {
        return false;
    }
    for (size_t i = 0; i < a.rules.size(); i++) {
        if (a.rules[i].field != b.rules[i].field || a.rules[i].values.size() != b.rules[i].values.size()) {
            return false;
        }
        for (size_t v = 0; v < a.rules[i].values.size(); v++) {
            if (!SameValue(a.rules[i].values[v], b.rules[i].values[v])) {
                return false;
            }
        }
    }
    return true;
}

// The sweep as a sweep file, each value as the rule's text; empty when a line would be longer than a sweep
// file's lines may be (a range of many values, listed).
std::string SweepText(const Sweep& sweep) {
    std::string text = "tavrel-lab sweep 1\n";
    std::vector<std::string> lines;
    for (const VariedRule& rule : sweep.rules) {
        std::string line = std::string("vary ") + rule.field->name;
        for (double value : rule.values) {
            Rules rules = kGameRules;
            if (!SetRule(rules, *rule.field, value)) {
                abort();
            }
            line += " " + RuleValueText(rules, *rule.field);
        }
        lines.push_back(line);
    }
    lines.push_back("seeds " + std::to_string(sweep.firstSeed) + " to " +
                    std::to_string(sweep.firstSeed + sweep.seedCount - 1));
    std::string players = "players";
    for (PlayerKind player : sweep.players) {
        players += std::string(" ") + PlayerName(player);
    }
    lines.push_back(players);
    lines.push_back("frames " + std::to_string(sweep.frames));
    lines.push_back("fps " + std::to_string(sweep.fps));
    std::string stop = "stop";
    stop += sweep.stop.atGameOver ? " game-over" : "";
    stop += sweep.stop.atVictory ? " victory" : "";
    stop += sweep.stop.atSeconds > 0.0 ? " time " + ShortestText(sweep.stop.atSeconds) : "";
    stop += sweep.stop.atPopulation > 0 ? " population " + std::to_string(sweep.stop.atPopulation) : "";
    lines.push_back(stop == "stop" ? "stop frames" : stop);
    if (sweep.sampleEvery > 0) {
        std::string sample = "sample every " + std::to_string(sweep.sampleEvery);
        for (SweepMetric metric : sweep.metrics) {
            sample += std::string(" ") + MetricName(metric);
        }
        lines.push_back(sample);
    }
    for (const std::string& line : lines) {
        if (line.size() > kMaxTextLine) {
            return "";
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Sweep sweep;
    std::string error;
    if (!ParseSweep(text, "fuzz.sweep", &sweep, &error)) {
        if (error.rfind("fuzz.sweep:", 0) != 0) {
            abort();  // Every refusal names the file and the line
        }
        return 0;
    }
    int64_t runs = SweepRunCount(sweep);
    if (runs < 1 || runs > kMostRuns || SweepCellCount(sweep) * sweep.seedCount != runs) {
        abort();
    }
    // The first and last runs, and two between
    for (int64_t id : {int64_t{1}, runs, 1 + runs / 2, 1 + static_cast<int64_t>(size) % runs}) {
        SweepRun run = SweepRunOf(sweep, id);
        if (run.seed < sweep.firstSeed || run.seed - sweep.firstSeed >= sweep.seedCount) {
            abort();
        }
        Rules rules = RunRules(sweep, run);
        for (size_t i = 0; i < sweep.rules.size(); i++) {
            const RuleField& field = *sweep.rules[i].field;
            // The run plays by the value the sweep gives the rule, not by the game's
            if (!SameValue(RuleValue(rules, field), run.values[i])) {
                abort();
            }
            Rules again = kGameRules;
            std::string value = RuleValueText(rules, field), reason;
            if (!SetRuleFromText(&again, field.name, value.c_str(), &reason) ||
                RuleDiffers(again, rules, field)) {
                abort();
            }
        }
    }
    std::string written = SweepText(sweep);
    Sweep back;
    if (!written.empty() &&
        (!ParseSweep(written, "written.sweep", &back, &error) || !SameSweep(sweep, back))) {
        abort();
    }
    return 0;
}
