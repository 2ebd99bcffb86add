// machine_panel.h -- the lab panel's Machine section: the diagram of the four states and the machine's rows,
// drawn with Dear ImGui from the machine view, and the selected mosquito's why and why-not.
#pragma once

#include <cstdint>

#include "world/rules.h"

// The section, in the panel being built. `inspected` is the selected mosquito's id or -1; `nowMs` the real
// clock, by which a taken edge stays lit (kLitMs) and the last edge named stays named at least as long.
void MachineSection(int32_t inspected, const Rules& rules, int64_t nowMs);

// The same in two parts, for a panel with room to keep the diagram in view: the diagram with the last edge
// named (no header), and a section of the selected mosquito's why-not and the table of rows.
void MachineDiagram(int32_t inspected, const Rules& rules, int64_t nowMs);
void MachineRowsSection(int32_t inspected, const Rules& rules);

constexpr int64_t kLitMs = 1000;
