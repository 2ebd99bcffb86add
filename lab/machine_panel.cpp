// machine_panel.cpp -- the Machine section: the states as boxes with their counts, each row that changes
// the state as an arrow with a numbered tag (dashed and greyed, its tag saying "off", when the rules switch
// it off), the table of every row with its condition in the game's words
// and its traffic, the last edge lit, and for the selected mosquito its state filled, its last transitions
// traced and each way out of its state with the values tested.
//
// The lighting rule: an edge is lit for kLitMs of real time after a frame that took it, fading as that
// time runs out; the last edge of all is named under the diagram and stays named at least kLitMs before a
// newer one replaces it, so at dozens of changes a second it can still be read.
#include "lab/machine_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "lab/annotations.h"
#include "lab/panel.h"
#include "study/machine_view.h"

namespace {

ImU32 Shade(Colour c, float alpha = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, alpha));
}

struct Lit {
    int64_t frame[kMosquitoRowCount] = {};  // The edge's last frame when the panel last looked
    int64_t sinceMs[kMosquitoRowCount] = {};
    int64_t games = -1;
    MosquitoRowId named = ROW_NONE;  // The last edge named under the diagram, since namedMs
    int32_t namedBy = -1;
    int64_t namedFrame = 0;
    double namedSeconds = 0.0;
    int64_t namedMs = 0;
};
Lit lit;

void FollowLight(int64_t nowMs) {
    const MachineView& v = machineView;
    if (lit.games != v.games) {
        lit = Lit{};
        lit.games = v.games;
    }
    for (int r = 0; r < kMosquitoRowCount; r++) {
        if (v.edges[r].lastFrame != lit.frame[r]) {
            lit.frame[r] = v.edges[r].lastFrame;
            lit.sinceMs[r] = nowMs;
        }
    }
    if (v.last != ROW_NONE && v.lastFrame != lit.namedFrame && nowMs - lit.namedMs >= kLitMs) {
        lit.named = v.last;
        lit.namedBy = v.lastBy;
        lit.namedFrame = v.lastFrame;
        lit.namedSeconds = v.lastSeconds;
        lit.namedMs = nowMs;
    }
}

// How lit an edge is now: 1 just taken, down to 0 after kLitMs
float Glow(int row, int64_t nowMs) {
    if (lit.frame[row] == 0) {
        return 0.0f;
    }
    float age = static_cast<float>(nowMs - lit.sinceMs[row]) / kLitMs;
    return std::clamp(1.0f - age, 0.0f, 1.0f);
}

// The diagram's layout placed at `origin` in the window
ImVec2 At(ImVec2 origin, DiagramPoint p) {
    return ImVec2(origin.x + p.x, origin.y + p.y);
}

struct EdgeLine {
    ImVec2 from, to, tag;
};

EdgeLine EdgeAt(MosquitoRowId row, ImVec2 origin, float width) {
    DiagramEdge e = EdgeGeometry(row, width);
    return EdgeLine{At(origin, e.from), At(origin, e.to), At(origin, e.tag)};
}

// A switched-off row's arrow is dashed: dashes of kDash pixels, as long gaps between them
constexpr float kDash = 5.0f;

void Arrow(ImDrawList* draw, const EdgeLine& line, ImU32 colour, float thickness, bool dashed = false) {
    if (dashed) {
        float ex = line.to.x - line.from.x, ey = line.to.y - line.from.y;
        float along = std::sqrt(ex * ex + ey * ey);
        for (float at = 0.0f; at < along; at += 2.0f * kDash) {
            float a = at / along, b = std::min(at + kDash, along) / along;
            draw->AddLine(ImVec2(line.from.x + ex * a, line.from.y + ey * a),
                          ImVec2(line.from.x + ex * b, line.from.y + ey * b), colour, thickness);
        }
    } else {
        draw->AddLine(line.from, line.to, colour, thickness);
    }
    float dx = line.to.x - line.from.x, dy = line.to.y - line.from.y;
    float length = std::max(1.0f, std::sqrt(dx * dx + dy * dy));
    dx /= length;
    dy /= length;
    constexpr float kHead = 8.0f;
    ImVec2 base(line.to.x - dx * kHead, line.to.y - dy * kHead);
    draw->AddTriangleFilled(line.to, ImVec2(base.x - dy * kHead * 0.5f, base.y + dx * kHead * 0.5f),
                            ImVec2(base.x + dy * kHead * 0.5f, base.y - dx * kHead * 0.5f), colour);
}

