// agente.h -- the player's agent record and the agent list.
#pragma once

#include "world/list.h"

struct Agente {
    float x;  // Position
    float y;
    float angle;     // Heading in degrees, the rotation of its sprite
    float frame;     // Walk animation counter, within [1, 11)
    uint8_t moving;  // 1 while its last step was long enough to count as walking
    float targetX;   // Steering target: the goal set with the mouse
    float targetY;
    float life;   // Life points, never above rules.fullGauge
    float spray;  // Spray charge, never above rules.fullGauge
    Agente* prev;
    Agente* next;
};

using AgenteList = List<Agente>;

// A standing agent whose life and spray are both `gauges`.
Agente* NewAgente(float x, float y, float angle, float frame, float targetX, float targetY, float gauges);
void InitAgenteList(AgenteList* list);
void AddAgente(AgenteList* list, Agente* agente);
void RemoveAgente(AgenteList* list, Agente* agente);
