// poca.cpp -- creating puddles and keeping the puddle list.
#include "world/poca.h"

#include "world/random.h"

Poca* NewPoca(float x, float y) {
    Poca* poca = AllocateOrExit<Poca>("a Poca");
    *poca = Poca{x, y, 0, nullptr, nullptr};
    return poca;
}

void InitPocaList(PocaList* list) {
    ListInit(list);
}

void AddPoca(PocaList* list, Poca* poca) {
    ListAppend(list, poca);
}

// Deletes the puddle without touching any mosquito, so a Mosquito::poca still pointing at it would
// dangle.
void RemovePoca(PocaList* list, Poca* poca) {
    ListRemove(list, poca, "[Poca][RemovePoca] ERROR!! Null pointer received!");
}

void SpawnPocas(PocaList* list, int n) {
    for (int i = 0; i < n; i++) {
        // Separate statements fix the order of the draws, which C++ leaves open between call
        // arguments; five puddles take ten coordinates, hence twenty draws.
        float y = geraCoord();
        float x = geraCoord();
        AddPoca(list, NewPoca(x, y));
    }
}
