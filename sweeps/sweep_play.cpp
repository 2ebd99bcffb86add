// sweep_play.cpp -- a sweep's run: the game played headless with its player, the observer's events counted,
// the samples taken, and the run's row.
#include "sweeps/sweep_play.h"

#include <algorithm>
#include <cinttypes>

#include "study/checksum.h"
#include "study/lab_files.h"
#include "study/observer.h"
#include "study/rule_text.h"
#include "study/session.h"
#include "study/stop_conditions.h"
#include "sweeps/sweep_rules.h"
#include "world/game_state.h"

namespace {

// The transitions and the time in each state are the figures the observer keeps of each game
// (study/game_figures.h), its counts and ends the run's (study/observer.h).
const char* const kFigureNames[] = {"frames", "time",  "victory_time", "game_over_time", "peak",
                                    "births", "bites", "kills",        "life",           "spray"};

// The figures' arrays count states from 0 and StateName from 1, hence the shift: transitions[0][1]
// is named after states 1 and 2.
std::string TransitionName(int from, int to) {
    return std::string(StateName(static_cast<int16_t>(from + 1))) + "_to_" +
           StateName(static_cast<int16_t>(to + 1));
}

std::string StayName(int state) {
    return std::string(StateName(static_cast<int16_t>(state + 1))) + "_stay";
}

// The columns must stay in AddRunKey's order: run, the varied rules, seed, player. There is no
// newline, as the callers add their own columns.
std::string KeyHeader(const Sweep& sweep) {
    std::string header = "run";
    for (const VariedRule& rule : sweep.rules) {
        header += std::string(",") + rule.field->name;
    }
    return header + ",seed,player";
}

// The division is done in double, so 90 frames at 60 a second give 1.5. It holds as game time
// because PlaySweepRun sets a fixed rate.
double Seconds(const Sweep& sweep, int64_t frame) {
    return static_cast<double>(frame) / sweep.fps;
}

// Reads the global game and observer as they stand, so it must be called after the frame it
// describes and before the next. Its cells must follow SamplesHeader's columns one for one.
void SampleRow(const Sweep& sweep, const SweepRun& run, int64_t frame, std::string* samples) {
    CsvRow row;
    AddRunKey(&row, sweep, run);
    row.Int(frame);
    row.Real(Seconds(sweep, frame));
    const Agente* agente = game.agentes->first;
    GameFigures figures;
    for (SweepMetric metric : sweep.metrics) {
        switch (metric) {
        case METRIC_WANDER:
        case METRIC_ATTACK:
        case METRIC_FLEE:
        case METRIC_LAY:
            // Relies on these four metrics being consecutive in the enum and in the order of
            // observer.counts.
            row.Int(observer.counts[metric - METRIC_WANDER]);
            break;
        case METRIC_TOTAL:
            row.Int(game.mosquitos->count);
            break;
        case METRIC_BIRTHS:
            row.Int(observer.births);
            break;
        case METRIC_BITES:
            row.Int(observer.bites);
            break;
        case METRIC_KILLS:
            row.Int(observer.kills);
            break;
        case METRIC_LIFE:
            row.Real(agente->life);
            break;
        case METRIC_SPRAY:
            row.Real(agente->spray);
            break;
        case METRIC_TRANSITIONS:
            // Worked out only for a sweep that samples transitions. The loops go by from, then to,
            // and skip a state to itself, exactly as SamplesHeader does.
            figures = RunFigures(observer.figures);
            for (int from = 0; from < kStates; from++) {
                for (int to = 0; to < kStates; to++) {
                    if (from != to) {
                        row.Int(figures.transitions[from][to]);
                    }
                }
            }
            break;
        case METRIC_COUNT:
            break;
        }
    }
    *samples += row.End();
}

// The frame's reason to end the run, or null to go on.
const char* Stop(const Sweep& sweep, int64_t frame) {
    // A stop condition met on the very frame that reaches the limit is the one reported, not the
    // limit.
    const char* reason = StopReason(sweep.stop);
    return reason != nullptr ? reason : frame >= sweep.frames ? "frames" : nullptr;
}

}  // namespace

// The flag, rather than an empty text, tells the first cell, so an empty first cell is still
// followed by its comma. Nothing is quoted: a cell with a comma in it would come back from
// CsvCells as two.
void CsvRow::Text(const std::string& cell) {
    if (!first) {
        text += ',';
    }
    first = false;
    text += cell;
}

void CsvRow::Int(int64_t value) {
    Text(std::to_string(value));
}

void CsvRow::Real(double value) {
    Text(ShortestText(value));
}

void CsvRow::Real(float value) {
    Text(ShortestText(value));
}

// Empty cells are kept, so positions match the header: "a,,b" gives three cells, and an empty line
// gives one empty cell. A newline at the end is not removed and stays in the last cell.
std::vector<std::string> CsvCells(const std::string& line) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
        cells.push_back(line.substr(start, comma - start));
    }
    cells.push_back(line.substr(start));
    return cells;
}

void AddRunKey(CsvRow* row, const Sweep& sweep, const SweepRun& run) {
    row->Int(run.id);
    Rules rules = RunRules(sweep, run);
    for (const VariedRule& rule : sweep.rules) {
        row->Text(RuleValueText(rules, *rule.field));
    }
    row->Int(run.seed);
    row->Text(PlayerName(run.player));
}

