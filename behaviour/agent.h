// agent.h -- what the player's agent does by itself in a frame of play: its walk animation and the goal
// marker's spin, one steering step toward its target, and the refills in the hospital and ammunition areas.
#pragma once

#include "world/agente.h"

// Every agent's walk frame advances 12 pictures per second within [1, 11); the goal marker turns 230
// degrees per second, wrapping by 359.
void AnimateAgentes();

// The pushes on a walking agent; named here so that anything rebuilding its step (the lab) uses the very
// same values.
constexpr double kAgentePush = 4e-7;  // the other agents, per frame at distance 1
constexpr double kPocaPush = 4e-7;    // every puddle, per frame at distance 1

// Every agent takes one step toward its target, pushed by the other agents and by every puddle, and counts
// as moving when that step was long enough.
void MoveAgentes();

// Raises the life of an agent standing in the hospital area and the spray of one in the ammunition area,
// 20 per second each, never above 100.
void RefillAgente(Agente* agente);
