// time_panel.cpp -- the panel's "Time and rates" (the rule each frame's rate follows, the fixed rate and
// the pace of frames shown) and "Breakpoints" (the events after whose frame time stops).
#include <imgui.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "lab/lab_window.h"
#include "lab/panel.h"
#include "study/limits.h"
#include "study/session.h"
#include "study/timeline.h"
#include "world/game_state.h"

namespace {

// How fast paced frames follow one another in real time: slow motion below 1
void PaceControls() {
    ImGui::SetNextItemWidth(150);
    ImGui::SliderFloat("x real time", &view.speed, 0.05f, 4.0f, "%.2f", ImGuiSliderFlags_Logarithmic);
    // A number typed into the slider (Ctrl+click) can leave its 0.05 to 4 range, so the pace is
    // held here to wider bounds: 10 typed stays 10, 250 becomes 100.
    view.speed = std::clamp(view.speed, 0.01f, 100.0f);
    ImGui::Checkbox("as fast as it goes", &view.asFastAsItGoes);
}

// The rule each frame's rate follows, as the panel states it
void RateRule() {
    // The replay is tested first because its recording's rates win whatever lab.rate holds.
    if (lab.replay != nullptr) {
        Say("Each frame divides by the rate its recording gives; they are shown at that pace, scaled.");
        return;
    }
    if (lab.rate == RATE_FIXED) {
        Say("Each new frame divides by %d fps, shown at that pace, scaled. Frames of the past play again "
            "at the rates they had.",
            lab.fixedFps);
        return;
    }
    Say("While time runs at the newest frame, the rules divide by the game's meter, whose clock stands "
        "still while time is stopped. A stepped frame takes the rate last measured and is not counted, so "
        "Run time goes on from that rate. Frames of the past play again at the rates they had.");
}

// In the past, the inputs the next frame was played with, and a button that skips them: a new future in
// which the old one's inputs, rule changes and interventions are done again, but for those
void SkipControl() {
    char inputs[160];
    if (NextInputs(inputs, sizeof inputs) > 0) {
        Say("frame %" PRId64 " was played with: %s", lab.frame + 1, inputs);
        if (ImGui::Button("skip them")) {
            std::string reason;
            // The "skip: " prefix marks a refusal as this button's, and a skip that succeeds
            // clears the text. Changing the prefix means changing the test below too.
            view.handRefused = TimelineSkipInputs(&reason) ? "" : "skip: " + reason;
            view.turnedAway = InputsWaitForTheNewest();
        }
        if (ImGui::IsItemHovered()) {
            Tip("A new future from this frame: the old one's inputs, rule changes and interventions are done "
                "again at their frames as time runs, but for these");
        }
        // Searching backwards from position 0 can match only at the start, so a handRefused text
        // without this prefix is not shown here.
        if (view.handRefused.rfind("skip: ", 0) == 0) {
            Note(view.handRefused.c_str());
        }
    }
    // The note stays while queued frames lie ahead: with 500 queued it shows up to frame 499 and
    // is gone at 500.
    if (!timeline.queued.frames.empty() && lab.frame < static_cast<int64_t>(timeline.queued.frames.size())) {
        char note[160];
        std::snprintf(note, sizeof note,
                      "a new future from frame %" PRId64
                      ": the old one's inputs are done again, but for frame "
                      "%" PRId64 "'s",
                      timeline.queuedFrom, timeline.skippedFrame);
        Note(note);
    }
}

}  // namespace

