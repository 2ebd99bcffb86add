// spray.h -- the spray phase of a frame: the agent's charge drains, every mosquito in reach loses life,
// the dead are removed, and removing the last one wins the game.
#pragma once

#include "behaviour/frame_watch.h"
#include "world/agente.h"
#include "world/mosquito.h"
#include "world/rules.h"

// Drains the first agent's spray at the drain rate, with no lower limit, then SprayDamage around it.
void ApplySpray(const Rules& rules, const FrameWatcher* watcher = nullptr);

// Every mosquito of `list` within the spray's reach of `agente` loses the spray's damage per second; one at
// 0 or below is removed, and the removal that empties the list sets victory. A `watcher` is told each kill
// before the removal, and the victory.
void SprayDamage(const Agente* agente, MosquitoList* list, const Rules& rules,
                 const FrameWatcher* watcher = nullptr);
