// agent.h -- what the player's agent does by itself in a frame of play: its walk animation and the goal
// marker's spin, one steering step toward its target, and the refills in the hospital and ammunition areas.
#pragma once

#include "behaviour/frame_watch.h"
#include "world/agente.h"
#include "world/rules.h"

// Every agent's walk frame advances at the walk rate within [1, 11); the goal marker turns at its spin
// rate, wrapping by goalSpinWrap.
void AnimateAgentes(const Rules& rules);

// Every agent takes one step toward its target, pushed by the other agents and by every puddle, and counts
// as moving when that step was long enough. A `watcher` is told each step.
void MoveAgentes(const Rules& rules, const FrameWatcher* watcher = nullptr);

// Raises the life of an agent standing in the hospital area and the spray of one in the ammunition area,
// each at its refill rate, never above the full gauge. A `watcher` is told each gauge an area raised.
void RefillAgente(Agente* agente, const Rules& rules, const FrameWatcher* watcher = nullptr);
