// agente.cpp -- creating the agent and keeping the agent list.
#include "world/agente.h"

Agente* NewAgente(float x, float y, float angle, float frame, float targetX, float targetY, float gauges) {
    // A failed allocation ends the process here, so the pointer needs no null check before the
    // record is filled.
    Agente* agente = AllocateOrExit<Agente>("an Agente");
    *agente = Agente{x, y, angle, frame, 0, targetX, targetY, gauges, gauges, nullptr, nullptr};
    return agente;
}

void InitAgenteList(AgenteList* list) {
    ListInit(list);
}

// The list owns the agent from here on, since RemoveAgente deletes it; appending one already
// linked would corrupt the chain.
void AddAgente(AgenteList* list, Agente* agente) {
    ListAppend(list, agente);
}

void RemoveAgente(AgenteList* list, Agente* agente) {
    ListRemove(list, agente, "[Agente][RemoveAgente] ERROR!! Null pointer received!");
}
