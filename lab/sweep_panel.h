// sweep_panel.h -- the panel's "Sweep": a finished sweep's heat map, a panel per player, where a click on a
// cell lists its runs and a run is reopened in the window as --sweep-run reopens it.
#pragma once

#include <cstdint>
#include <string>

#include "sweeps/sweep_heat.h"

// The sweep the window shows, and the run it plays (0: none of it); or, in `refused`, why its heat map
// could not be read (the run still plays). Before the window opens.
void ShowSweepHeat(SweepHeat heat, int64_t playing);
void ShowSweepHeatRefused(const char* dir, int64_t playing, const std::string& refused);

// The section; nothing when the window shows no sweep.
void SweepSection();

// Once the replay of the run reopened from the sweep has played its last frame: that it reached the
// world of its row, on standard output
void SweepReplayEnded();
