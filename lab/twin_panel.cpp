// twin_panel.cpp -- the panel's "Twin run": the change the Fork control makes, and once the run has two
// futures, both side by side: which is live, their counts, how each game stands, where their worlds first
// differ, and the recordings saved of them.
#include <imgui.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "app/window.h"
#include "behaviour/gauges.h"
#include "lab/lab_window.h"
#include "lab/layout.h"
#include "lab/panel.h"
#include "study/game_figures.h"
#include "study/rule_text.h"
#include "study/twin.h"
#include "world/game_state.h"

namespace {

// The choices before the rules: nothing, then each kind of intervention in InterventionKind's order
constexpr int kFirstRuleChoice = 1 + kInterventionKinds;

// An intervention's own controls under its choice (the choice's line has no room left beside the longest
// rule): the mosquito and a force's state; the pixel of an addition or of the agent's move. A force or a
// removal takes the selected mosquito (a middle click in the field) whenever one is selected, so that the
// fork acts on the mosquito in view.
void InterventionControls(Intervention& made) {
    if (made.kind == INTERVENE_FORCE || made.kind == INTERVENE_REMOVE) {
        if (view.inspected >= 0) {
            made.mosquito = view.inspected;
        }
        if (made.mosquito >= 0) {
            ImGui::Text("#%d", made.mosquito);
        } else {
            ImGui::TextUnformatted("select one");
        }
    }
    if (made.kind == INTERVENE_FORCE) {
        const char* states[kStates];
        for (int s = 0; s < kStates; s++) {
            states[s] = StateName(static_cast<int16_t>(s + 1));
        }
        int state = std::clamp(made.state - MOSQUITO_WANDER, 0, kStates - 1);
        ImGui::SameLine();
        ImGui::TextUnformatted("into");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(ComboWidth(states, kStates));
        if (ImGui::Combo("##forkstate", &state, states, kStates)) {
            made.state = static_cast<int16_t>(state + MOSQUITO_WANDER);
        }
    } else if (made.kind == INTERVENE_ADD || made.kind == INTERVENE_MOVE_AGENT) {
        int pixel[2] = {made.px, made.py};
        ImGui::TextUnformatted("pixel");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(120);
        if (ImGui::InputInt2("##forkpixel", pixel)) {
            made.px = std::clamp(pixel[0], 0, kWindowSide - 1);
            made.py = std::clamp(pixel[1], 0, kWindowSide - 1);
        }
    }
}

// The change the Fork control makes: nothing, an intervention, or one rule at a value the rules accept, or
// a row switched
void ChangeControls() {
    TwinChange& change = view.forkChange;
    constexpr int kChoices = static_cast<int>(kNamedRuleCount) + kFirstRuleChoice;
    const char* names[kChoices] = {"nothing", "selected one forced", "selected one removed",
                                   "a mosquito added at", "the agent moved to"};
    for (size_t r = 0; r < kNamedRuleCount; r++) {
        names[r + kFirstRuleChoice] = NamedRuleAt(r).name;
    }
    int picked = change.kind == TWIN_RULE           ? change.rule + kFirstRuleChoice
                 : change.kind == TWIN_INTERVENTION ? 1 + change.intervention.kind
                                                    : 0;
    // The choice under its words: a row's switch is named longer than any rule, and the value goes beside it
    ImGui::TextUnformatted("Fork changes");
    ImGui::SetNextItemWidth(ComboWidth(names, kChoices));
    if (ImGui::Combo("##forkrule", &picked, names, kChoices)) {
        if (picked < kFirstRuleChoice) {
            change.kind = picked == 0 ? TWIN_SAME : TWIN_INTERVENTION;
            // An intervention picked starts on the selected mosquito, or in the middle of the field
            Intervention made;
            made.kind = static_cast<InterventionKind>(std::max(picked - 1, 0));
            made.mosquito = view.inspected;
            made.state = MOSQUITO_FLEE;
            made.px = made.py = kWindowSide / 2;
            change.intervention = made;
        } else {
            change.kind = TWIN_RULE;
            change.rule = static_cast<uint16_t>(picked - kFirstRuleChoice);
            // A rule picked starts at the value it holds now; a row's switch at the other
            const RuleField& field = NamedRuleAt(change.rule);
            double now = RuleValue(*lab.rules, field);
            change.value = field.type == RULE_SWITCH ? 1.0 - now : now;
        }
    }
    if (change.kind == TWIN_INTERVENTION) {
        InterventionControls(change.intervention);
    } else if (change.kind == TWIN_RULE && NamedRuleAt(change.rule).type == RULE_SWITCH) {
        ImGui::SameLine();
        bool on = change.value != 0.0;
        if (ImGui::Checkbox("on##forkon", &on)) {
            change.value = on ? 1.0 : 0.0;
        }
    } else if (change.kind == TWIN_RULE) {
        const RuleField& field = NamedRuleAt(change.rule);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(96);
        double value = change.value;
        ImGui::InputDouble("##forkvalue", &value, 0.0, 0.0, field.type == RULE_FLOAT ? "%.7g" : "%.10g");
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            change.value = std::clamp(value, field.lowest, field.highest);
            Rules checked = kGameRules;
            // A count takes whole numbers; the rules' own reader says which value it holds
            if (SetRule(checked, field, change.value)) {
                change.value = RuleValue(checked, field);
            }
        }
    }
    char text[160];
    TwinChangeText(change, text, sizeof text);
    Say("Fork: the run goes on as A, and B is the same world with %s from the next frame; what you change "
        "next changes the live one only.",
        text);
}

