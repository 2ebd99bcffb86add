// poca.h -- the puddle record, a breeding site for mosquitoes, and the puddle list.
#pragma once

#include "world/list.h"

struct Poca {
    float x;  // Position
    float y;
    uint8_t occupied;  // 1 once a mosquito has claimed it for laying
    Poca* prev;
    Poca* next;
};

using PocaList = List<Poca>;

Poca* NewPoca(float x, float y);
void InitPocaList(PocaList* list);
void AddPoca(PocaList* list, Poca* poca);
void RemovePoca(PocaList* list, Poca* poca);

// Appends n puddles at random places; each takes two random values, y first, then x. n of 0 or less takes
// nothing.
void SpawnPocas(PocaList* list, int n);
