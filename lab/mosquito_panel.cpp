// mosquito_panel.cpp -- the panel's "Selected mosquito" (where it is, its timers, each way out of its
// state as its last update tested it, its states so far) and "Events" (the log, filtered, each line a way
// to its frame or its mosquito).
#include <imgui.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "lab/lab_window.h"
#include "lab/layout.h"
#include "lab/panel.h"
#include "study/machine_view.h"
#include "study/observer.h"
#include "study/session.h"
#include "study/timeline.h"
#include "world/game_state.h"

void InspectorSection() {
    // A mosquito newly selected (in the field, or by a line of the log far below) brings its read-out into
    // view: the sections scroll to it
    if (view.inspected >= 0 && view.inspected != view.scrolledTo) {
        ImGui::SetScrollHereY(0.0f);
    }
    view.scrolledTo = view.inspected;
    if (Section("Selected mosquito", ImGuiTreeNodeFlags_DefaultOpen)) {
        SelectedMosquito();
    }
}

void SelectedMosquito() {
    HandControls();
    if (view.inspected < 0) {
        Say("Middle-click a mosquito in the field, or click a line of the log, to select it.");
        return;
    }
    // The read-out's words are the machine view's, which the web page shows too
    MosquitoMachine m = ExplainMosquito(view.inspected, *lab.rules);
    const TrackedMosquito* t = FindTracked(view.inspected);
    if (!m.found || t == nullptr) {
        Say("#%d is gone: killed, removed, or a new game began", view.inspected);
        return;
    }
    ImGui::TextColored(Rgba(StateColour(m.state)), "#%d  %c %s", m.id, StateLetter(m.state),
                       StateName(m.state));
    ImGui::SameLine();
    SayText(m.bornText);
    for (int i = 0; i < m.fieldLines; i++) {
        SayText(m.fields[i]);
    }
    // Every way out of the state it was in, as its last update tested them
    for (int i = 0; m.reported && i < m.lines; i++) {
        SayText(m.why[i].text);
    }
    BackSinceControls(*t);
    DecisionPlots(*t);
    ImGui::TextUnformatted("states, latest first:");
    for (int i = 0; i < m.states; i++) {
        char text[40];
        std::snprintf(text, sizeof text, "%s@%" PRId64, StateName(m.history[i].state), m.history[i].frame);
        Flow(false, Rgba(StateColour(m.history[i].state)), text);
    }
}

namespace {

// The log's filter by kind, in the order the panel offers them
struct LogKind {
    const char* name;
    bool (*takes)(EventKind kind);
};
constexpr LogKind kLogKinds[] = {
    {"every kind", [](EventKind) { return true; }},
    {"state changes", [](EventKind k) { return k == EVENT_STATE; }},
    {"bites", [](EventKind k) { return k == EVENT_BITE; }},
    {"births", [](EventKind k) { return k == EVENT_BIRTH; }},
    {"kills", [](EventKind k) { return k == EVENT_KILL; }},
    {"refills", [](EventKind k) { return k == EVENT_REFILL; }},
    {"the game's ends and starts",
     [](EventKind k) { return k == EVENT_GAME_OVER || k == EVENT_VICTORY || k == EVENT_NEW_GAME; }},
    {"interventions", [](EventKind k) { return k == EVENT_INTERVENTION; }},
};
constexpr int kLogKindCount = static_cast<int>(sizeof kLogKinds / sizeof kLogKinds[0]);

// The height of each log row, wrapped, worked out once per event: the log holds thousands, and the panel
// is built thirty times a second. An event is known by its values, as a step back and a new future may
// log another one at the same place.
struct LogRow {
    LabEvent event;
    float height = -1.0f;
};
LogRow logRows[kEventLog];
float logRowsWrap = 0.0f;

bool SameEvent(const LabEvent& a, const LabEvent& b) {
    return a.frame == b.frame && a.kind == b.kind && a.from == b.from && a.to == b.to && a.row == b.row &&
           a.mosquito == b.mosquito && a.other == b.other && a.value == b.value;
}

float RowHeight(int64_t index, const LabEvent& event, float wrap) {
    if (wrap != logRowsWrap) {
        for (LogRow& row : logRows) {
            row.height = -1.0f;
        }
        logRowsWrap = wrap;
    }
    LogRow& row = logRows[index % kEventLog];
    if (row.height < 0.0f || !SameEvent(row.event, event)) {
        char text[200];
        EventText(event, *lab.rules, text, sizeof text);
        char lines[240];
        BreakAtSpaces(AfterFrame(text), wrap, lines, sizeof lines);
        row.event = event;
        row.height = ImGui::CalcTextSize(lines).y;
    }
    return row.height;
}

}  // namespace

