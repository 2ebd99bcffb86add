// sweep_heat.h -- a finished sweep's heat map: one figure's value per cell, as cells.csv has it, laid out
// over the varied rules' values (one rule: a strip; none: one cell) with a panel per player, and each cell's
// runs as runs.csv has them. The lab's window draws it, and so does the page (sweep_page.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sweeps/sweep_file.h"

// A heat map holds every run of its sweep; a bigger sweep is drawn by make plot-sweep
constexpr int64_t kMostHeatRuns = 1000000;
// The default figure, as make plot-sweep's
constexpr const char* kDefaultHeatMetric = "victory_time";

// One run of a cell, with what the run list shows of it.
struct HeatRun {
    int64_t id = 0;
    uint32_t seed = 0;
    PlayerKind player = PLAYER_IDLE;
    std::string outcome;   // victory, game-over, playing
    std::string value;     // The figure as runs.csv writes it; empty where the run has none
    std::string frames;    // At its end
    std::string checksum;  // The world's after its last frame, 16 hex digits
};

struct HeatCell {
    int64_t cell = 0;         // The sweep's, from 0
    int column = 0, row = 0;  // By the first varied rule's value, and the second's, from 0
    int panel = 0;            // The player's place in the sweep's list
    bool hasValue = false;    // An empty cell in cells.csv has none (no run reached the figure)
    double value = 0.0;       // The figure's mean across the seeds (or the count of victories, ...)
    std::string text;         // ... as cells.csv writes it
    int64_t firstRun = 0;     // Its runs, consecutive: firstRun to firstRun + runCount - 1
    int64_t runCount = 0;
};

struct SweepHeat {
    std::string dir;
    Sweep sweep;
    std::string metric;
    std::vector<std::string>
        metrics;                  // The figures a heat map shows: victories, game_overs and each run figure
    int columns = 1, rows = 1;    // Values of the first varied rule across, of the second up
    std::vector<HeatCell> cells;  // In the sweep's cell order
    std::vector<HeatRun> runs;    // runs[id - 1]
    bool hasRange = false;        // Some cell has a value, and then the lowest and highest
    double low = 0.0, high = 0.0;
};

// Reads the finished sweep in `dir` for the heat map of `metric`: sweep.txt, cells.csv and runs.csv, each
// checked to be the one the sweep wrote (its header, every cell and run in order, of the sweep's columns).
// False with the reason: a directory that holds no sweep or an unfinished one, a figure it does not have
// (the reason names those it has), a sweep of more than two varied rules or more than kMostHeatRuns runs.
bool ReadSweepHeat(const char* dir, const std::string& metric, SweepHeat* heat, std::string* error);

// The heat map of another figure of the same sweep, read again; false (heat unchanged) with the reason.
bool ChangeHeatMetric(SweepHeat* heat, const std::string& metric, std::string* error);

// The cell at a place of a panel, or null where the sweep has none.
const HeatCell* HeatCellAt(const SweepHeat& heat, int panel, int column, int row);
// The varied rules' values of a cell's column and row, as the sweep writes them: "detection 0.4,
// sprayReach 0.2" (empty for a sweep that varies none)
std::string HeatCellRules(const SweepHeat& heat, const HeatCell& cell);
// "cell 9: detection 0.6, sprayReach 0.3, hunter", the cell numbered from 1 as cells.csv's rows and
// --compare-cells number it
std::string HeatCellName(const SweepHeat& heat, const HeatCell& cell);
// The first and second varied rule's value texts at a column or row
std::string HeatAxisText(const SweepHeat& heat, int axis, int index);

// A cell's value as the map writes it in the cell: four significant digits, or "none"
std::string HeatValueText(const HeatCell& cell);

struct HeatRgb {
    float r, g, b;  // 0 to 1
};
// A value's colour on the heat map's scale: gnuplot's palette `rgbformulae 33,13,10`, which make plot-sweep
// draws its heat maps with, from the lowest value (blue) to the highest (red); grey for a cell with none.
HeatRgb HeatColour(const SweepHeat& heat, const HeatCell& cell);
HeatRgb HeatScale(double share);  // 0 to 1 along the scale

// The heat map as a page of its own (HTML, no script): a table per player, each cell coloured with its value
// written in it and linked to its runs' rows, with the commands that reopen each run in the lab, and the
// colour scale. Written to `path` as a new file (a file there is written over only when it is such a page);
// read back. False with the reason.
bool WriteSweepPage(const SweepHeat& heat, const char* path, std::string* error);
