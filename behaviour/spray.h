// spray.h -- the spray phase of a frame: the agent's charge drains, every mosquito in reach loses life,
// the dead are removed, and removing the last one wins the game.
#pragma once

#include "world/agente.h"
#include "world/mosquito.h"

// Drains the first agent's spray by 40 per second, with no lower limit, then SprayDamage around it.
void ApplySpray();

// Every mosquito of `list` within 0.2 of `agente` loses 400 life per second; one at 0 or below is removed,
// and the removal that empties the list sets victory.
void SprayDamage(const Agente* agente, MosquitoList* list);