void EventSection() {
    if (Section("Events", ImGuiTreeNodeFlags_DefaultOpen)) {
        EventLog(static_cast<float>(kLogHeight));
    }
}

void EventLog(float height) {
    ImGui::Checkbox("follow", &view.followLog);
    view.logKind = std::clamp(view.logKind, 0, kLogKindCount - 1);
    const char* kinds[kLogKindCount];
    for (int k = 0; k < kLogKindCount; k++) {
        kinds[k] = kLogKinds[k].name;
    }
    // Beside the filter when the box is wide enough, else under it, as the next checkbox
    float kindsWidth = ComboWidth(kinds, kLogKindCount);
    Beside(kindsWidth);
    ImGui::SetNextItemWidth(kindsWidth);
    if (ImGui::BeginCombo("##kind", kLogKinds[view.logKind].name)) {
        for (int k = 0; k < kLogKindCount; k++) {
            if (ImGui::Selectable(kLogKinds[k].name, k == view.logKind)) {
                view.logKind = k;
            }
        }
        ImGui::EndCombo();
    }
    char only[32];
    std::snprintf(only, sizeof only, view.inspected >= 0 ? "only #%d" : "only the selected", view.inspected);
    Beside(ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(only).x);
    ImGui::Checkbox(only, &view.logSelectedOnly);
    Note("Click a frame number to go to that frame, the rest of a line to select its mosquito.");

    ImGui::BeginChild("log", ImVec2(0, height), true);
    float frameColumn = ImGui::CalcTextSize("000000").x + 4.0f;
    float wrap = ImGui::GetContentRegionAvail().x - frameColumn - ImGui::GetStyle().ItemSpacing.x;
    float spacing = ImGui::GetStyle().ItemSpacing.y;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    float top = draw->GetClipRectMin().y;
    float bottom = draw->GetClipRectMax().y;
    // Rows out of sight are only their height, all of them in a row one gap of that height
    float skipped = 0.0f;
    int64_t first = std::max<int64_t>(0, observer.logged - kEventLog);
    for (int64_t index = first; index < observer.logged; index++) {
        const LabEvent* event = LoggedEvent(index);
        if (event == nullptr || !kLogKinds[view.logKind].takes(event->kind) ||
            (view.logSelectedOnly && event->mosquito != view.inspected)) {
            continue;
        }
        float height = RowHeight(index, *event, wrap);
        float y = ImGui::GetCursorScreenPos().y + skipped;
        if (y + height < top || y > bottom) {
            skipped += height + spacing;
            continue;
        }
        if (skipped > 0.0f) {
            ImGui::Dummy(ImVec2(1.0f, skipped - spacing));
            skipped = 0.0f;
        }
        char text[200];
        EventText(*event, *lab.rules, text, sizeof text);
        char rest[240];
        BreakAtSpaces(AfterFrame(text), wrap, rest, sizeof rest);
        ImGui::PushID(static_cast<int>(index % kEventLog));
        char frame[24];
        std::snprintf(frame, sizeof frame, "%6" PRId64, event->frame);
        if (ImGui::Selectable(frame, event->frame == lab.frame, 0, ImVec2(frameColumn, 0))) {
            StopLabTime();
            GoToFrame(event->frame);
        }
        ImGui::SameLine();
        ImVec2 at = ImGui::GetCursorScreenPos();
        bool selected = event->mosquito >= 0 && event->mosquito == view.inspected;
        if (ImGui::Selectable("##line", selected, 0, ImVec2(wrap, height)) && event->mosquito >= 0) {
            view.inspected = event->mosquito;
            view.inspectedGame = observer.games;
        }
        ImVec4 colour = event->kind == EVENT_STATE ? Rgba(StateColour(event->to))
                                                   : ImGui::GetStyleColorVec4(ImGuiCol_Text);
        draw->AddText(at, ImGui::ColorConvertFloat4ToU32(colour), rest);
        ImGui::PopID();
    }
    CheckWindowFits("the log");
    if (skipped > 0.0f) {
        ImGui::Dummy(ImVec2(1.0f, skipped - spacing));
    }
    if (view.followLog) {
        ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();
}
