// history_panel.cpp -- under the selected mosquito's read-out: "back to when this began" (the frame it
// entered its state; where a chosen row last held, or a count or a margin crossed a value, searched
// backwards over the recorded past) and its decisions' history (each way out of its state, its margin over
// the mosquito's whole life as a small plot, near misses marked, a click going to that frame).
#include <imgui.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "lab/lab_window.h"
#include "lab/panel.h"
#include "study/decisions.h"
#include "study/game_figures.h"
#include "study/machine_view.h"
#include "study/observer.h"
#include "study/session.h"
#include "study/since.h"
#include "study/timeline.h"
#include "study/twin.h"

namespace {

constexpr float kPlotHeight = 46.0f;  // pixels: one way out's plot
constexpr int kMostMarks = 64;        // Near misses marked on one plot

// Time stops, the live future goes where the ask leads, and a twin run's other one with it
void GoBack(const SinceAsk& ask) {
    StopLabTime();
    SinceFound found = GoBackSince(ask);
    if (found.frame != 0 && twin.on) {
        TwinGoToFrame(found.frame);
    }
    view.sinceSaid = found.said;
}

// The rows of the mosquito's state, in the machine's order; the chosen one is kept among them
int RowsOf(int16_t state, MosquitoRowId rows[kRowsPerState]) {
    int n = 0;
    for (int r = 0; r < kMosquitoRowCount && n < kRowsPerState; r++) {
        if (kMosquitoRows[r].from == state) {
            rows[n++] = static_cast<MosquitoRowId>(r);
        }
    }
    return n;
}

}  // namespace

void BackSinceControls(const TrackedMosquito& t) {
    ImGui::TextDisabled("back to when this began:");
    const StateChange& since = t.history[(t.changes - 1) % kHistory];
    char label[96];
    std::snprintf(label, sizeof label, "< where it became %s (%" PRId64 ")", StateName(t.who->state),
                  since.frame);
    if (ImGui::Button(label)) {
        GoBack(SinceAsk{SINCE_ENTERED, t.id, ROW_NONE, 0, 0.0f});
    }
    MosquitoRowId rows[kRowsPerState];
    int n = RowsOf(t.who->state, rows);
    view.sinceRow = std::clamp(view.sinceRow, 0, std::max(n - 1, 0));
    const char* names[kRowsPerState];
    for (int i = 0; i < n; i++) {
        names[i] = kMosquitoRows[rows[i]].name;
    }
    float width = ComboWidth(names, n);
    ImGui::SetNextItemWidth(width);
    ImGui::Combo("##sinceRow", &view.sinceRow, names, n);
    Beside(ImGui::CalcTextSize("< last held").x + 2 * ImGui::GetStyle().FramePadding.x);
    if (ImGui::Button("< last held")) {
        GoBack(SinceAsk{SINCE_ROW_HELD, t.id, rows[view.sinceRow], 0, 0.0f});
    }
    ImGui::SetNextItemWidth(90);
    ImGui::InputFloat("##sinceMargin", &view.sinceMargin, 0.0f, 0.0f, "%.3f");
    Beside(ImGui::CalcTextSize("< its margin crossed this").x + 2 * ImGui::GetStyle().FramePadding.x);
    if (ImGui::Button("< its margin crossed this")) {
        GoBack(SinceAsk{SINCE_MARGIN_CROSSED, t.id, rows[view.sinceRow], 0, view.sinceMargin});
    }
    const char* counts[kStates + 1] = {"all"};
    for (int s = 1; s <= kStates; s++) {
        counts[s] = StateName(static_cast<int16_t>(s));
    }
    ImGui::SetNextItemWidth(ComboWidth(counts, kStates + 1));
    ImGui::Combo("##sinceCount", &view.sinceCountState, counts, kStates + 1);
    Beside(90);
    ImGui::SetNextItemWidth(90);
    ImGui::InputInt("##sinceCountValue", &view.sinceCount);
    view.sinceCount = std::clamp(view.sinceCount, 0, kCrowdCeiling);
    Beside(ImGui::CalcTextSize("< count crossed").x + 2 * ImGui::GetStyle().FramePadding.x);
    if (ImGui::Button("< count crossed")) {
        GoBack(SinceAsk{SINCE_COUNT_CROSSED, t.id, ROW_NONE, static_cast<int16_t>(view.sinceCountState),
                        static_cast<float>(view.sinceCount)});
    }
    if (!view.sinceSaid.empty()) {
        SayText(view.sinceSaid.c_str());
    }
}

