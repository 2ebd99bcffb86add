// game_panel.cpp -- the panel's sections on what the field and the game show: "Annotations" (the switches
// and their legend), "Counts" (each state's count, with the plot of the last frames) and "Figures of this
// game" (transitions from state to state, and how long the stays lasted).
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cstdio>

#include "behaviour/gauges.h"
#include "lab/lab_window.h"
#include "lab/layout.h"
#include "lab/panel.h"
#include "study/game_figures.h"
#include "study/observer.h"
#include "study/session.h"
#include "world/game_state.h"

namespace {

// The circles' switch says the radii of the rules in use.
struct RadiiText {
    char text[80];
};
RadiiText RadiiLabel(const Rules& rules) {
    RadiiText label = {};
    if (rules.biteRange == rules.sprayReach) {
        std::snprintf(label.text, sizeof label.text, "radii %g and %g", static_cast<double>(rules.detection),
                      static_cast<double>(rules.biteRange));
    } else {
        std::snprintf(label.text, sizeof label.text, "radii %g, %g and %g",
                      static_cast<double>(rules.detection), static_cast<double>(rules.biteRange),
                      static_cast<double>(rules.sprayReach));
    }
    return label;
}

}  // namespace

void AnnotationSection() {
    if (!Section("Annotations", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    AnnotationSwitches& on = view.show;
    ImGui::Checkbox("state rings", &on.rings);
    ImGui::SameLine(125);
    ImGui::Checkbox("state letters", &on.letters);
    ImGui::SameLine(250);
    ImGui::Checkbox("ids", &on.ids);
    ImGui::Checkbox("target lines", &on.targets);
    ImGui::SameLine(125);
    ImGui::Checkbox("trails", &on.trails);
    ImGui::SameLine(250);
    ImGui::Checkbox("lay links", &on.layLinks);
    ImGui::Checkbox(RadiiLabel(*lab.rules).text, &on.radii);
    ImGui::SameLine(165);
    ImGui::Checkbox("last steps", &on.steps);
    ImGui::SameLine(265);
    ImGui::Checkbox("goal", &on.goal);
    // Each state's swatch and name together, on the next line when they do not fit beside the last
    float gap = ImGui::GetStyle().ItemInnerSpacing.x;
    for (int s = 0; s < kStates; s++) {
        int16_t state = static_cast<int16_t>(s + 1);
        char name[40];
        std::snprintf(name, sizeof name, "%c %s", StateLetter(state), StateName(state));
        if (s > 0) {
            Beside(12.0f + gap + ImGui::CalcTextSize(name).x);
        }
        ImGui::ColorButton(StateName(state), Rgba(kStateColours[s]), ImGuiColorEditFlags_NoTooltip,
                           ImVec2(12, 12));
        ImGui::SameLine(0.0f, gap);
        ImGui::TextUnformatted(name);
        CheckFits(name);
    }
    // The target line and the trail as the field draws them
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 at = ImGui::GetCursorScreenPos();
    float middle = at.y + ImGui::GetTextLineHeight() / 2;
    for (int s = 0; s < kStates; s++) {
        draw->AddLine(ImVec2(at.x + 4 * s, middle - 4 + 3 * s), ImVec2(at.x + 26 + 4 * s, middle - 4 + 3 * s),
                      ImGui::ColorConvertFloat4ToU32(Rgba(kStateColours[s], kTargetAlpha)));
    }
    ImGui::Dummy(ImVec2(40, ImGui::GetTextLineHeight()));
    ImGui::SameLine();
    ImGui::Text("target lines");
    ImGui::SameLine();
    at = ImGui::GetCursorScreenPos();
    for (int i = 0; i < 6; i++) {
        draw->AddLine(ImVec2(at.x + 5 * i, middle), ImVec2(at.x + 5 * i + 5, middle),
                      ImGui::ColorConvertFloat4ToU32(Rgba(kTrailColour, 0.8f * (i + 1) / 7)));
    }
    ImGui::Dummy(ImVec2(32, ImGui::GetTextLineHeight()));
    ImGui::SameLine();
    ImGui::Text("trail, %.1f s", static_cast<double>(kTrailPoints * kTrailSeconds));
    char push[40];
    std::snprintf(push, sizeof push, "push after it x%.0f", static_cast<double>(kPushGain));
    char ahead[40];
    std::snprintf(ahead, sizeof ahead, "(%.2f s ahead)", static_cast<double>(kStepSeconds));
    Flow(true, Rgba(kPullColour), "pull after the cap");
    Flow(false, Rgba(kPushColour), push);
    Flow(false, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), ahead);
    Flow(false, Rgba(kGoalColour), "goal");
    if (game.mosquitos->count > kCrowdForLabels) {
        Say("over %d mosquitoes: the letter and id of the selected one only", kCrowdForLabels);
    }
}

namespace {

// The counts of the last frames: one line per state and one for the total, newest at the right. One
// point per two pixels of width (the largest count of the frames it stands for), drawn as a polyline.
void HistoryPlot() {
    constexpr int kPoints = (kPanelWidth - 40) / 2;
    ImVec2 size(kPanelWidth - 40.0f, 90.0f);
    ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), IM_COL32(20, 20, 24, 255));
    int64_t shown = std::min<int64_t>(observer.plotted, kPlotFrames);
    float top = 1.0f;
    for (int64_t i = 0; i < shown; i++) {
        top = std::max(top, observer.plot[kStates][(observer.plotted - 1 - i) % kPlotFrames]);
    }
    const Colour kTotal = {0.9f, 0.9f, 0.9f};
    int points = static_cast<int>(std::min<int64_t>(shown, kPoints));
    for (int series = 0; series <= kStates && points > 1; series++) {
        ImVec2 line[kPoints];
        for (int p = 0; p < points; p++) {
            // Point p stands for frames [from, to) of the kPlotFrames shown
            int64_t from = shown * p / points;
            int64_t to = std::max(from + 1, shown * (p + 1) / points);
            float value = 0.0f;
            for (int64_t i = from; i < to; i++) {
                value = std::max(value, observer.plot[series][(observer.plotted - shown + i) % kPlotFrames]);
            }
            float x = static_cast<float>(to) / kPlotFrames;
            line[p] = ImVec2(origin.x + size.x * x, origin.y + size.y - 2.0f - (size.y - 4.0f) * value / top);
        }
        draw->AddPolyline(line, points, Packed(series < kStates ? kStateColours[series] : kTotal), 0, 1.0f);
    }
    ImGui::Dummy(size);
    ImGui::TextDisabled("last %d frames; top %.0f mosquitoes", kPlotFrames, static_cast<double>(top));
}

}  // namespace

