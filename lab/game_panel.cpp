// game_panel.cpp -- the panel's sections on what the field and the game show: "Annotations" (the switches
// and their legend), "Counts" (each state's count, with the plot of the last frames) and "Figures of this
// game" (transitions from state to state, and how long the stays lasted).
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cstdio>

#include "behaviour/gauges.h"
#include "inspect/game_figures.h"
#include "inspect/observer.h"
#include "inspect/session.h"
#include "lab/lab_window.h"
#include "lab/layout.h"
#include "lab/panel.h"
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
    if (!ImGui::CollapsingHeader("Annotations", ImGuiTreeNodeFlags_DefaultOpen)) {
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
    for (int s = 0; s < kStates; s++) {
        if (s > 0) {
            ImGui::SameLine();
        }
        int16_t state = static_cast<int16_t>(s + 1);
        ImGui::ColorButton(StateName(state), Rgba(kStateColours[s]), ImGuiColorEditFlags_NoTooltip,
                           ImVec2(12, 12));
        ImGui::SameLine();
        ImGui::Text("%c %s", StateLetter(state), StateName(state));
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
    ImGui::TextColored(Rgba(kPullColour), "pull after the cap");
    ImGui::SameLine();
    ImGui::TextColored(Rgba(kPushColour), "push after it x%.0f", static_cast<double>(kPushGain));
    ImGui::SameLine();
    ImGui::TextDisabled("(%.2f s ahead)", static_cast<double>(kStepSeconds));
    ImGui::SameLine();
    ImGui::TextColored(Rgba(kGoalColour), "goal");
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
    if (!ImGui::CollapsingHeader("Counts", ImGuiTreeNodeFlags_DefaultOpen)) {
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
    if (!ImGui::CollapsingHeader("Figures of this game")) {
        return;
    }
    if (observer.figures.empty()) {
        return;
    }
    const GameFigures& figures = observer.figures.back();
    ImGui::TextWrapped("Transitions from the row's state to the column's, in game %zu of this run:",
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
    ImGui::TextWrapped("Time in each state before leaving it, in seconds of game; bins 0, %g, %g, ... "
                       "doubling, %g and more:",
                       StayBinEdge(1), StayBinEdge(2), StayBinEdge(kStayBins - 1));
    for (int s = 0; s < kStates; s++) {
        float bins[kStayBins];
        for (int bin = 0; bin < kStayBins; bin++) {
            bins[bin] = static_cast<float>(figures.stayBins[s][bin]);
        }
        double mean = 0.0;
        char overlay[64];
        if (MeanStay(figures, s + 1, &mean)) {
            std::snprintf(overlay, sizeof overlay, "%" PRId64 " stays, mean %.2f s", figures.stays[s], mean);
        } else {
            std::snprintf(overlay, sizeof overlay, "no stay ended yet");
        }
        ImGui::PushStyleColor(ImGuiCol_PlotHistogram, Rgba(kStateColours[s]));
        ImGui::PlotHistogram(StateName(static_cast<int16_t>(s + 1)), bins, kStayBins, 0, overlay, 0.0f,
                             FLT_MAX, ImVec2(kPanelWidth - 90.0f, 34.0f));
        ImGui::PopStyleColor();
    }
}