namespace {

// One way out over the mosquito's life: its margin as a line (where the state tested it), the bound as the
// zero line, the frame the lab stands at, near misses ringed; a click goes to the frame under it
void MarginPlot(MosquitoRowId row) {
    const DecisionHistory& h = decisions;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 at = ImGui::GetCursorScreenPos();
    float width = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
    ImGui::PushID(row);
    ImGui::InvisibleButton("plot", ImVec2(width, kPlotHeight));
    bool clicked = ImGui::IsItemClicked();
    bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    draw->AddRectFilled(at, ImVec2(at.x + width, at.y + kPlotHeight), IM_COL32(20, 20, 24, 255));
    if (h.count == 0) {
        return;
    }
    int64_t first = h.samples[0].frame, last = std::max(h.samples[h.count - 1].frame, first + 1);
    float low = 0.0f, high = 0.0f;
    for (int32_t i = 0; i < h.count; i++) {
        DecisionPoint p = PointOf(h, i, row);
        if (p.in && std::isfinite(p.margin)) {
            low = std::min(low, p.margin);
            high = std::max(high, p.margin);
        }
    }
    float span = std::max(high - low, 1e-6f);
    auto x = [&](int64_t frame) {
        return at.x + width * static_cast<float>(frame - first) / static_cast<float>(last - first);
    };
    auto y = [&](float margin) {
        return at.y + kPlotHeight - 2.0f - (kPlotHeight - 4.0f) * (margin - low) / span;
    };
    draw->AddLine(ImVec2(at.x, y(0.0f)), ImVec2(at.x + width, y(0.0f)), IM_COL32(200, 80, 80, 255));
    Colour to = StateColour(kMosquitoRows[row].to);
    bool before = false;
    ImVec2 previous;
    for (int32_t i = 0; i < h.count; i++) {
        DecisionPoint p = PointOf(h, i, row);
        if (!p.in || !std::isfinite(p.margin)) {
            before = false;
            continue;
        }
        ImVec2 point(x(p.frame), y(p.margin));
        if (before) {
            draw->AddLine(previous, point, p.held ? Packed(to) : IM_COL32(220, 220, 220, 255), 1.0f);
        } else {
            draw->AddCircleFilled(point, 1.0f, IM_COL32(220, 220, 220, 255));
        }
        before = true;
        previous = point;
    }
    int32_t marks[kMostMarks];
    int32_t n = NearMisses(h, row, marks, kMostMarks);
    for (int32_t k = 0; k < n; k++) {
        DecisionPoint p = PointOf(h, marks[k], row);
        draw->AddCircle(ImVec2(x(p.frame), y(p.margin)), 3.5f, IM_COL32(255, 170, 0, 255));
    }
    float now = x(std::clamp(lab.frame, first, last));
    draw->AddLine(ImVec2(now, at.y), ImVec2(now, at.y + kPlotHeight), IM_COL32(120, 200, 255, 200));
    // The frame under the pointer
    float share = std::clamp((ImGui::GetIO().MousePos.x - at.x) / width, 0.0f, 1.0f);
    int32_t under =
        SampleNear(h, first + static_cast<int64_t>(std::lround(share * static_cast<float>(last - first))));
    if (hovered && under >= 0) {
        DecisionPoint p = PointOf(h, under, row);
        char tip[160];
        if (p.in) {
            std::snprintf(tip, sizeof tip,
                          "frame %" PRId64 ": %.3f against %.3f, margin %.3f%s (click: go there)", p.frame,
                          static_cast<double>(p.value), static_cast<double>(p.bound),
                          static_cast<double>(p.margin), p.held ? ", held" : "");
        } else {
            std::snprintf(tip, sizeof tip, "frame %" PRId64 ": in another state (click: go there)", p.frame);
        }
        Tip(tip);
    }
    if (clicked && under >= 0) {
        StopLabTime();
        TwinGoToFrame(h.samples[under].frame);
    }
}

}  // namespace

void DecisionPlots(const TrackedMosquito& t) {
    if (decisions.mosquito != t.id || decisions.count == 0) {
        return;
    }
    char head[96];
    std::snprintf(head, sizeof head, "its ways out over its life, frames %" PRId64 " to %" PRId64 "%s:",
                  decisions.samples[0].frame, decisions.samples[decisions.count - 1].frame,
                  decisions.spacing > 1 ? " (thinned)" : "");
    Note(head);
    for (int r = 0; r < kMosquitoRowCount; r++) {
        MosquitoRowId row = static_cast<MosquitoRowId>(r);
        if (kMosquitoRows[r].from != t.who->state || !RowChangesState(row)) {
            continue;
        }
        RowWords words = RowCondition(row, *lab.rules);
        Say("%s if %s: its margin (red: the bound; ringed: near misses)", StateName(kMosquitoRows[r].to),
            words.text);
        MarginPlot(row);
    }
}
