// mosquito.cpp -- creating mosquitoes and keeping the mosquito list.
#include "world/mosquito.h"

#include "world/random.h"

Mosquito* NewMosquito(float x, float y, float angle, float frame, float targetX, float targetY, float life) {
    Mosquito* mosquito = AllocateOrExit<Mosquito>("a Mosquito");
    *mosquito = Mosquito{x,       y,       angle, frame, 0.0f,    0.0f,    1,      MOSQUITO_WANDER,
                         targetX, targetY, 0.0f,  life,  nullptr, nullptr, nullptr};
    return mosquito;
}

void InitMosquitoList(MosquitoList* list) {
    ListInit(list);
}

void AddMosquito(MosquitoList* list, Mosquito* mosquito) {
    ListAppend(list, mosquito);
}

void RemoveMosquito(MosquitoList* list, Mosquito* mosquito) {
    ListRemove(list, mosquito, "[Mosquito][RemoveMosquito] ERROR!! Null pointer received!");
}

void SpawnMosquitos(MosquitoList* list, int n, float life) {
    for (int i = 0; i < n; i++) {
        // The order of the draws is part of the world a given random sequence builds
        float targetY = geraCoord();
        float targetX = geraCoord();
        float y = geraCoord();
        float x = geraCoord();
        float frame = (i % 2 == 1) ? 1.0f : 0.0f;
        AddMosquito(list, NewMosquito(x, y, 0.0f, frame, targetX, targetY, life));
    }
}
