// crowd_pushes.h -- the crowd's pushes on a moving mosquito: every other mosquito of its list, each pushing
// k / e^4 at distance e. Read as steering.h's plain sum along the list, which is what it is; a build with the
// crowd's fast path (crowd/, TAVREL_CROWD) sums the same terms from arrays instead, to the same bits. The one
// place behaviour/ meets crowd/.
#pragma once

#include <cstdint>

#include "behaviour/steering.h"
#include "world/mosquito.h"

// The build says whether crowd/ is in it; a build that does not say has the plain sum alone
#ifndef TAVREL_CROWD
#define TAVREL_CROWD 0
#endif
#if TAVREL_CROWD
#include "crowd/push_field.h"
#endif

// The other mosquitoes of a mosquito's own list, as a push group of SteerStep.
struct MosquitoCrowd {
    const MosquitoList* list;
    double k;  // Push at distance 1, world units per frame
};

inline MosquitoCrowd EveryMosquitoOf(const MosquitoList* list, double k) {
    return MosquitoCrowd{list, k};
}

// Adds the crowd's pushes on the mosquito standing at `at`, in list order.
inline void AddPushes(Vec2& sum, Vec2 at, const Mosquito* mosquito, MosquitoCrowd crowd) {
#if TAVREL_CROWD
    if (AddFieldPushes(crowd.list, sum, at, mosquito, crowd.k)) {
        return;
    }
#endif
    AddPushes(sum, at, mosquito, EveryRecordOf(crowd.list, crowd.k));
}

// The length of one mosquito pass over `list`, during which only the mosquitoes' own steps and births change
// it: what lets the fast path keep the positions in arrays. Without it, both do nothing.
inline void BeginCrowdPass(const MosquitoList* list) {
#if TAVREL_CROWD
    OpenPushField(list);
#else
    (void)list;
#endif
}

inline void EndCrowdPass() {
#if TAVREL_CROWD
    ClosePushField();
#endif
}

// Steps whose pushes the fast path summed since the process started, 0 without it: a test that holds the two
// ways to one game checks with it that the fast path really took part.
inline int64_t CrowdFieldSteps() {
#if TAVREL_CROWD
    return PushFieldSteps();
#else
    return 0;
#endif
}
