// sweep_heat.cpp -- a finished sweep's heat map read from its directory: the cells' values from cells.csv,
// each cell's runs from runs.csv, every row checked against the sweep that wrote it; and its colour scale.
#include "sweeps/sweep_heat.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "sweeps/sweep_dir.h"
#include "sweeps/sweep_play.h"

using namespace sweepdir;

namespace {

// The first cells of a run's rows: "ID,RULE VALUES...,SEED,PLAYER"
std::vector<std::string> KeyCells(const Sweep& sweep, int64_t id) {
    // Written as CSV text and split again, so the expected values can be compared with a row's
    // cells as text, without parsing or rounding.
    CsvRow key;
    AddRunKey(&key, sweep, SweepRunOf(sweep, id));
    return CsvCells(key.text);
}

size_t ColumnOf(const std::vector<std::string>& columns, const std::string& name) {
    // The index of the first match, or columns.size() if there is none; a caller must rule that
    // out before using it on a row.
    return static_cast<size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
}

// The whole text must be one finite number: "1.5x" fails because parsing stops before the end, and
// "inf" or "nan" parse but are refused. from_chars ignores the locale, so the decimal sign is a
// point everywhere.
bool ParseReal(const std::string& text, double* value) {
    const char* end = text.data() + text.size();
    std::from_chars_result result = std::from_chars(text.data(), end, *value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end && std::isfinite(*value);
}

// The rows of one of the sweep's CSV files after its header, which must be `header`; each row handed to
// `take` with its number from 1, until it says no
template <typename Take>
bool ReadRows(const std::string& path, const std::string& header, std::string* error, Take take) {
    LineReader in;
    std::string line;
    // The error string doubles as a flag below: Next returns false both at the end of the file and
    // on a failure, and only the text tells them apart. Old text would look like a failure.
    error->clear();
    if (!in.Open(path, error)) {
        return false;
    }
    // An empty file also ends here with no error set and gets the message about columns; a read
    // failure keeps its own message.
    if (!in.Next(&line, error) || line != header) {
        *error = error->empty() ? path + " has other columns than its sweep writes: changed outside the sweep"
                                : *error;
        return false;
    }
    int64_t n = 0;
    while (in.Next(&line, error)) {
        if (line.back() != '\n') {
            *error = path + ": row " + std::to_string(n + 1) + " has no end of line: cut short";
            return false;
        }
        line.pop_back();
        // The callback must set the error itself before it returns false, since nothing is added
        // here.
        if (!take(++n, CsvCells(line))) {
            return false;
        }
    }
    return error->empty();
}

// Expects exactly the sweep's cells, in order. Row n must carry the rule values and the player of
// cell n - 1, so a file with rows moved, added or lost is refused and not drawn in the wrong
// places.
bool ReadCells(SweepHeat* heat, size_t valueColumn, std::string* error) {
    const Sweep& sweep = heat->sweep;
    std::string path = heat->dir + "/cells.csv";
    // Used only for the number of columns a row must have.
    std::vector<std::string> columns = CsvCells(CellsHeader(sweep));
    int64_t count = SweepCellCount(sweep);
    int64_t perCell = sweep.seedCount;
    size_t players = sweep.players.size();
    size_t rules = sweep.rules.size();
    heat->cells.clear();
    bool read =
        ReadRows(path, CellsHeader(sweep), error, [&](int64_t n, const std::vector<std::string>& row) {
            HeatCell cell;
            cell.cell = n - 1;
            // A cell's runs are consecutive: with 5 seeds, cell 2 starts at run 11. Its rule
            // values and player are the same in each of its runs, so the first run's key serves
            // for all.
            cell.firstRun = cell.cell * perCell + 1;
            std::vector<std::string> key = KeyCells(sweep, cell.firstRun);
            // The row's length is settled first, because the tests that follow index into it and
            // are skipped once this is false.
            bool sameKey = n <= count && row.size() == columns.size();
            for (size_t c = 0; sameKey && c < rules; c++) {
                // key[0] is the run's number, which a cell's row does not have, so the key is one
                // ahead.
                sameKey = row[c] == key[1 + c];
            }
            int64_t runs = 0;
            sameKey = sameKey && row[rules] == key.back() && ParseWhole(row[rules + 1], 0, perCell, &runs);
            if (!sameKey) {
                *error = path + ": row " + std::to_string(n) + " is not the cell the sweep wrote there";
                return false;
            }
            cell.runCount = runs;
            // The player changes fastest between cells, then the second rule, then the first. With
            // 2 players and 3 values of the second rule, cell 11 is panel 1 and combination 5, so
            // column 1 and row 2. HeatCellAt does the reverse.
            cell.panel = static_cast<int>(cell.cell % static_cast<int64_t>(players));
            int64_t combination = cell.cell / static_cast<int64_t>(players);
            int64_t across = rules == 2 ? static_cast<int64_t>(sweep.rules[1].values.size()) : 1;
            cell.column = static_cast<int>(combination / across);
            cell.row = static_cast<int>(combination % across);
            cell.text = row[valueColumn];
            // An empty cell means the figure has no value there. It is kept apart from 0 and stays
            // out of the colour range.
            cell.hasValue = !cell.text.empty();
            if (cell.hasValue && !ParseReal(cell.text, &cell.value)) {
                *error =
                    path + ": row " + std::to_string(n) + " holds '" + cell.text + "' for " + heat->metric;
                return false;
            }
            heat->cells.push_back(cell);
            return true;
        });
    // Rows past the last cell were refused above, so a different number here means that some are
    // missing.
    if (read && static_cast<int64_t>(heat->cells.size()) != count) {
        *error = path + " holds " + std::to_string(heat->cells.size()) + " cells of the sweep's " +
                 std::to_string(count);
        return false;
    }
    return read;
}

// Matches each row with the run of the same number: its number, rule values, seed and player must
// be the ones SweepRunOf gives, and its last cell must be 16 characters long. The seed and player
// are then taken from the sweep, the rest from the row.
bool ReadRuns(SweepHeat* heat, std::string* error) {
    const Sweep& sweep = heat->sweep;
    std::string path = heat->dir + "/runs.csv";
    // The header ends with its line end, which is dropped so that the last column's name can be
    // matched.
    std::vector<std::string> columns = CsvCells(RunsHeader(sweep).substr(0, RunsHeader(sweep).size() - 1));
    size_t outcome = ColumnOf(columns, "outcome"), frames = ColumnOf(columns, "frames");
    size_t figure = ColumnOf(columns, heat->metric);
    int64_t count = SweepRunCount(sweep);
    heat->runs.clear();
    bool read = ReadRows(path, RunsHeader(sweep), error, [&](int64_t n, const std::vector<std::string>& row) {
        // For a row past the last run the key stays empty, which refuses the row below.
        std::vector<std::string> key = n <= count ? KeyCells(sweep, n) : std::vector<std::string>();
        // The lengths are compared before std::equal, which would read past the end of a row
        // shorter than the key.
        bool sameKey = !key.empty() && row.size() == columns.size() &&
                       std::equal(key.begin(), key.end(), row.begin()) && row.back().size() == 16;
        if (!sameKey) {
            *error = path + ": row " + std::to_string(n) + " is not the run the sweep wrote there";
            return false;
        }
        SweepRun of = SweepRunOf(sweep, n);
        HeatRun run;
        run.id = n;
        run.seed = of.seed;
        run.player = of.player;
        run.outcome = row[outcome];
        run.frames = row[frames];
        run.checksum = row.back();
        // A count of outcomes is the run's own outcome, 1 or 0
        run.value = heat->metric == "victories"    ? (run.outcome == "victory" ? "1" : "0")
                    : heat->metric == "game_overs" ? (run.outcome == "game-over" ? "1" : "0")
                                                   : row[figure];
        heat->runs.push_back(run);
        return true;
    });
    if (read && static_cast<int64_t>(heat->runs.size()) != count) {
        *error = path + " holds " + std::to_string(heat->runs.size()) + " runs of the sweep's " +
                 std::to_string(count) + ": is the sweep finished (--resume)?";
        return false;
    }
    return read;
}

// The first cell with a value sets both ends and later ones widen them, so low and high mean
// something only when hasRange is true.
void FindRange(SweepHeat* heat) {
    heat->hasRange = false;
    for (const HeatCell& cell : heat->cells) {
        if (!cell.hasValue) {
            continue;
        }
        heat->low = heat->hasRange ? std::min(heat->low, cell.value) : cell.value;
        heat->high = heat->hasRange ? std::max(heat->high, cell.value) : cell.value;
        heat->hasRange = true;
    }
}

// The cells.csv column of `metric`, or columns.size() for a figure the sweep does not have
size_t MetricColumn(const Sweep& sweep, const std::string& metric) {
    // victories and game_overs stand in cells.csv under their own names, while a run's figure
    // stands there as its mean: a figure "life" would be looked up as "life_mean".
    std::vector<std::string> columns = CsvCells(CellsHeader(sweep));
    bool count = metric == "victories" || metric == "game_overs";
    return std::find(RunFigureNames().begin(), RunFigureNames().end(), metric) != RunFigureNames().end() ||
                   count
               ? ColumnOf(columns, count ? metric : metric + "_mean")
               : columns.size();
}

}  // namespace

// Reads the directory again into a fresh heat map, so a failure leaves the present one in place.
// The metric may be a string held in *heat, since it is no longer needed when that is replaced.
bool ChangeHeatMetric(SweepHeat* heat, const std::string& metric, std::string* error) {
    SweepHeat changed;
    if (!ReadSweepHeat(heat->dir.c_str(), metric, &changed, error)) {
        return false;
    }
    *heat = std::move(changed);
    return true;
}

// The sweep is read first because everything after is checked against it. The figure, the number
// of rules and the number of runs are tested before the CSV files are opened, and the caller's
// heat map is replaced only when every step has succeeded.
bool ReadSweepHeat(const char* dir, const std::string& metric, SweepHeat* heat, std::string* error) {
    SweepHeat read;
    read.dir = dir;
    std::string text;
    if (!ReadSweepFile((read.dir + "/sweep.txt").c_str(), &text, &read.sweep, error)) {
        *error = std::string(dir) + " holds no sweep (tavrel-lab --sweep FILE --out " + dir + "): " + *error;
        return false;
    }
    const Sweep& sweep = read.sweep;
    read.metrics = {"victories", "game_overs"};
    read.metrics.insert(read.metrics.end(), RunFigureNames().begin(), RunFigureNames().end());
    read.metric = metric;
    size_t column = MetricColumn(sweep, metric);
    // Past this test the column is a valid index into every row that ReadCells accepts.
    if (column >= CsvCells(CellsHeader(sweep)).size()) {
        std::string names;
        for (const std::string& name : read.metrics) {
            names += " " + name;
        }
        *error = "no figure '" + metric + "' in a sweep; the figures:" + names;
        return false;
    }
    if (sweep.rules.size() > 2) {
        *error = "the sweep in " + read.dir + " varies " + std::to_string(sweep.rules.size()) +
                 " rules; a heat map is drawn over one (a strip) or two";
        return false;
    }
    // ReadRuns keeps every run in memory, so the limit is applied before any row is read.
    if (SweepRunCount(sweep) > kMostHeatRuns) {
        *error = "the sweep in " + read.dir + " has " + std::to_string(SweepRunCount(sweep)) +
                 " runs; a heat map holds at most " + std::to_string(kMostHeatRuns) +
                 " (make plot-sweep draws any)";
        return false;
    }
    struct stat status {};
    // Only a missing file gets this message; any other trouble is left for ReadCells to meet when
    // it opens the file.
    if (stat((read.dir + "/cells.csv").c_str(), &status) != 0 && errno == ENOENT) {
        *error = read.dir + " has no cells.csv: the sweep is not finished (go on with --sweep FILE --out " +
                 read.dir + " --resume)";
        return false;
    }
    // Without a varied rule the map is one square for each player, and with one rule a strip a
    // single row high. HeatCellAt relies on these sizes to find cells.
    read.columns = sweep.rules.empty() ? 1 : static_cast<int>(sweep.rules[0].values.size());
    read.rows = sweep.rules.size() < 2 ? 1 : static_cast<int>(sweep.rules[1].values.size());
    if (!ReadCells(&read, column, error) || !ReadRuns(&read, error)) {
        return false;
    }
    FindRange(&read);
    *heat = std::move(read);
    return true;
}

// Undoes the split made in ReadCells: with 3 rows and 2 players, column 1, row 2, panel 1 is cell
// (1 * 3 + 2) * 2 + 1 = 11. Returns null outside the map. The pointer is into heat.cells, so it is
// no longer valid once the heat map is read anew.
const HeatCell* HeatCellAt(const SweepHeat& heat, int panel, int column, int row) {
    int players = static_cast<int>(heat.sweep.players.size());
    if (panel < 0 || panel >= players || column < 0 || column >= heat.columns || row < 0 ||
        row >= heat.rows) {
        return nullptr;
    }
    size_t at = static_cast<size_t>((column * heat.rows + row) * players + panel);
    return at < heat.cells.size() ? &heat.cells[at] : nullptr;
}

// Axis 0 runs along the columns and axis 1 along the rows. The value's text is taken from the key
// of a cell on that axis, with the other index at 0; panel 0 will do, as the panels share the same
// rule values. An axis without a rule, or an index off the map, gives an empty text.
std::string HeatAxisText(const SweepHeat& heat, int axis, int index) {
    if (axis >= static_cast<int>(heat.sweep.rules.size())) {
        return "";
    }
    const HeatCell* cell = HeatCellAt(heat, 0, axis == 0 ? index : 0, axis == 1 ? index : 0);
    return cell != nullptr ? KeyCells(heat.sweep, cell->firstRun)[1 + static_cast<size_t>(axis)] : "";
}

std::string HeatCellRules(const SweepHeat& heat, const HeatCell& cell) {
    std::string text;
    for (size_t r = 0; r < heat.sweep.rules.size(); r++) {
        // The first rule goes with the cell's column, the second with its row.
        text += (r > 0 ? ", " : "") + std::string(heat.sweep.rules[r].field->name) + " " +
                HeatAxisText(heat, static_cast<int>(r), r == 0 ? cell.column : cell.row);
    }
    return text;
}

// Cells are counted from 1 here but from 0 in the data. With no varied rule the comma is left out
// too, so only the player follows the colon.
std::string HeatCellName(const SweepHeat& heat, const HeatCell& cell) {
    std::string rules = HeatCellRules(heat, cell);
    return "cell " + std::to_string(cell.cell + 1) + ": " + rules + (rules.empty() ? "" : ", ") +
           PlayerName(heat.sweep.players[static_cast<size_t>(cell.panel)]);
}

// Shares outside 0 to 1 take the colour of the nearer end. In red, green and blue, 0 gives about
// (0.5, 0, 1), 0.5 gives (0.5, 1, 0.71) and 1 gives (1, 0, 0).
HeatRgb HeatScale(double share) {
    double x = std::clamp(share, 0.0, 1.0);
    constexpr double kPi = 3.14159265358979323846;
    // gnuplot's formulae 33 (|2x - 0.5|), 13 (sin 180x) and 10 (cos 90x), each clipped to 0..1
    auto clip = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    return HeatRgb{clip(std::fabs(2.0 * x - 0.5)), clip(std::sin(kPi * x)), clip(std::cos(kPi / 2.0 * x))};
}

HeatRgb HeatColour(const SweepHeat& heat, const HeatCell& cell) {
    // Plain grey stands for no value, so such a cell is not mistaken for the lowest one.
    if (!cell.hasValue || !heat.hasRange) {
        return HeatRgb{0.45f, 0.45f, 0.45f};
    }
    double span = heat.high - heat.low;
    // With values from 2 to 10, a cell of 4 has the share 0.25. When every value is the same the
    // span is 0, and the middle of the scale is used instead of dividing by it.
    return HeatScale(span > 0.0 ? (cell.value - heat.low) / span : 0.5);
}

std::string HeatValueText(const HeatCell& cell) {
    if (!cell.hasValue) {
        return "none";
    }
    char text[32];
    // Four significant digits, for reading only: 0.123456 becomes 0.1235 and 12345.6 becomes
    // 1.235e+04. The cell's text field keeps the figure as the file has it.
    std::snprintf(text, sizeof text, "%.4g", cell.value);
    return text;
}
