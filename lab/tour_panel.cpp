// tour_panel.cpp -- the first tour in the window: the step's card, its part of the window framed, and the
// tour's end remembered.
#include <GL/gl.h>
#include <imgui.h>

#include "lab/lab_window.h"
#include "lab/panel.h"
#include "lab/tour.h"
#include "lab/user_dir.h"

namespace {

const ImU32 kTourColour = IM_COL32(255, 140, 0, 255);

bool CardButton(const char* label, const Box& card, int which) {
    ButtonPlace place = TourCardButton(card, which);
    ImGui::SetCursorScreenPos(ImVec2(static_cast<float>(place.x), static_cast<float>(place.y)));
    return ImGui::Button(label, ImVec2(static_cast<float>(place.width), static_cast<float>(place.height)));
}

void EndTour() {
    view.tourStep = -1;
    // Not remembered, it opens again next time; nothing else hangs on it
    RememberTourSeen();
}

}  // namespace

void ShowTour(const LabLayout& layout) {
    if (view.tourStep < 0 || view.tourStep >= kTourStepCount) {
        view.tourStep = -1;
        return;
    }
    const TourStep& step = kTourSteps[view.tourStep];
    Box card = TourCard(layout);
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(card.x), static_cast<float>(card.y)));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(card.width), static_cast<float>(card.height)));
    // Kept in front of the panel while it is open
    ImGui::SetNextWindowFocus();
    ImGui::SetNextWindowBgAlpha(1.0f);
    ImGui::Begin("tour", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(kTourColour));
    Say("%d of %d: %s", view.tourStep + 1, kTourStepCount, step.title);
    ImGui::PopStyleColor();
    SayText(step.text);
    CheckWindowFits("the tour");
    ImGui::BeginDisabled(view.tourStep == 0);
    if (CardButton("Back", card, 0)) {
        view.tourStep--;
    }
    ImGui::EndDisabled();
    bool last = view.tourStep == kTourStepCount - 1;
    if (CardButton(last ? "Done" : "Next", card, 1)) {
        if (last) {
            EndTour();
        } else {
            view.tourStep++;
        }
    }
    if (CardButton("Skip tour", card, 2)) {
        EndTour();
    }
    ImGui::End();
}

void DrawTourFrame(const LabLayout& layout) {
    if (view.tourStep < 0 || view.tourStep >= kTourStepCount) {
        return;
    }
    // In window pixels, over the field and the panel alike, after both are drawn (the kept panel too)
    Box t = TourTarget(layout, kTourSteps[view.tourStep].part);
    glViewport(0, 0, layout.width, layout.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, layout.width, layout.height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_SCISSOR_TEST);
    ImVec4 c = ImGui::ColorConvertU32ToFloat4(kTourColour);
    glColor4f(c.x, c.y, c.z, 1.0f);
    glRecti(t.x, t.y, t.x + t.width, t.y + kTourBarWidth);
    glRecti(t.x, t.y + t.height - kTourBarWidth, t.x + t.width, t.y + t.height);
    glRecti(t.x, t.y, t.x + kTourBarWidth, t.y + t.height);
    glRecti(t.x + t.width - kTourBarWidth, t.y, t.x + t.width, t.y + t.height);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}
