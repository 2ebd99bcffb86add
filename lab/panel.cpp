// panel.cpp -- the pieces of text and colour every section of the lab's panel uses, and the check, asked
// for by the window test, that every text fits the space the panel gives it.
#include "lab/panel.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// With TAVREL_LAB_CHECK_FIT set, every section opens and each item wider than its space is told once on
// standard error; the lab then ends with status 1
struct FitCheck {
    bool on = false;
    int failures = 0;
    static constexpr int kTold = 32;
    char told[kTold][96] = {};
};
FitCheck fit;

void Overflow(const char* what, float right, float limit) {
    fit.failures++;
    char key[96];
    std::snprintf(key, sizeof key, "%s", what);
    for (int i = 0; i < FitCheck::kTold && i < fit.failures - 1; i++) {
        if (std::strcmp(fit.told[i], key) == 0) {
            fit.failures--;
            return;
        }
    }
    if (fit.failures <= FitCheck::kTold) {
        std::snprintf(fit.told[fit.failures - 1], sizeof fit.told[0], "%s", key);
    }
    std::fprintf(stderr, "tavrel-lab: wider than its space by %.0f px: \"%s\"\n",
                 static_cast<double>(right - limit), what);
}

// The right edge of the space items have where the cursor stands: the window's, or the table column's
float SpaceRight() {
    return ImGui::GetWindowPos().x + ImGui::GetContentRegionMax().x;
}

}  // namespace

// ImGui's own wrapping also breaks after a '.' or ',', which cuts a number in two
void BreakAtSpaces(const char* text, float width, char* out, size_t size) {
    size_t n = 0;
    const char* line = text;
    while (*line != '\0' && n + 1 < size) {
        const char* fits = nullptr;
        const char* end = line;
        while (true) {
            const char* next = end;
            while (*next == ' ') {
                next++;
            }
            while (*next != '\0' && *next != ' ' && *next != '\n') {
                next++;
            }
            if (fits != nullptr && ImGui::CalcTextSize(line, next).x > width) {
                break;
            }
            fits = next;
            end = next;
            if (*next == '\0' || *next == '\n') {
                break;
            }
        }
        // A word wider than the whole line, as a path may be: broken after its last '/' that fits, else
        // after the last character that does
        if (ImGui::CalcTextSize(line, fits).x > width) {
            const char* must = line + 1;
            const char* slash = nullptr;
            for (const char* c = line + 1; c < fits && ImGui::CalcTextSize(line, c + 1).x <= width; c++) {
                must = c + 1;
                if (*c == '/') {
                    slash = c + 1;
                }
            }
            fits = slash != nullptr ? slash : must;
        }
        for (const char* c = line; c < fits && n + 1 < size; c++) {
            out[n++] = *c;
        }
        line = fits;
        if (*line == '\0') {
            break;
        }
        while (*line == ' ') {
            line++;
        }
        if (*line == '\n') {
            line++;
        }
        if (n + 1 < size) {
            out[n++] = '\n';
        }
    }
    out[n] = '\0';
}

ImVec4 Rgba(Colour c, float alpha) {
    return ImVec4(c.r, c.g, c.b, alpha);
}

ImU32 Packed(Colour c) {
    return ImGui::ColorConvertFloat4ToU32(Rgba(c));
}

void StartFitCheck() {
    const char* asked = std::getenv("TAVREL_LAB_CHECK_FIT");
    fit.on = asked != nullptr && asked[0] != '\0';
}

int FitFailures() {
    return fit.failures;
}

void CheckFits(const char* what) {
    if (fit.on && ImGui::GetItemRectMax().x > SpaceRight() + 0.5f) {
        Overflow(what, ImGui::GetItemRectMax().x, SpaceRight());
    }
}

void CheckWindowFits(const char* name) {
    if (!fit.on) {
        return;
    }
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    float limit = window->Pos.x + ImGui::GetWindowContentRegionMax().x;
    if (window->DC.CursorMaxPos.x > limit + 0.5f) {
        char what[96];
        std::snprintf(what, sizeof what, "an item of %s", name);
        Overflow(what, window->DC.CursorMaxPos.x, limit);
    }
}

bool Section(const char* title, ImGuiTreeNodeFlags flags) {
    if (fit.on) {
        ImGui::SetNextItemOpen(true);
    }
    return ImGui::CollapsingHeader(title, flags);
}

void SayText(const char* text) {
    char lines[1024];
    BreakAtSpaces(text, ImGui::GetContentRegionAvail().x, lines, sizeof lines);
    ImGui::TextUnformatted(lines);
    CheckFits(text);
}

void Say(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SayText(text);
}

void Note(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    SayText(text);
    ImGui::PopStyleColor();
}

void Beside(float width) {
    ImGui::SameLine();
    if (ImGui::GetCursorPosX() + width > ImGui::GetWindowContentRegionMax().x) {
        ImGui::NewLine();
    }
}

void Flow(bool first, ImVec4 colour, const char* text) {
    if (!first) {
        Beside(ImGui::CalcTextSize(text).x);
    }
    ImGui::TextColored(colour, "%s", text);
    CheckFits(text);
}

void Tip(const char* text) {
    ImGui::BeginTooltip();
    // No wider than the window holds, so that ImGui can keep the whole of it inside
    float widest = std::min(ImGui::GetFontSize() * 28.0f,
                            ImGui::GetIO().DisplaySize.x - 2.0f * ImGui::GetStyle().WindowPadding.x - 8.0f);
    char lines[1024];
    BreakAtSpaces(text, widest, lines, sizeof lines);
    ImGui::TextUnformatted(lines);
    ImGui::EndTooltip();
    // A tooltip sizes itself to its text a pass later, so its text is measured against the window
    float needed = ImGui::CalcTextSize(lines).x + 2.0f * ImGui::GetStyle().WindowPadding.x;
    if (fit.on && needed > ImGui::GetIO().DisplaySize.x) {
        Overflow(text, needed, ImGui::GetIO().DisplaySize.x);
    }
}

float ComboWidth(const char* const items[], int count) {
    float widest = 0.0f;
    for (int i = 0; i < count; i++) {
        widest = std::max(widest, ImGui::CalcTextSize(items[i]).x);
    }
    return widest + ImGui::GetFrameHeight() + 2.0f * ImGui::GetStyle().FramePadding.x;
}
