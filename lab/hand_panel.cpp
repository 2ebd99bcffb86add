// hand_panel.cpp -- the interventions in the window: the selected mosquito forced into a state or removed,
// and the field armed so that its next left click adds a mosquito or puts the agent down there.
#include <imgui.h>

#include <string>

#include "lab/lab_window.h"
#include "lab/layout.h"
#include "lab/panel.h"
#include "study/observer.h"
#include "study/timeline.h"

namespace {

// A button at its fixed place in the pinned box, else beside the one before it; greyed out unless `enabled`
bool HandAt(const char* label, int row, int column, bool enabled) {
    ButtonPlace place = HandButton(view.selectedBox.x, view.selectedBox.y, row, column);
    if (view.selectedBox.width > 0) {
        ImGui::SetCursorScreenPos(ImVec2(static_cast<float>(place.x), static_cast<float>(place.y)));
    } else if (column > 0) {
        Beside(static_cast<float>(place.width));
    }
    ImGui::BeginDisabled(!enabled);
    bool pressed =
        ImGui::Button(label, ImVec2(static_cast<float>(place.width), static_cast<float>(place.height)));
    ImGui::EndDisabled();
    return pressed && enabled;
}

Intervention OnSelected(InterventionKind kind, int16_t state = 0) {
    Intervention intervention;
    intervention.kind = kind;
    intervention.mosquito = view.inspected;
    intervention.state = state;
    return intervention;
}

// A mode's button: pressed, it arms the field's next left click (or disarms it)
void ModeButton(const char* label, const char* armed, int column, LabView::FieldMode mode) {
    bool on = view.fieldMode == mode;
    if (on) {
        ImGui::PushStyleColor(ImGuiCol_Button, Rgba(kStateColours[MOSQUITO_FLEE - 1]));
    }
    char text[48];
    std::snprintf(text, sizeof text, "%s##%s", on ? armed : label, label);
    if (HandAt(text, 1, column, true)) {
        view.fieldMode = on ? LabView::FIELD_GAME : mode;
        view.handRefused.clear();
    }
    if (on) {
        ImGui::PopStyleColor();
    }
}

}  // namespace

void InterveneByHand(const Intervention& intervention) {
    std::string reason;
    if (!TimelineIntervene(intervention, &reason)) {
        view.handRefused = InterventionWords(intervention) + ": " + reason;
    } else {
        view.handRefused.clear();
    }
    view.turnedAway = InputsWaitForTheNewest();
}

void HandControls() {
    const TrackedMosquito* t = view.inspected >= 0 ? FindTracked(view.inspected) : nullptr;
    for (int16_t s = MOSQUITO_WANDER; s <= MOSQUITO_LAY; s++) {
        if (HandAt(StateName(s), 0, s - MOSQUITO_WANDER, t != nullptr && t->who->state != s)) {
            InterveneByHand(OnSelected(INTERVENE_FORCE, s));
        }
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            Tip(t != nullptr ? "Force the selected mosquito into this state before the next frame"
                             : "Select a mosquito (a middle click in the field) to force it into a state");
        }
    }
    if (HandAt("remove", 1, 0, t != nullptr)) {
        InterveneByHand(OnSelected(INTERVENE_REMOVE));
    }
    ModeButton("add one", "click...", 1, LabView::FIELD_ADD);
    if (ImGui::IsItemHovered()) {
        Tip("Then a left click in the field adds a wandering mosquito there");
    }
    ModeButton("move agent", "click...", 2, LabView::FIELD_AGENT);
    if (ImGui::IsItemHovered()) {
        Tip("Then a left click in the field puts the agent down there, its goal with it");
    }
    if (!view.handRefused.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, Rgba(kStateColours[MOSQUITO_ATTACK - 1]));
        SayText(view.handRefused.c_str());
        ImGui::PopStyleColor();
    }
}
