// sweep_panel.cpp -- the panel's "Sweep": the heat map of a finished sweep, a panel per player, the cell
// clicked and its runs, and a run reopened in the window.
//
// A run is reopened by the lab starting again as `tavrel-lab --sweep-run DIR RUN --metric M` in its own
// process: the run is then played, recorded and replayed by the very path --sweep-run takes, from a world
// no game has touched, which a window that has played another run no longer holds.
#include "lab/sweep_panel.h"

#include <fcntl.h>
#include <imgui.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lab/panel.h"
#include "study/lab_files.h"
#include "study/session.h"

namespace {

constexpr float kMostCellWidth = 56.0f;  // pixels
constexpr float kLeastCellWidth = 4.0f;
constexpr int kMostRows = 64;  // Values of the second rule the panel draws upward, each kCellHeight high
constexpr float kCellHeight = 20.0f;
constexpr int64_t kMostListed = 200;  // Runs of a cell listed in the panel; the page lists them all
constexpr size_t kMostReport = size_t{1} << 20;  // Bytes of a comparison's report the panel shows
constexpr float kReportHeight = 220.0f;          // pixels

struct SweepShown {
    bool on = false;
    std::string dir;
    SweepHeat heat;
    std::string refused;    // Why there is no heat map, or ""
    std::string failed;     // Why the last reopening or figure change was not made, or ""
    int64_t playing = 0;    // The run in the field
    int64_t selected = -1;  // The cell whose runs are listed
    bool endTold = false;
    bool tellPlaces = false;  // TAVREL_LAB_PLACES: where each cell and run's button stands, on stdout
    // Two cells compared: A picked, the lab comparing them in a process of its own, and its report
    int64_t compareA = -1;
    int64_t comparing[2] = {-1, -1};
    pid_t comparer = -1;
    FILE* compared = nullptr;  // Its standard output, a temporary file
    std::string report;
};
SweepShown shown;

ImU32 Packed(HeatRgb c) {
    return IM_COL32(static_cast<int>(c.r * 255.0f + 0.5f), static_cast<int>(c.g * 255.0f + 0.5f),
                    static_cast<int>(c.b * 255.0f + 0.5f), 255);
}

// For the window tests: where a cell or a run's button was drawn, each time it moves, so that a real click
// can find it
struct Place {
    char kind;
    int64_t id;
    int x, y, w, h;
};
std::vector<Place> told;

void TellPlace(char kind, int64_t id, ImVec2 min, ImVec2 max) {
    if (!shown.tellPlaces) {
        return;
    }
    Place p = {kind,
               id,
               static_cast<int>(min.x),
               static_cast<int>(min.y),
               static_cast<int>(max.x - min.x),
               static_cast<int>(max.y - min.y)};
    for (Place& old : told) {
        if (old.kind == p.kind && old.id == p.id) {
            if (old.x == p.x && old.y == p.y && old.w == p.w && old.h == p.h) {
                return;
            }
            old = p;
            p.kind = 0;
        }
    }
    if (p.kind != 0) {
        told.push_back(p);
    }
    const char* named = kind == 'c' ? "cell" : kind == 'r' ? "run" : "button";
    std::printf("place %s %" PRId64 " %d %d %d %d\n", named, id, p.x, p.y, p.w, p.h);
    std::fflush(stdout);
}

// The window's connection and every other file but the standard ones stay with this program when another
// starts in its process
void CloseOnStart() {
    for (int fd = 3; fd < 1024; fd++) {
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) {
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
}

// The comparison of two cells, by `tavrel-lab --compare-cells` in a child process, so that the window's own
// world is left as it is; its report is read once it has ended
void StartComparing(int64_t a, int64_t b) {
    shown.compared = std::tmpfile();
    if (shown.compared == nullptr) {
        shown.failed = std::string("not compared: cannot make a temporary file: ") + std::strerror(errno);
        return;
    }
    std::fflush(nullptr);
    std::string cells[2] = {std::to_string(a + 1), std::to_string(b + 1)};
    pid_t pid = fork();
    if (pid == 0) {
        CloseOnStart();
        dup2(fileno(shown.compared), STDOUT_FILENO);
        dup2(fileno(shown.compared), STDERR_FILENO);
        const char* args[] = {"tavrel-lab",     "--compare-cells", shown.heat.dir.c_str(),
                              cells[0].c_str(), cells[1].c_str(),  nullptr};
        execv("/proc/self/exe", const_cast<char* const*>(args));
        _exit(127);
    }
    if (pid < 0) {
        shown.failed = std::string("not compared: ") + std::strerror(errno);
        std::fclose(shown.compared);
        shown.compared = nullptr;
        return;
    }
    shown.comparer = pid;
    shown.comparing[0] = a;
    shown.comparing[1] = b;
    shown.report.clear();
}

// Once the comparing process has ended: its report (or its reason), shown and written on stdout too
void TakeReport() {
    int status = 0;
    if (shown.comparer < 0 || waitpid(shown.comparer, &status, WNOHANG) != shown.comparer) {
        return;
    }
    shown.comparer = -1;
    std::rewind(shown.compared);
    char block[4096];
    for (size_t n;
         shown.report.size() < kMostReport && (n = std::fread(block, 1, sizeof block, shown.compared)) > 0;) {
        shown.report.append(block, n);
    }
    std::fclose(shown.compared);
    shown.compared = nullptr;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        shown.report = "The comparison failed: " + shown.report;
    }
    std::fputs(shown.report.c_str(), stdout);
    std::fflush(stdout);
}

// Picking the two cells
void CellComparison(const HeatCell& cell) {
    TakeReport();
    if (shown.compareA < 0) {
        if (ImGui::SmallButton("Compare with another cell")) {
            shown.compareA = cell.cell;
        }
        TellPlace('b', 1, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    } else if (shown.compareA == cell.cell) {
        Say("Cell %" PRId64 " is A: a click on another cell picks B.", cell.cell + 1);
    } else if (shown.comparer < 0) {
        char label[64];
        std::snprintf(label, sizeof label, "Compare cell %" PRId64 " with cell %" PRId64, shown.compareA + 1,
                      cell.cell + 1);
        if (ImGui::SmallButton(label)) {
            StartComparing(shown.compareA, cell.cell);
            shown.compareA = -1;
        }
        TellPlace('b', 2, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    }
    if (shown.compareA >= 0) {
        Beside(ImGui::CalcTextSize("Cancel").x + 12.0f);
        if (ImGui::SmallButton("Cancel")) {
            shown.compareA = -1;
        }
    }
}

// Under the runs, so that they stay in place: the comparison's progress, or its report
void ComparisonReport() {
    if (shown.comparer >= 0) {
        Say("Comparing cell %" PRId64 " with cell %" PRId64 ", seed by seed...", shown.comparing[0] + 1,
            shown.comparing[1] + 1);
    } else if (!shown.report.empty()) {
        ImGui::BeginChild("report", ImVec2(0, kReportHeight), true);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(shown.report.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndChild();
    }
}

// The lab again, on another run: its outputs finished first, then the same program started in this process
void Reopen(int64_t run) {
    bool finished = FinishLab();
    CloseLabOutputs();
    std::string failure;
    if (!finished || !OutputsWritten(&failure)) {
        shown.failed =
            "not reopened: " + (failure.empty() ? "an output could not be written in full" : failure);
        return;
    }
    std::fflush(nullptr);
    CloseOnStart();
    std::string id = std::to_string(run);
    const char* args[] = {"tavrel-lab", "--sweep-run", shown.heat.dir.c_str(),
                          id.c_str(),   "--metric",    shown.heat.metric.c_str(),
                          nullptr};
    execv("/proc/self/exe", const_cast<char* const*>(args));
    shown.failed = std::string("not reopened: cannot start the lab again: ") + std::strerror(errno);
}

void MetricChoice() {
    SweepHeat& heat = shown.heat;
    ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x, 200.0f));
    if (ImGui::BeginCombo("figure", heat.metric.c_str())) {
        for (const std::string& name : heat.metrics) {
            if (ImGui::Selectable(name.c_str(), name == heat.metric) && name != heat.metric) {
                std::string error;
                shown.failed = ChangeHeatMetric(&heat, name, &error) ? "" : error;
            }
        }
        ImGui::EndCombo();
    }
    CheckFits("the figure");
}

// One player's panel: the cells over the rules' values, the second rule's upward as in the picture
void HeatPanel(int panel, float cellWidth, float labelWidth) {
    const SweepHeat& heat = shown.heat;
    ImGui::TextUnformatted(PlayerName(heat.sweep.players[static_cast<size_t>(panel)]));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 origin = ImGui::GetCursorScreenPos();
    float lineHeight = ImGui::GetTextLineHeight();
    float left = origin.x + labelWidth;
    float height = kCellHeight * static_cast<float>(heat.rows);
    for (int row = 0; row < heat.rows; row++) {
        float top = origin.y + kCellHeight * static_cast<float>(heat.rows - 1 - row);
        if (heat.rows > 1) {
            std::string label = HeatAxisText(heat, 1, row);
            draw->AddText(ImVec2(origin.x, top + (kCellHeight - lineHeight) / 2.0f),
                          ImGui::GetColorU32(ImGuiCol_Text), label.c_str());
        }
        for (int column = 0; column < heat.columns; column++) {
            const HeatCell* cell = HeatCellAt(heat, panel, column, row);
            ImVec2 a(left + cellWidth * static_cast<float>(column), top);
            ImVec2 b(a.x + cellWidth - 1.0f, a.y + kCellHeight - 1.0f);
            HeatRgb colour = HeatColour(heat, *cell);
            draw->AddRectFilled(a, b, Packed(colour));
            std::string value = HeatValueText(*cell);
            ImVec2 size = ImGui::CalcTextSize(value.c_str());
            if (size.x <= cellWidth - 3.0f) {
                bool light = 0.299f * colour.r + 0.587f * colour.g + 0.114f * colour.b > 0.55f;
                draw->AddText(
                    ImVec2(a.x + (cellWidth - 1.0f - size.x) / 2.0f, a.y + (kCellHeight - size.y) / 2.0f),
                    light ? IM_COL32(0, 0, 0, 255) : IM_COL32(255, 255, 255, 255), value.c_str());
            }
            bool playing = shown.playing >= cell->firstRun && shown.playing < cell->firstRun + cell->runCount;
            if (cell->cell == shown.selected || playing) {
                draw->AddRect(a, b,
                              cell->cell == shown.selected ? IM_COL32(255, 255, 255, 255)
                                                           : IM_COL32(0, 0, 0, 255),
                              0.0f, 0, 2.0f);
            }
            TellPlace('c', cell->cell, a, b);
        }
    }
    // The first rule's values under their columns, each where it has room beside the last one written
    float written = -1.0f;
    for (int column = 0; column < heat.columns && !heat.sweep.rules.empty(); column++) {
        std::string label = HeatAxisText(heat, 0, column);
        float width = ImGui::CalcTextSize(label.c_str()).x;
        float x = left + cellWidth * (static_cast<float>(column) + 0.5f) - width / 2.0f;
        if (x > written + 4.0f) {
            draw->AddText(ImVec2(x, origin.y + height + 1.0f), ImGui::GetColorU32(ImGuiCol_Text),
                          label.c_str());
            written = x + width;
        }
    }
    ImGui::PushID(panel);
    ImGui::InvisibleButton("cells",
                           ImVec2(labelWidth + cellWidth * static_cast<float>(heat.columns), height));
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        ImVec2 at = ImGui::GetMousePos();
        int column = static_cast<int>((at.x - left) / cellWidth);
        int row = heat.rows - 1 - static_cast<int>((at.y - origin.y) / kCellHeight);
        const HeatCell* cell = at.x >= left ? HeatCellAt(heat, panel, column, row) : nullptr;
        shown.selected = cell != nullptr ? cell->cell : shown.selected;
    }
    ImGui::PopID();
    ImGui::Dummy(ImVec2(1.0f, heat.sweep.rules.empty() ? 2.0f : lineHeight + 2.0f));
}

void Scale() {
    const SweepHeat& heat = shown.heat;
    if (!heat.hasRange) {
        Note("No cell has a value of this figure: every one is grey.");
        return;
    }
    char low[32], high[32];
    std::snprintf(low, sizeof low, "%.4g", heat.low);
    std::snprintf(high, sizeof high, "%.4g", heat.high);
    ImGui::TextUnformatted(low);
    ImGui::SameLine();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 at = ImGui::GetCursorScreenPos();
    float width = std::max(20.0f, ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(high).x - 12.0f);
    constexpr int kSteps = 40;
    for (int s = 0; s < kSteps; s++) {
        float x = at.x + width * static_cast<float>(s) / kSteps;
        draw->AddRectFilled(ImVec2(x, at.y + 2.0f), ImVec2(x + width / kSteps + 1.0f, at.y + 12.0f),
                            Packed(HeatScale(static_cast<double>(s) / (kSteps - 1))));
    }
    ImGui::Dummy(ImVec2(width, 14.0f));
    ImGui::SameLine();
    ImGui::TextUnformatted(high);
    CheckFits("the scale");
}

void RunList() {
    const SweepHeat& heat = shown.heat;
    if (shown.selected < 0 || shown.selected >= static_cast<int64_t>(heat.cells.size())) {
        Note("A click on a cell lists its runs; a run's Replay opens it in the field.");
        return;
    }
    const HeatCell& cell = heat.cells[static_cast<size_t>(shown.selected)];
    Say("%s: %s %s over %" PRId64 " runs", HeatCellName(heat, cell).c_str(), heat.metric.c_str(),
        HeatValueText(cell).c_str(), cell.runCount);
    CellComparison(cell);
    if (!ImGui::BeginTable("runs", 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        return;
    }
    // A long figure's name is said above the table, and heads its column as "value"
    const char* figure = ImGui::CalcTextSize(heat.metric.c_str()).x <= 64.0f ? heat.metric.c_str() : "value";
    for (const char* name : {"run", "seed", "player", "outcome", figure, ""}) {
        ImGui::TableSetupColumn(name);
    }
    ImGui::TableHeadersRow();
    int64_t last = std::min(cell.firstRun + cell.runCount, cell.firstRun + kMostListed);
    for (int64_t r = cell.firstRun; r < last; r++) {
        const HeatRun& run = heat.runs[static_cast<size_t>(r - 1)];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::Text("%" PRId64, run.id);
        ImGui::TableNextColumn();
        ImGui::Text("%" PRIu32, run.seed);
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(PlayerName(run.player));
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(run.outcome.c_str());
        ImGui::TableNextColumn();
        double value = 0.0;
        if (!run.value.empty() && std::sscanf(run.value.c_str(), "%lf", &value) == 1) {
            ImGui::Text("%.4g", value);
        } else {
            ImGui::TextDisabled("none");
        }
        ImGui::TableNextColumn();
        ImGui::PushID(static_cast<int>(run.id));
        if (run.id == shown.playing) {
            ImGui::TextDisabled("shown");
        } else if (ImGui::SmallButton("Replay")) {
            Reopen(run.id);
        }
        TellPlace('r', run.id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::PopID();
    }
    ImGui::EndTable();
    if (cell.runCount > kMostListed) {
        Say("and %" PRId64 " runs more: make sweep-page lists them all", cell.runCount - kMostListed);
    }
    ComparisonReport();
}

}  // namespace

void ShowSweepHeat(SweepHeat heat, int64_t playing) {
    shown.on = true;
    shown.dir = heat.dir;
    shown.heat = std::move(heat);
    shown.playing = playing;
    shown.selected = -1;
    for (const HeatCell& cell : shown.heat.cells) {
        shown.selected =
            playing >= cell.firstRun && playing < cell.firstRun + cell.runCount ? cell.cell : shown.selected;
    }
    const char* places = std::getenv("TAVREL_LAB_PLACES");
    shown.tellPlaces = places != nullptr && places[0] != '\0';
}

void ShowSweepHeatRefused(const char* dir, int64_t playing, const std::string& refused) {
    shown.on = true;
    shown.dir = dir;
    shown.playing = playing;
    shown.refused = refused;
}

void SweepSection() {
    if (!shown.on || !Section("Sweep", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    if (!shown.refused.empty()) {
        Say("No heat map: %s", shown.refused.c_str());
        return;
    }
    const SweepHeat& heat = shown.heat;
    // The directory by its last name, which the panel has room for; the whole of it on hover
    size_t slash = heat.dir.find_last_of('/', heat.dir.size() > 1 ? heat.dir.size() - 2 : 0);
    std::string name = slash == std::string::npos ? heat.dir : heat.dir.substr(slash + 1);
    Say("%s: %zu runs; the field plays run %" PRId64, name.c_str(), heat.runs.size(), shown.playing);
    if (ImGui::IsItemHovered()) {
        Tip(heat.dir.c_str());
    }
    MetricChoice();
    if (heat.sweep.rules.size() == 2) {
        Say("across: %s; up: %s", heat.sweep.rules[0].field->name, heat.sweep.rules[1].field->name);
    } else if (heat.sweep.rules.size() == 1) {
        Say("across: %s", heat.sweep.rules[0].field->name);
    }
    if (heat.rows > kMostRows) {
        Say("%d values upward are too many to draw here: make sweep-page draws them", heat.rows);
        return;
    }
    float labelWidth = 0.0f;
    for (int row = 0; row < heat.rows && heat.rows > 1; row++) {
        labelWidth = std::max(labelWidth, ImGui::CalcTextSize(HeatAxisText(heat, 1, row).c_str()).x + 6.0f);
    }
    float cellWidth = std::min(
        kMostCellWidth, std::floor((ImGui::GetContentRegionAvail().x - labelWidth - 4.0f) / heat.columns));
    if (cellWidth < kLeastCellWidth) {
        Say("%d values across are too many to draw here: make sweep-page draws them", heat.columns);
    } else {
        for (int panel = 0; panel < static_cast<int>(heat.sweep.players.size()); panel++) {
            HeatPanel(panel, cellWidth, labelWidth);
        }
        Scale();
    }
    if (!shown.failed.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, Rgba(kStateColours[MOSQUITO_ATTACK - 1]));
        SayText(shown.failed.c_str());
        ImGui::PopStyleColor();
    }
    RunList();
}

void SweepReplayEnded() {
    if (!shown.on || shown.endTold || shown.playing == 0 || lab.divergedAt != 0 || lab.replay == nullptr) {
        return;
    }
    shown.endTold = true;
    std::printf("run %" PRId64 " of %s replayed in the window to frame %" PRId64 ": world %016" PRIx64 "\n",
                shown.playing, shown.dir.c_str(), lab.frame, lab.checksum);
    std::fflush(stdout);
}
