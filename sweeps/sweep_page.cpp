// sweep_page.cpp -- a sweep's heat map as a page of its own: a table per player, each cell in its colour with
// its value and a link to its runs' rows, the commands that reopen each run in the lab, and the colour scale.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "study/lab_files.h"
#include "sweeps/sweep_dir.h"
#include "sweeps/sweep_heat.h"

using namespace sweepdir;

namespace {

// The page's second line, by which a page found at its path is known as one this program wrote
constexpr const char* kPageMark = "<!DOCTYPE html>\n<!-- tavrel-lab sweep page: ";
// The limit IsSweepPage sets when it reads a file already at the path: 1 GiB. The read-back in
// WriteSweepPage is bounded by the size of the new text instead.
constexpr size_t kMostPageBytes = size_t{1} << 30;
// Eleven swatches make ten equal steps, so the shares run 0, 0.1 and so on to 1, and both ends of
// the range are shown. AddScale divides by one less than this, so it must be at least 2.
constexpr int kScaleSteps = 11;

// Each byte of the input is replaced once, so the ampersand of a replacement is not escaped again.
// Single quotes pass through: the result fits in text and in attributes written with double
// quotes, as this page's are.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '&'   ? "&amp;"
               : c == '<' ? "&lt;"
               : c == '>' ? "&gt;"
               : c == '"' ? "&quot;"
                          : std::string(1, c);
    }
    return out;
}

// A word of the shell, for a command to copy: in single quotes unless it needs none
std::string ShellWord(const std::string& word) {
    // An empty word has to be quoted, or the argument would vanish from the command and the next
    // one would take its place. A byte outside the list, such as a space or a tilde, also leads to
    // quoting.
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "-_./=+:,") == std::string::npos) {
        return word;
    }
    std::string quoted = "'";
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so a quote in the word closes the string,
        // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Each component must be from 0 to 1. It is rounded to the nearest of 0 to 255, so 0.5 gives 128,
// written 80. The eight chars hold the hash sign, six digits and the terminator, with no room for
// a component of three digits.
std::string Hex(HeatRgb c) {
    char text[8];
    auto byte = [](float v) { return static_cast<int>(v * 255.0f + 0.5f); };
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
    return text;
}

// Dark text on a light cell, light on a dark one
const char* InkOn(HeatRgb c) {
    // A weighted brightness, in which green counts most and blue least: pure green is 0.587 and
    // takes black text, pure red is 0.299 and takes white.
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b > 0.55f ? "#000" : "#fff";
}

// Four significant digits, so that a swatch stays narrow: 1234.56 becomes 1235 and 123456 becomes
// 1.235e+05.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// The panel number indexes both the sweep's players and the cells HeatCellAt finds. Axis 0 is the
// first varied rule, across; axis 1 is the second, up.
void AddPanel(const SweepHeat& heat, int panel, std::string* page) {
    const Sweep& sweep = heat.sweep;
    std::string across = sweep.rules.empty() ? "" : sweep.rules[0].field->name;
    // Empty with fewer than two varied rules, and then the corner cell below stays blank; with two
    // it names both, the upward one first.
    std::string up = sweep.rules.size() < 2 ? "" : sweep.rules[1].field->name;
    *page += "<section class=\"panel\"><h2>" +
             std::string(PlayerName(sweep.players[static_cast<size_t>(panel)])) +
             "</h2>\n<table class=\"heat\">\n";
    // The second rule's values upward, as the picture has them
    for (int row = heat.rows - 1; row >= 0; row--) {
        *page += "<tr><th class=\"up\">" + Escaped(HeatAxisText(heat, 1, row)) + "</th>";
        for (int column = 0; column < heat.columns; column++) {
            // The pointer is used without a test for null, so each place within the heat's rows,
            // columns and players must have its cell.
            const HeatCell* cell = HeatCellAt(heat, panel, column, row);
            HeatRgb colour = HeatColour(heat, *cell);
            // Cells count from 0 in the heat and from 1 on the page: cell 8 gets the id cell-9 and
            // links to runs-9. AddRuns has to form the same number, or the link leads nowhere.
            std::string id = std::to_string(cell->cell + 1);
            *page += "<td class=\"cell\" id=\"cell-" + id + "\" data-value=\"" + cell->text +
                     "\" style=\"background:" + Hex(colour) + "\" title=\"" +
                     Escaped(HeatCellRules(heat, *cell)) + "\"><a href=\"#runs-" + id +
                     "\" style=\"color:" + InkOn(colour) + "\">" + HeatValueText(*cell) + "</a></td>";
        }
        *page += "</tr>\n";
    }
    *page += "<tr><th class=\"corner\">" + Escaped(up.empty() ? "" : up + " / " + across) + "</th>";
    // The column values come after the last row, so they stand beneath the map like the labels of
    // a horizontal axis.
    for (int column = 0; column < heat.columns; column++) {
        *page += "<th>" + Escaped(HeatAxisText(heat, 0, column)) + "</th>";
    }
    *page += "</tr>\n</table></section>\n";
}