// This order is shared: RunsHeader and CellsHeader name their columns by it, and PlaySweepRun
// writes its values by hand in the same order. Change one and the others must follow. The list is
// built on the first call and kept, so the reference stays valid.
const std::vector<std::string>& RunFigureNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all(std::begin(kFigureNames), std::end(kFigureNames));
        for (int from = 0; from < kStates; from++) {
            for (int to = 0; to < kStates; to++) {
                if (from != to) {
                    all.push_back(TransitionName(from, to));
                }
            }
        }
        for (int s = 0; s < kStates; s++) {
            all.push_back(StayName(s));
        }
        return all;
    }();
    return names;
}

std::string SamplesHeader(const Sweep& sweep) {
    std::string header = KeyHeader(sweep) + ",frame,time";
    for (SweepMetric metric : sweep.metrics) {
        // Transitions are one metric but many columns, one for each ordered pair of different
        // states.
        if (metric != METRIC_TRANSITIONS) {
            header += std::string(",") + MetricName(metric);
            continue;
        }
        for (int from = 0; from < kStates; from++) {
            for (int to = 0; to < kStates; to++) {
                if (from != to) {
                    header += ',';
                    header += TransitionName(from, to);
                }
            }
        }
    }
    return header + "\n";
}

std::string RunsHeader(const Sweep& sweep) {
    std::string header = KeyHeader(sweep) + ",fps,outcome,end";
    for (const std::string& name : RunFigureNames()) {
        header += "," + name;
    }
    return header + ",checksum\n";
}

// A cell covers several runs, so there is no run or seed column, and each figure takes two: life
// becomes life_mean and life_sd.
std::string CellsHeader(const Sweep& sweep) {
    std::string header;
    for (const VariedRule& rule : sweep.rules) {
        header += std::string(rule.field->name) + ",";
    }
    header += "player,runs,victories,game_overs";
    for (const std::string& name : RunFigureNames()) {
        header += "," + name + "_mean," + name + "_sd";
    }
    return header + "\n";
}

// Plays one run to its end, appends its sample rows to samples and returns its row of runs.csv.
// The state is global (lab, game, observer), so a process can play only one run at a time.
std::string PlaySweepRun(const Sweep& sweep, const SweepRun& run, std::string* samples) {
    // The session plays by the rules it is pointed at, for as long as this process plays
    static Rules rules;
    rules = RunRules(sweep, run);
    lab.rules = &rules;
    lab.rate = RATE_FIXED;
    lab.fixedFps = sweep.fps;
    StartLab(run.seed);
    StartLabOutputs();

    Player player;
    player.kind = run.player;
    const char* end = nullptr;
    int64_t frame = 0;
    while (end == nullptr) {
        PlayerAct(&player);
        FrameResult result = PlayLabFrame(kNoDrawing);
        frame = lab.frame;
        // The reasons are tried in turn and the first one stands: the sweep's own stop, then the
        // crowd ceiling, then a signal or failed output. A run that hits the ceiling on its last
        // allowed frame ends as "frames".
        end = Stop(sweep, frame);
        if (end == nullptr && result == FRAME_CEILING) {
            end = "crowd-ceiling";
        }
        // A reopened run's file that fails, or a signal, stops it as it stops any headless run
        std::string failure;
        if (end == nullptr && (StopSignal() != 0 || !OutputsWritten(&failure))) {
            end = "stopped";
        }
        // The last frame is sampled too, and just once if it falls on the interval: every 10
        // frames with an end at 25 gives 10, 20 and 25. An interval of 0 takes no samples, and
        // testing it first avoids a remainder by zero.
        if (sweep.sampleEvery > 0 && (frame % sweep.sampleEvery == 0 || end != nullptr)) {
            SampleRow(sweep, run, frame, samples);
        }
    }

    // From here the cells must match RunsHeader column by column, so a figure the run lacks is
    // written as an empty cell, never left out.
    CsvRow row;
    AddRunKey(&row, sweep, run);
    row.Int(sweep.fps);
    row.Text(RunOutcome().outcome);
    row.Text(end);
    row.Int(frame);
    row.Real(Seconds(sweep, frame));
    for (const GameEnd& reached : {observer.victory, observer.gameOver}) {
        // Frame 0 stands for an end that was not reached.
        if (reached.frame > 0) {
            row.Real(Seconds(sweep, reached.frame));
        } else {
            row.Empty();
        }
    }
    row.Int(observer.peak);
    row.Int(observer.births);
    row.Int(observer.bites);
    row.Int(observer.kills);
    row.Real(game.agentes->first->life);
    row.Real(game.agentes->first->spray);
    GameFigures figures = RunFigures(observer.figures);
    for (int from = 0; from < kStates; from++) {
        for (int to = 0; to < kStates; to++) {
            if (from != to) {
                row.Int(figures.transitions[from][to]);
            }
        }
    }
    for (int s = 0; s < kStates; s++) {
        double mean = 0.0;
        // MeanStay takes the state counted from 1. Where it has no mean the cell is empty, since a
        // 0 would read as a stay of no length.
        if (MeanStay(figures, s + 1, &mean)) {
            row.Real(mean);
        } else {
            row.Empty();
        }
    }
    // Sixteen digits and the terminator. The leading zeros keep the text at a fixed width.
    char checksum[17];
    std::snprintf(checksum, sizeof checksum, "%016" PRIx64, WorldChecksum());
    row.Text(checksum);
    return row.End();
}