// The counts of A and B, a row each
void FutureRow(char name, const Observer& seen, const GameState& world, int64_t frame) {
    const char* stands = world.gameOver ? "over" : world.victory ? "victory" : "plays";
    char text[200];
    std::snprintf(text, sizeof text, "%c%s frame %" PRId64 ":", name, name == twin.liveName ? " (live)" : "",
                  frame);
    Flow(true, ImGui::GetStyleColorVec4(ImGuiCol_Text), text);
    for (int s = 0; s < kStates; s++) {
        std::snprintf(text, sizeof text, "%c %d", StateName(static_cast<int16_t>(s + 1))[0], seen.counts[s]);
        Flow(false, Rgba(kStateColours[s]), text);
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    Say("total %d, births %" PRId64 ", bites %" PRId64 ", kills %" PRId64 ", life %.1f, %s", seen.total,
        seen.births, seen.bites, seen.kills, static_cast<double>(GaugeShown(world.agentes->first->life)),
        stands);
    ImGui::PopStyleColor();
}

}  // namespace

void TwinSection() {
    if (!Section("Twin run", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    ChangeControls();
    if (twin.on) {
        char change[160];
        TwinChangeText(twin.change, change, sizeof change);
        bool beside = LayOutLab(static_cast<int>(ImGui::GetIO().DisplaySize.x),
                                static_cast<int>(ImGui::GetIO().DisplaySize.y), true)
                          .twinField;
        Say("Forked at frame %" PRId64 ", B with %s. %c is live; %c is %s.", twin.forkedAt, change,
            twin.liveName, twin.otherName,
            beside ? "the field at the right" : "drawn faintly over the field, ringed in lilac");
        if (!beside) {
            ImGui::Checkbox("draw the twin", &view.showTwin);
        }
        const ParkedRun& other = OtherRun();
        bool liveFirst = twin.liveName == 'A';
        for (int side = 0; side < 2; side++) {
            bool live = (side == 0) == liveFirst;
            FutureRow(static_cast<char>('A' + side), live ? observer : other.observer,
                      live ? game : other.game, live ? lab.frame : other.session.frame);
        }
        // The comparison engine's report, a line at a time: the worlds and the first decision where the
        // futures part. Since an input in the past cut one of them it starts there; the checksums of the
        // whole histories still say where they first parted
        if (twin.decisionsFrom != twin.forkedAt) {
            char parted[200];
            TwinDivergenceText(parted, sizeof parted);
            SayText(parted);
        }
        Say("Compared from frame %" PRId64 ":", twin.decisionsFrom);
        const std::string& report = TwinReport();
        for (size_t at = 0; at < report.size();) {
            size_t end = std::min(report.find('\n', at), report.size());
            SayText(report.substr(at, end - at).c_str());
            at = end + 1;
        }
        if (!twin.saved[0].empty()) {
            Say("saved %s and %s", twin.saved[0].c_str(), twin.saved[1].c_str());
        }
    }
    if (!twin.refused.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, Rgba(kStateColours[MOSQUITO_ATTACK - 1]));
        SayText(twin.refused.c_str());
        ImGui::PopStyleColor();
    }
}