void AddScale(const SweepHeat& heat, std::string* page) {
    *page += "<p class=\"scale\">" + Escaped(heat.metric) + ": ";
    // Without a range, low and high are still 0, and a scale drawn from them would show zeros that
    // no cell has.
    if (!heat.hasRange) {
        *page += "no cell has a value</p>\n";
        return;
    }
    for (int step = 0; step < kScaleSteps; step++) {
        // The same share picks the colour and the number, which keeps the two in step. With low 10
        // and high 30, step 5 has share 0.5 and is labelled 20.
        double share = static_cast<double>(step) / (kScaleSteps - 1);
        HeatRgb colour = HeatScale(share);
        *page += "<span style=\"background:" + Hex(colour) + ";color:" + InkOn(colour) + "\">" +
                 Number(heat.low + share * (heat.high - heat.low)) + "</span>";
    }
    *page += " <span class=\"none\">none</span></p>\n";
}

// Writes the section that a map cell's link opens; its id must be unique in the page and match the
// one AddPanel links to.
void AddRuns(const SweepHeat& heat, const HeatCell& cell, std::string* page) {
    std::string id = std::to_string(cell.cell + 1);
    *page += "<section class=\"runs\" id=\"runs-" + id + "\"><h3>" + Escaped(HeatCellName(heat, cell)) +
             ": " + Escaped(heat.metric) + " " + HeatValueText(cell) + " over " +
             std::to_string(cell.runCount) + " runs</h3>\n";
    *page +=
        "<table><tr><th>run</th><th>seed</th><th>player</th><th>outcome</th><th>" + Escaped(heat.metric) +
        "</th><th>frames</th><th>checksum</th><th>reopened in the lab, and saved as a recording</th></tr>\n";
    // Run ids start at 1 and a cell's are consecutive: firstRun 7 with runCount 3 gives runs 7, 8
    // and 9, held at indexes 6, 7 and 8. A runCount of 0 leaves just the table's heading.
    for (int64_t r = cell.firstRun; r < cell.firstRun + cell.runCount; r++) {
        const HeatRun& run = heat.runs[static_cast<size_t>(r - 1)];
        std::string id = std::to_string(run.id);
        // The directory is quoted for the shell here and the whole command escaped for HTML later.
        // The order matters: the browser undoes the escaping when it shows the text, and what is
        // copied must still be quoted.
        std::string command = "tavrel-lab --sweep-run " + ShellWord(heat.dir) + " " + id;
        // A recording of the run, which the web page and tavrel-lab --replay play without the sweep
        std::string saved = command + " --headless --record run-" + id + ".rec";
        *page += "<tr id=\"run-" + id + "\"><td>" + id + "</td><td>" + std::to_string(run.seed) +
                 "</td><td>" + PlayerName(run.player) + "</td><td>" + run.outcome + "</td><td>" + run.value +
                 "</td><td>" + run.frames + "</td><td><code>" + run.checksum + "</code></td><td><code>" +
                 Escaped(command) + "</code><br><code>" + Escaped(saved) + "</code></td></tr>\n";
    }
    *page += "</table><p><a href=\"#map\">back to the map</a></p></section>\n";
}

