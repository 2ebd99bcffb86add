// sweep_play.h -- one run of a sweep played headless in this process, as its rows of samples.csv and
// runs.csv, and the columns of the three files.
//
// Every count comes from the observer's events (state changes, bites, births, kills, the ends of the game);
// the world gives the life, the spray and the population. A figure with no value is an empty cell.
#pragma once

#include <string>
#include <vector>

#include "sweeps/sweep_file.h"

// The header lines of samples.csv and runs.csv, newline included.
std::string SamplesHeader(const Sweep& sweep);
std::string RunsHeader(const Sweep& sweep);
// cells.csv's: the varied rules, player, runs, victories, game_overs, then each run figure's _mean and _sd
std::string CellsHeader(const Sweep& sweep);

// The run figures of runs.csv that cells.csv averages, in their column order.
const std::vector<std::string>& RunFigureNames();

// Plays `run` from a fresh start of the lab: its rules, seed and player, at the sweep's rate, until the frame
// limit or a stop condition. Appends its sample rows to `samples` and returns its row of runs.csv.
// Needs a process whose world no game has played yet (a child of the sweep, or a lab that does nothing else).
// A run whose crowd meets the crowd ceiling (study/limits.h) ends there: its `end` is crowd-ceiling.
std::string PlaySweepRun(const Sweep& sweep, const SweepRun& run, std::string* samples);

// A CSV row written a cell at a time; every number as the shortest text that reads back to it.
struct CsvRow {
    std::string text;
    bool first = true;
    void Text(const std::string& cell);
    void Int(int64_t value);
    void Real(double value);
    void Real(float value);
    void Empty() { Text(std::string()); }
    std::string End() { return text + "\n"; }
};

// A row's cells, split at its commas (the sweep's files quote nothing).
std::vector<std::string> CsvCells(const std::string& line);

// The cells every row of a run begins with: run, the varied rules' values, seed, player.
void AddRunKey(CsvRow* row, const Sweep& sweep, const SweepRun& run);