void CountSection() {
    if (!Section("Counts", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    for (int s = 0; s < kStates; s++) {
        char text[40];
        std::snprintf(text, sizeof text, "%s %d", StateName(static_cast<int16_t>(s + 1)), observer.counts[s]);
        Flow(s == 0, Rgba(kStateColours[s]), text);
    }
    char total[40];
    std::snprintf(total, sizeof total, "total %d", observer.total);
    Flow(false, ImGui::GetStyleColorVec4(ImGuiCol_Text), total);
    Say("births %" PRId64 "  bites %" PRId64 "  kills %" PRId64, observer.births, observer.bites,
        observer.kills);
    // A charge spent below empty reads empty, as on the gauge; the trace has the raw value
    ImGui::TextDisabled("life %.1f  spray %.1f, as the gauges show them",
                        static_cast<double>(GaugeShown(game.agentes->first->life)),
                        static_cast<double>(GaugeShown(game.agentes->first->spray)));
    HistoryPlot();
}

// The game's transitions from each state to each, and how long the mosquitoes stayed in each state
void FiguresSection() {
    if (!Section("Figures of this game")) {
        return;
    }
    if (observer.figures.empty()) {
        return;
    }
    const GameFigures& figures = observer.figures.back();
    Say("Transitions from the row's state to the column's, in game %zu of this run:",
        observer.figures.size());
    if (ImGui::BeginTable("transitions", kStates + 1,
                          ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextDisabled("from \\ to");
        for (int to = 0; to < kStates; to++) {
            ImGui::TableNextColumn();
            ImGui::TextColored(Rgba(kStateColours[to]), "%s", StateName(static_cast<int16_t>(to + 1)));
        }
        for (int from = 0; from < kStates; from++) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextColored(Rgba(kStateColours[from]), "%s", StateName(static_cast<int16_t>(from + 1)));
            for (int to = 0; to < kStates; to++) {
                ImGui::TableNextColumn();
                if (to == from) {
                    ImGui::TextDisabled("-");
                } else {
                    ImGui::Text("%" PRId64, figures.transitions[from][to]);
                }
            }
        }
        ImGui::EndTable();
    }
    char bins[160];
    StayBinsWords(bins, sizeof bins);
    SayText(bins);
    for (int s = 0; s < kStates; s++) {
        float bins[kStayBins];
        for (int bin = 0; bin < kStayBins; bin++) {
            bins[bin] = static_cast<float>(figures.stayBins[s][bin]);
        }
        // The histogram's words on a line of their own above its bars, never over them
        char words[80];
        StayWords(figures, s + 1, words, sizeof words);
        ImGui::PushStyleColor(ImGuiCol_Text, Rgba(kStateColours[s]));
        SayText(words);
        ImGui::PopStyleColor();
        ImGui::PushID(s);
        ImGui::PushStyleColor(ImGuiCol_PlotHistogram, Rgba(kStateColours[s]));
        ImGui::PlotHistogram("##stays", bins, kStayBins, 0, nullptr, 0.0f, FLT_MAX,
                             ImVec2(ImGui::GetContentRegionAvail().x, 34.0f));
        ImGui::PopStyleColor();
        ImGui::PopID();
    }
}
