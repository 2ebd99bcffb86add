// panel.h -- the lab panel's sections below the fixed time controls, each a collapsing header built into
// the panel being drawn, and the few pieces of text and colour they share.
#pragma once

#include <imgui.h>

#include <cstddef>

#include "lab/annotations.h"

ImVec4 Rgba(Colour c, float alpha = 1.0f);
ImU32 Packed(Colour c);

// Text that wraps at the panel's edge rather than running past it, only at spaces, so never inside a number
void Say(const char* format, ...) IM_FMTARGS(1);
void SayText(const char* text);
// The same, dimmed: what a control means
void Note(const char* text);
// The next item, `width` wide, beside the last when it fits there, else on the next line
void Beside(float width);
// One short piece of a flowing line: beside the last piece when it fits, else on the next line
void Flow(bool first, ImVec4 colour, const char* text);
// `text` into `out` with a line break in place of the spaces before each word that would pass `width`; a
// word wider than the whole width (a path) is broken after a '/' that fits, else where it must
void BreakAtSpaces(const char* text, float width, char* out, size_t size);
// A tooltip that wraps, so that it stays inside the window
void Tip(const char* text);
// The width of a combo box that shows the longest of its `items` whole
float ComboWidth(const char* const items[], int count);

// A section's collapsing header; all open under the fit check
bool Section(const char* title, ImGuiTreeNodeFlags flags = 0);
// The fit check the window test asks for (TAVREL_LAB_CHECK_FIT): the last item, and every item of the
// window being built (called before its End), against the space they have; each one wider is told on
// standard error and counted
void StartFitCheck();
void CheckFits(const char* what);
void CheckWindowFits(const char* name);
int FitFailures();

// Time and breakpoints (time_panel.cpp); `recordPath` is the recording being written, or null.
void TimeSection(const char* recordPath);
void BreakpointSection();
// What the field and the game's figures show (game_panel.cpp)
void AnnotationSection();
void CountSection();
void FiguresSection();
// The selected mosquito and the event log (mosquito_panel.cpp), each also without its header for a box of
// its own; the log `height` pixels high, or to the box's foot at 0
void InspectorSection();
void SelectedMosquito();
void EventSection();
void EventLog(float height);
// The interventions at the head of the selected mosquito's read-out (hand_panel.cpp)
void HandControls();
// Under the read-out (history_panel.cpp): back to when its state began, or to where a row held or a count
// or margin crossed a value; and each way out of its state over its whole life, as small plots
struct TrackedMosquito;
void BackSinceControls(const TrackedMosquito& t);
void DecisionPlots(const TrackedMosquito& t);
// The first tour's card for the step view.tourStep, and its part of the window framed (tour_panel.cpp)
struct LabLayout;
void ShowTour(const LabLayout& layout);
// That part framed in GL, over the field and the panel, after both are drawn
void DrawTourFrame(const LabLayout& layout);
// Every rule, changed while the game runs (rules_panel.cpp)
void RulesSection();
// A twin run: the change a fork makes, both futures' counts side by side, where they part (twin_panel.cpp)
void TwinSection();
