// panel.cpp -- the pieces of text and colour every section of the lab's panel uses.
#include "lab/panel.h"

#include <cstdarg>
#include <cstdio>

ImVec4 Rgba(Colour c, float alpha) {
    return ImVec4(c.r, c.g, c.b, alpha);
}

ImU32 Packed(Colour c) {
    return ImGui::ColorConvertFloat4ToU32(Rgba(c));
}

void Say(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ImGui::TextWrapped("%s", text);
}

void Note(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

void Flow(bool first, ImVec4 colour, const char* text) {
    float width = ImGui::CalcTextSize(text).x;
    if (!first) {
        ImGui::SameLine();
        if (ImGui::GetCursorPosX() + width > ImGui::GetWindowContentRegionMax().x) {
            ImGui::NewLine();
        }
    }
    ImGui::TextColored(colour, "%s", text);
}