// Draws the section and applies its edits in the same pass, so the parts below the rate buttons
// already follow a choice just made. A null recordPath means there is no recording to name.
void TimeSection(const char* recordPath) {
    if (!Section("Time and rates", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    if (lab.replay != nullptr) {
        Say("replaying %s: frame %" PRId64 " of %zu", lab.replayName, lab.frame, lab.replay->frames.size());
        Note("rates and inputs come from the file; yours are not applied");
        if (lab.replay->cutAtLine != 0) {
            char cut[80];
            std::snprintf(cut, sizeof cut, "cut short at line %" PRId64 ": it plays its whole frames",
                          lab.replay->cutAtLine);
            Note(cut);
        }
    } else {
        SkipControl();
        // The radio buttons work on an int, so the rate becomes 0 (measured) or 1 (fixed) for them
        // and is turned back after both are drawn.
        int rate = lab.rate == RATE_FIXED ? 1 : 0;
        ImGui::RadioButton("measured rate", &rate, 0);
        ImGui::SameLine();
        ImGui::RadioButton("fixed rate", &rate, 1);
        lab.rate = rate == 1 ? RATE_FIXED : RATE_MEASURED;
        if (lab.rate == RATE_FIXED) {
            ImGui::SetNextItemWidth(150);
            ImGui::SliderInt("fps the rules use", &lab.fixedFps, 1, 480);
            // A typed rate can pass the slider's 480 and is then held to kMostFps; the lower bound
            // of 1 keeps the rules from dividing by zero.
            lab.fixedFps = std::clamp(lab.fixedFps, 1, kMostFps);
        }
    }
    // The pace shows only for a replay, a fixed rate or the past; at the newest frame with the
    // measured rate it is hidden.
    if (lab.replay != nullptr || lab.rate == RATE_FIXED || InPast()) {
        PaceControls();
    }
    RateRule();
    Say("rules at %d fps; the window plays %" PRId64 " frames per second of real time", game.fps,
        view.playedPerSecond);
    if (recordPath != nullptr) {
        Say("recording to %s", recordPath);
    }
    if (lab.record.full || lab.frame >= kMostFrames) {
        // States count from 1 and the colour table from 0, hence the minus one. The push needs its
        // pop below, or the colour would spill onto later text.
        ImGui::PushStyleColor(ImGuiCol_Text, Rgba(kStateColours[MOSQUITO_ATTACK - 1]));
        Say("the recording is full: no more frames or inputs");
        ImGui::PopStyleColor();
    }
}

void BreakpointSection() {
    if (!Section("Breakpoints", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    // A reference, so the checkboxes write straight into the timeline's breakpoints.
    Breakpoints& on = timeline.breaks;
    // One array serves both lists: slot 0 is the choice for all states together, and slots 1 to
    // kStates hold the state names at their own numbers.
    const char* states[kStates + 1] = {"every mosquito"};
    for (int s = 1; s <= kStates; s++) {
        states[s] = StateName(static_cast<int16_t>(s));
    }
    ImGui::Checkbox("a mosquito enters", &on.entersState);
    ImGui::SameLine();
    // This list starts at states + 1, so its index is one less than the state: state 3 shows as
    // index 2 and is stored as 3 again. A stored 0 would give -1, which the clamp below turns into
    // state 1.
    int state = on.state - 1;
    ImGui::SetNextItemWidth(ComboWidth(states + 1, kStates));
    ImGui::Combo("##enters", &state, states + 1, kStates);
    on.state = static_cast<int16_t>(std::clamp(state, 0, kStates - 1) + 1);
    ImGui::Indent();
    ImGui::Checkbox("only the selected one", &on.selectedOnly);
    ImGui::Unindent();
    ImGui::Checkbox("first birth", &on.birth);
    ImGui::SameLine();
    ImGui::Checkbox("bite", &on.bite);
    ImGui::SameLine();
    ImGui::Checkbox("kill", &on.kill);
    ImGui::SameLine();
    ImGui::Checkbox("every one", &on.everyOne);
    ImGui::Checkbox("the count of", &on.countCrosses);
    ImGui::SameLine();
    // The count's list uses the whole array, so index and state agree without a shift, and 0
    // counts every mosquito. The copy is there because the combo needs an int and the field is
    // narrower.
    int counted = on.countState;
    ImGui::SetNextItemWidth(ComboWidth(states, kStates + 1));
    ImGui::Combo("##count", &counted, states, kStates + 1);
    on.countState = static_cast<int16_t>(std::clamp(counted, 0, kStates));
    ImGui::Indent();
    ImGui::SetNextItemWidth(100);
    ImGui::InputInt("crosses (either way)", &on.threshold);
    ImGui::Unindent();
    // The input box has no limits of its own, so a negative threshold becomes 0 and a huge one
    // 1000000.
    on.threshold = std::clamp(on.threshold, 0, 1000000);
    Note("Time stops after the frame of the event: the game's first birth, bite or kill, or with \"every "
         "one\" each of them.");
}