// Whether the selected mosquito's last state changes went by `row`, and how recently: 1 for the newest
int TracedAt(const MosquitoMachine& selected, MosquitoRowId row) {
    for (int i = 0; i < selected.traced; i++) {
        if (selected.transitions[i].row == row) {
            return i + 1;
        }
    }
    return 0;
}

void Diagram(const MosquitoMachine& selected, const Rules& rules, int64_t nowMs) {
    const MachineView& v = machineView;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 origin = ImGui::GetCursorScreenPos();
    float width = ImGui::GetContentRegionAvail().x;
    draw->AddRectFilled(origin, ImVec2(origin.x + width, origin.y + kDiagramHeight),
                        IM_COL32(20, 20, 24, 255));
    const ImU32 kEdge = IM_COL32(110, 110, 120, 255);
    const ImU32 kWhite = IM_COL32(255, 255, 255, 255);
    const ImU32 kOff = IM_COL32(90, 90, 96, 255);  // A switched-off row, greyed
    for (int r = 0; r < kMosquitoRowCount; r++) {
        MosquitoRowId row = static_cast<MosquitoRowId>(r);
        if (!RowChangesState(row)) {
            continue;
        }
        EdgeLine line = EdgeAt(row, origin, width);
        float glow = Glow(r, nowMs);
        Colour to = StateColour(kMosquitoRows[r].to);
        bool off = RowOff(row, rules);
        Arrow(draw, line, off ? kOff : kEdge, 1.0f, off);
        if (glow > 0.0f) {
            Arrow(draw, line, Shade(to, glow), r == lit.named ? 4.0f : 2.5f);
        }
        int traced = selected.found ? TracedAt(selected, row) : 0;
        if (traced > 0) {
            Arrow(draw, line, IM_COL32(255, 255, 255, 255 - 45 * (traced - 1)), 2.0f);
        }
        char tag[24];
        std::snprintf(tag, sizeof tag, "%d", r + 1);
        draw->AddCircleFilled(line.tag, 8.0f, IM_COL32(20, 20, 24, 255));
        draw->AddCircle(line.tag, 8.0f, r == lit.named ? Shade(to) : off ? kOff : kEdge);
        ImVec2 size = ImGui::CalcTextSize(tag);
        draw->AddText(ImVec2(line.tag.x - size.x / 2, line.tag.y - size.y / 2), kWhite, tag);
        if (off) {
            std::snprintf(tag, sizeof tag, "off");
        } else {
            std::snprintf(tag, sizeof tag, "%" PRId64 "/s", v.edges[r].lastSecond);
        }
        draw->AddText(ImVec2(line.tag.x + 10, line.tag.y - size.y / 2),
                      off ? kOff : IM_COL32(200, 200, 200, 255), tag);
    }
    for (int s = 0; s < kStates; s++) {
        int16_t state = static_cast<int16_t>(s + 1);
        ImVec2 c = At(origin, NodeCentre(state, width));
        ImVec2 a(c.x - kNodeHalfWidth, c.y - kNodeHalfHeight), b(c.x + kNodeHalfWidth, c.y + kNodeHalfHeight);
        bool filled = selected.found && selected.state == state;
        draw->AddRectFilled(a, b, filled ? Shade(kStateColours[s]) : IM_COL32(36, 36, 42, 255), 4.0f);
        draw->AddRect(a, b, Shade(kStateColours[s]), 4.0f, 0, filled ? 1.0f : 2.0f);
        char text[48];
        std::snprintf(text, sizeof text, "%s %d", StateName(state), v.counts[s]);
        ImVec2 size = ImGui::CalcTextSize(text);
        draw->AddText(ImVec2(c.x - size.x / 2, c.y - size.y / 2), filled ? IM_COL32(0, 0, 0, 255) : kWhite,
                      text);
    }
    ImGui::Dummy(ImVec2(width, kDiagramHeight));
}

