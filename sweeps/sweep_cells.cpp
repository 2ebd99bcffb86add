// sweep_cells.cpp -- a sweep's end: its parts let go, its files checked, and cells.csv from runs.csv.
#include "sweeps/sweep_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "sweeps/sweep_play.h"

namespace fs = std::filesystem;

using namespace sweepdir;

namespace {

void AddMeanAndDeviation(CsvRow* row, const std::vector<double>& values) {
    if (values.empty()) {
        row->Empty();
        row->Empty();
        return;
    }
    double sum = 0.0;
    for (double v : values) {
        sum += v;
    }
    double mean = sum / static_cast<double>(values.size());
    row->Real(mean);
    if (values.size() < 2) {
        row->Empty();
        return;
    }
    double squares = 0.0;
    for (double v : values) {
        squares += (v - mean) * (v - mean);
    }
    row->Real(std::sqrt(squares / static_cast<double>(values.size() - 1)));
}

// cells.csv from runs.csv read back: per cell, its key, the runs, victories and games over, and each run
// figure's mean and standard deviation across the runs that have it. runs.csv has the sweep's columns (a
// resume and a merge check its header), and each row is checked to have as many.
bool WriteCells(SweepDir& dir, std::string* error) {
    error->clear();
    LineReader in;
    std::string line;
    if (!in.Open(dir.File("runs.csv"), error) || !in.Next(&line, error)) {
        *error = error->empty() ? dir.File("runs.csv") + " is empty" : *error;
        return false;
    }
    std::string expected = RunsHeader(dir.sweep);
    std::vector<std::string> columns = CsvCells(expected.substr(0, expected.size() - 1));
    if (line != expected) {
        *error = dir.File("runs.csv") + " has other columns than its sweep: changed outside the sweep";
        return false;
    }
    size_t keyEnd = 1 + dir.sweep.rules.size();  // After the rules: seed, player
    auto column = [&](const std::string& name) {
        return static_cast<size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
    };
    std::vector<size_t> figures;
    for (const std::string& name : RunFigureNames()) {
        figures.push_back(column(name));
    }
    size_t outcome = column("outcome");

    std::string text = CellsHeader(dir.sweep);

    std::vector<std::vector<std::string>> group;
    auto flush = [&]() {
        if (group.empty()) {
            return;
        }
        CsvRow row;
        for (size_t c = 1; c <= keyEnd; c++) {
            row.Text(group[0][c == keyEnd ? keyEnd + 1 : c]);
        }
        int64_t victories = 0, gamesOver = 0;
        for (const std::vector<std::string>& run : group) {
            victories += run[outcome] == "victory";
            gamesOver += run[outcome] == "game-over";
        }
        row.Int(static_cast<int64_t>(group.size()));
        row.Int(victories);
        row.Int(gamesOver);
        for (size_t f : figures) {
            std::vector<double> values;
            for (const std::vector<std::string>& run : group) {
                double value = 0.0;
                const std::string& cell = run[f];
                if (!cell.empty() &&
                    std::from_chars(cell.data(), cell.data() + cell.size(), value).ec == std::errc()) {
                    values.push_back(value);
                }
            }
            AddMeanAndDeviation(&row, values);
        }
        text += row.End();
        group.clear();
    };
    int64_t cell = -1;
    while (in.Next(&line, error)) {
        if (line.back() == '\n') {
            line.pop_back();
        }
        std::vector<std::string> run = CsvCells(line);
        int64_t id = RunIdOf(line);
        if (run.size() != columns.size() || id < 1 || id > SweepRunCount(dir.sweep)) {
            *error = dir.File("runs.csv") + " holds a row the sweep did not write: " + line.substr(0, 80);
            return false;
        }
        int64_t runCell = SweepRunOf(dir.sweep, id).cell;
        if (runCell != cell) {
            flush();
            cell = runCell;
        }
        group.push_back(run);
    }
    if (!error->empty()) {
        return false;
    }
    flush();
    // Made new, or found as this sweep made it before it was stopped; never over another file
    if (WriteNew(dir.File("cells.csv"), text)) {
        dir.made.push_back("cells.csv");
        return true;
    }
    return FoundAsMade(dir.File("cells.csv"), text, error);
}

bool AsLongAsItsProgress(const SweepDir& dir) {
    struct stat samples {
    }, runs{};
    return stat(dir.File("samples.csv").c_str(), &samples) == 0 &&
           stat(dir.File("runs.csv").c_str(), &runs) == 0 &&
           static_cast<uint64_t>(samples.st_size) == dir.progress.samples.bytes &&
           static_cast<uint64_t>(runs.st_size) == dir.progress.runs.bytes;
}

}  // namespace

namespace sweepdir {

// The parts gone, the two files checked to be as long as the progress says, and the cells from runs.csv.
// Every run is in the files by now: a part still there is one whose run was counted just before the sweep
// was killed (between counting a part and letting it go), which FinishedParts let go, or a leftover .tmp.
bool FinishDir(SweepDir* dir, std::string* error) {
    std::error_code failure;
    std::vector<fs::path> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir->path + "/parts", failure)) {
        if (entry.path().extension() == ".tmp") {
            left.push_back(entry.path());
        }
    }
    for (const fs::path& part : left) {
        unlink(part.c_str());
    }
    rmdir(dir->File("parts").c_str());
    if (!AsLongAsItsProgress(*dir)) {
        *error = dir->path + ": samples.csv or runs.csv is not as long as the rows written to it";
        return false;
    }
    return WriteCells(*dir, error);
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
    return 1;
}

}  // namespace sweepdir