std::string PageText(const SweepHeat& heat) {
    std::string title = "Tavrel FSM Demo sweep: " + heat.dir + ", " + heat.metric;
    // The mark has to be the very first bytes, because IsSweepPage compares the start of a file
    // with it. If the mark changes, pages written with the former one are no longer recognised and
    // are refused as targets.
    std::string page = std::string(kPageMark) + Escaped(heat.metric) +
                       " -->\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
    page += "<title>" + Escaped(title) +
            "</title>\n<style>\n"
            "body { font-family: sans-serif; margin: 1.5em; }\n"
            ".panels { display: flex; flex-wrap: wrap; gap: 2em; }\n"
            "table.heat { border-collapse: collapse; }\n"
            "table.heat td { width: 4.2em; height: 2.2em; text-align: center; font-size: 0.85em; }\n"
            "table.heat td a { text-decoration: none; display: block; }\n"
            "table.heat th { font-weight: normal; font-size: 0.85em; padding: 0 0.4em; }\n"
            ".scale span { display: inline-block; padding: 0.2em 0.5em; font-size: 0.85em; }\n"
            ".scale .none { background: #737373; color: #fff; }\n"
            "section.runs table { border-collapse: collapse; font-size: 0.85em; }\n"
            "section.runs td, section.runs th { border: 1px solid #ccc; padding: 0.15em 0.5em; }\n"
            ":target { outline: 3px solid #333; }\n"
            "</style></head><body>\n";
    page += "<h1 id=\"map\">" + Escaped(title) + "</h1>\n<p>Each cell: the mean across its seeds";
    page += heat.metric == "victories" || heat.metric == "game_overs" ? " (here a count of its runs)" : "";
    page += "; a click opens its runs, each with the command that reopens it in the lab window. " +
            std::to_string(heat.runs.size()) + " runs in " + std::to_string(heat.cells.size()) +
            " cells. The same map in the lab: <code>" +
            Escaped("tavrel-lab --sweep-view " + ShellWord(heat.dir) + " --metric " + heat.metric) +
            "</code></p>\n";
    page += "<div class=\"panels\">\n";
    for (int panel = 0; panel < static_cast<int>(heat.sweep.players.size()); panel++) {
        AddPanel(heat, panel, &page);
    }
    page += "</div>\n";
    AddScale(heat, &page);
    page += "<h2>The runs of each cell</h2>\n";
    // One section for each cell, in the sweep's cell order, so that the links of the map find
    // their targets further down the same page.
    for (const HeatCell& cell : heat.cells) {
        AddRuns(heat, cell, &page);
    }
    return page + "</body></html>\n";
}

// Whether the file at `path` is a page this program wrote, so that it may be written over
bool IsSweepPage(const std::string& path) {
    // A file that cannot be read counts as no page and is left alone; the reason is dropped, since
    // the caller gives its own. Searching backwards from position 0 tests the start only, not the
    // whole text.
    std::string text, error;
    return ReadRegular(path, kMostPageBytes, &text, &error) && text.rfind(kPageMark, 0) == 0;
}

}  // namespace

bool WriteSweepPage(const SweepHeat& heat, const char* path, std::string* error) {
    std::string text = PageText(heat);
    std::string out = path;
    struct stat status {};
    // lstat does not follow a symbolic link, so a link at the path is seen as something other than
    // a regular file and is refused, whatever it points to.
    bool there = lstat(path, &status) == 0;
    if (there && (!S_ISREG(status.st_mode) || !IsSweepPage(out))) {
        *error = out + " is there and is no sweep page, so it is not written over: name another";
        return false;
    }
    // The temporary file goes in the target's own directory, since neither rename nor link works
    // across file systems. For maps/heat.html it is maps/.sweep-page-XXXXXX, whose six X's mkstemp
    // replaces.
    size_t slash = out.rfind('/');
    std::string temporary =
        (slash == std::string::npos ? std::string() : out.substr(0, slash + 1)) + ".sweep-page-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = Reason("write", out);
        return false;
    }
    // mkstemp makes the file readable by its owner alone; this lets others read the page too.
    fchmod(fd, 0644);
    bool wrote = true;
    // A write may take only part of the text, so the loop goes on from what is done. An
    // interrupted write is tried again; another error, or a write of nothing, ends it.
    for (size_t done = 0; wrote && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        wrote = n > 0 || (n < 0 && errno == EINTR);
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    int saved = errno;
    // close comes first in the expression so that it runs even after a failed write; a failed
    // close fails the page as well.
    wrote = close(fd) == 0 && wrote;
    // A new page takes a name nobody holds (link refuses one that is there); an old page is replaced
    bool placed =
        wrote && (there ? std::rename(temporary.c_str(), path) == 0 : link(temporary.c_str(), path) == 0);
    saved = placed ? saved : errno;
    // After link this removes the second name and the page stays; after rename the name is already
    // gone and the call does nothing; after a failure it clears away the leftover.
    unlink(temporary.c_str());
    if (!placed) {
        errno = saved;
        *error = errno == EEXIST ? out + " was made by another program meanwhile: not written over"
                                 : Reason("write", out);
        return false;
    }
    std::string back;
    // Cleared so that an error still empty after the read means the file was read but differs. A
    // failure here leaves the file in place.
    error->clear();
    if (!ReadRegular(out, text.size(), &back, error) || back != text) {
        *error = error->empty() ? out + " does not read back as written" : *error;
        return false;
    }
    return true;
}