// Every row: its tag, where it leads and when, its traffic. The rows that keep the state stand under
// their state, untagged, since they draw no arrow.
void RowTable(const MosquitoMachine& selected, const Rules& rules) {
    const MachineView& v = machineView;
    if (!ImGui::BeginTable("rows", 4, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg)) {
        return;
    }
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 18.0f);
    ImGui::TableSetupColumn("row: when", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("last s", ImGuiTableColumnFlags_WidthFixed, 44.0f);
    ImGui::TableSetupColumn("game", ImGuiTableColumnFlags_WidthFixed, 52.0f);
    ImGui::TableHeadersRow();
    for (int r = 0; r < kMosquitoRowCount; r++) {
        MosquitoRowId row = static_cast<MosquitoRowId>(r);
        const MosquitoRow& mr = kMosquitoRows[r];
        ImGui::TableNextRow();
        bool took = selected.found && selected.reported && selected.took == row;
        if (took) {
            ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, IM_COL32(70, 70, 90, 255));
        }
        ImGui::TableNextColumn();
        if (RowChangesState(row)) {
            ImGui::Text("%d", r + 1);
        }
        ImGui::TableNextColumn();
        RowWords words = RowCondition(row, rules);
        Colour to = StateColour(mr.to);
        bool off = RowOff(row, rules);
        ImGui::PushStyleColor(ImGuiCol_Text, off ? ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled)
                                                 : ImVec4(to.r, to.g, to.b, 1.0f));
        if (off) {
            Say("%s -> %s, switched off: %s", StateName(mr.from), StateName(mr.to), words.text);
        } else if (RowChangesState(row)) {
            Say("%s -> %s: %s", StateName(mr.from), StateName(mr.to), words.text);
        } else {
            Say("%s stays: %s", StateName(mr.from), words.text);
        }
        ImGui::PopStyleColor();
        ImGui::TableNextColumn();
        ImGui::Text("%" PRId64, v.edges[r].lastSecond);
        ImGui::TableNextColumn();
        ImGui::Text("%" PRId64, v.edges[r].game);
    }
    ImGui::EndTable();
}

void WhyNot(const MosquitoMachine& selected) {
    if (!selected.found) {
        return;
    }
    ImGui::TextColored(ImVec4(1, 1, 1, 1), "#%d is %s; its last update:", selected.id,
                       StateName(selected.state));
    if (!selected.reported) {
        Note("not updated in the last frame");
        return;
    }
    for (int i = 0; i < selected.lines; i++) {
        const WhyLine& line = selected.why[i];
        ImVec4 colour = !line.tested || line.off ? ImVec4(0.6f, 0.6f, 0.6f, 1.0f)
                        : line.held              ? ImVec4(0.5f, 1.0f, 0.5f, 1.0f)
                                                 : ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
        SayText(line.text);
        ImGui::PopStyleColor();
    }
    Say("%s; %s", selected.agentText, selected.stepText);
    // The row each of its last frames took
    const MachineView& v = machineView;
    int32_t kept = std::min(v.followedCount, kRowsFollowed);
    ImGui::TextDisabled("rows taken, latest first:");
    for (int32_t i = 0; i < kept && i < 4; i++) {
        const FrameRow& taken = v.followedRows[(v.followedCount - 1 - i) % kRowsFollowed];
        ImGui::TextDisabled("  %" PRId64 ": %s", taken.frame,
                            taken.row < kMosquitoRowCount ? kMosquitoRows[taken.row].name : "no row held");
    }
}

// The diagram with the last edge named under it
void DiagramNamed(const MosquitoMachine& selected, const Rules& rules, int64_t nowMs) {
    Diagram(selected, rules, nowMs);
    if (lit.named != ROW_NONE) {
        const MosquitoRow& r = kMosquitoRows[lit.named];
        Say("last: #%d %s -> %s (%d) at frame %" PRId64 ", %.2f s", lit.namedBy, StateName(r.from),
            StateName(r.to), lit.named + 1, lit.namedFrame, lit.namedSeconds);
    } else {
        Note("no state has changed yet in this game");
    }
    char lit[96];
    std::snprintf(lit, sizeof lit,
                  "n/s: updates in the last second of game time; an edge stays lit %.1f s of real time",
                  static_cast<double>(kLitMs) / 1000.0);
    Note(lit);
}

}  // namespace

void MachineSection(int32_t inspected, const Rules& rules, int64_t nowMs) {
    if (!Section("Machine", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    FollowLight(nowMs);
    MosquitoMachine selected = ExplainMosquito(inspected, rules);
    DiagramNamed(selected, rules, nowMs);
    WhyNot(selected);
    RowTable(selected, rules);
}

void MachineDiagram(int32_t inspected, const Rules& rules, int64_t nowMs) {
    FollowLight(nowMs);
    DiagramNamed(ExplainMosquito(inspected, rules), rules, nowMs);
}

void MachineRowsSection(int32_t inspected, const Rules& rules) {
    if (!Section("Machine's rows", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    MosquitoMachine selected = ExplainMosquito(inspected, rules);
    WhyNot(selected);
    RowTable(selected, rules);
}
