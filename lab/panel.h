// panel.h -- the lab panel's sections below the fixed time controls, each a collapsing header built into
// the panel being drawn, and the few pieces of text and colour they share.
#pragma once

#include <imgui.h>

#include "lab/annotations.h"

ImVec4 Rgba(Colour c, float alpha = 1.0f);
ImU32 Packed(Colour c);

// Text that wraps at the panel's edge rather than running past it
void Say(const char* format, ...) IM_FMTARGS(1);
// The same, dimmed: what a control means
void Note(const char* text);
// One short piece of a flowing line: beside the last piece when it fits, else on the next line
void Flow(bool first, ImVec4 colour, const char* text);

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
// Every rule, changed while the game runs (rules_panel.cpp)
void RulesSection();
