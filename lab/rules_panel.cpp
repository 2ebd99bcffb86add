// rules_panel.cpp -- the panel's "Rules": every rule of the record beside the game's value, each changed
// while the game runs, and the switches of the machine's rows, each turned off and on again by a click.
#include <imgui.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "lab/lab_window.h"
#include "lab/panel.h"
#include "study/observer.h"
#include "study/rule_text.h"
#include "study/session.h"
#include "study/timeline.h"

namespace {

// Each row of the machine that has a switch, on as the game has it or off, with its condition in the rules in
// use and, when off, what the machine then does; the last items of the section, so that its foot is theirs
void RowSwitches() {
    ImGui::Separator();
    ImGui::TextUnformatted("The machine's rows");
    SayText("A row switched off never fires: the update goes on as if its condition did not hold. "
            "Hover a row for what it does.");
    for (const RuleField& field : kRowSwitches.field) {
        MosquitoRowId row = static_cast<MosquitoRowId>(field.bit);
        const MosquitoRow& r = kMosquitoRows[row];
        ImGui::PushID(field.name);
        bool on = !RowOff(row, *lab.rules);
        if (ImGui::Checkbox("##on", &on)) {
            bool taken = TimelineRuleChange(field, on ? 1.0 : 0.0);
            view.turnedAway = InputsWaitForTheNewest();
            view.ruleRefused =
                taken || view.turnedAway
                    ? ""
                    : std::string(field.name) + " is unchanged: the recording holds no more changes";
            // As the rules now stand, the click taken or not
            on = !RowOff(row, *lab.rules);
        }
        ImGui::SameLine();
        if (!on) {
            ImGui::TextColored(Rgba(kStateColours[MOSQUITO_FLEE - 1]), "%s off *", r.name);
        } else {
            ImGui::TextUnformatted(r.name);
        }
        if (ImGui::IsItemHovered()) {
            char tip[600];
            std::snprintf(tip, sizeof tip, "%s -> %s if %s\noff: %s\nthe game's is on", StateName(r.from),
                          StateName(r.to), RowCondition(row, *lab.rules).text, field.meaning);
            Tip(tip);
        }
        if (!on) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            SayText(field.meaning);
            ImGui::PopStyleColor();
        }
        ImGui::PopID();
    }
}

}  // namespace

// Every rule of the record with the game's value beside it; a change applies from the next frame (and to
// every new game), is recorded, and is marked until the game's value comes back
void RulesSection() {
    if (!Section("Rules")) {
        return;
    }
    bool fixed = lab.replay != nullptr;
    SayText(fixed ? "A replay plays by the rules its recording holds; they cannot be changed."
                  : "A changed rule applies from the next frame on, and to every new game; "
                    "changed rules are marked *. Hover a name for its meaning. In the past, a "
                    "change starts a new future from there, as an input does.");
    ImGui::BeginDisabled(fixed);
    if (ImGui::Button("Restore the game's rules")) {
        TimelineRestoreGameRules();
        view.turnedAway = InputsWaitForTheNewest();
    }
    char changes[48];
    std::snprintf(changes, sizeof changes, "changes while running: %" PRId64, lab.ruleChanges);
    Flow(false, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), changes);
    for (const RuleField& field : kRuleFields) {
        ImGui::PushID(field.name);
        double value = RuleValue(*lab.rules, field);
        ImGui::SetNextItemWidth(96);
        // ImGui keeps the text typed while the box is active; the rule changes once, when it is left
        if (field.type == RULE_INT) {
            int count = static_cast<int>(value);
            ImGui::InputInt("##value", &count, 0, 0);
            value = count;
        } else {
            ImGui::InputDouble("##value", &value, 0.0, 0.0, field.type == RULE_FLOAT ? "%.7g" : "%.10g");
        }
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            double wanted = std::clamp(value, field.lowest, field.highest);
            bool taken = TimelineRuleChange(field, wanted);
            view.turnedAway = InputsWaitForTheNewest();
            // A change turned away for another reason than the past is said under the rules until the next
            view.ruleRefused =
                taken || view.turnedAway ? ""
                : RuleAccepts(field, wanted)
                    ? std::string(field.name) + " is unchanged: the recording holds no more rule changes"
                    : std::string(field.name) + " is unchanged: it takes " + RuleRangeText(field);
        }
        bool changed = RuleDiffers(*lab.rules, kGameRules, field);
        ImGui::SameLine();
        if (changed) {
            ImGui::TextColored(Rgba(kStateColours[MOSQUITO_FLEE - 1]), "%s *", field.name);
        } else {
            ImGui::TextUnformatted(field.name);
        }
        if (ImGui::IsItemHovered()) {
            char tip[512];
            std::snprintf(tip, sizeof tip, "%s\n%s; the game's is %s", field.meaning,
                          RuleRangeText(field).c_str(), RuleValueText(kGameRules, field).c_str());
            Tip(tip);
        }
        // The unit, or the game's value, beside the name when it fits there, else under it
        char after[96];
        if (changed) {
            std::snprintf(after, sizeof after, "game %s", RuleValueText(kGameRules, field).c_str());
        } else {
            std::snprintf(after, sizeof after, "%s", field.unit);
        }
        Flow(false, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), after);
        ImGui::PopID();
    }
    RowSwitches();
    ImGui::EndDisabled();
    if (!view.ruleRefused.empty()) {
        ImGui::TextColored(Rgba(kStateColours[MOSQUITO_ATTACK - 1]), "%s", view.ruleRefused.c_str());
    }
}
