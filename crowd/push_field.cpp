// push_field.cpp -- the pass's positions in arrays, and the sum of the pushes from them.
//
// What each kernel is worth (make bench, docs/PERFORMANCE.md): the portable groups sum a pass about 7x as
// fast as the plain list walk, the AVX2 kernel about 1.7x as fast again, and the AVX-512 kernel about 1.5x as
// fast as AVX2. What is left is mostly the sum itself, one dependent float addition per term.
//
// Why it is exact, for every kernel: the list walk adds, for each other mosquito j in list order, the float
// term ((away * factor) * magnitude), magnitude = float(k / pow(e, 4)). The sum must stay a sequential float
// sum in that order, so it does, whatever the kernel: one loop (SumField) adds the terms one after another.
// The mosquito's own term is replaced by -0, and x + -0 is x for every float x, +0 and -0 included, so that
// leaves it out exactly. The terms themselves are independent, and a kernel works them out sixteen at a
// time ahead of the sum, each the very float the list walk's PushTerm gives (crowd/push_terms.h says why).
//
// Index: the field; the sum; which kernel runs; the entry.
//
// Built with -fno-math-errno, so that sqrt may become a vector instruction (errno is never read, and the
// square root of a sum of squares never fails), and -ffp-contract=off, so that no kernel and no clone for a
// newer processor fuses a multiply and an add into one differently rounded step.
#include "crowd/push_field.h"

#include <algorithm>
#include <vector>

#include "crowd/push_terms.h"

PushFieldMode pushFieldMode = PUSH_FIELD_FASTEST;

namespace {

// --- The field ---------------------------------------------------------------------------------------------

constexpr int kBlock = 64;  // terms worked out ahead of the sum, a multiple of every vector width
// Below this many mosquitoes a walk along the list costs less than filling the arrays
constexpr int kSmallestField = 24;
// Where the padding past the last mosquito stands: so far away that its term is 0, and never summed
constexpr float kFarAway = 1.0e18f;

struct PushField {
    const MosquitoList* list = nullptr;  // The list the field mirrors; null when closed
    std::vector<const Mosquito*> who;    // The mosquitoes in list order
    std::vector<float> x;                // Their positions, padded with kFarAway to whole blocks and one more
    std::vector<float> y;
    int count = 0;       // Mosquitoes in the field
    int lastIndex = -1;  // The mosquito that stepped last; its entry is refreshed before the next step
    int64_t steps = 0;
};

// One pass runs at a time, so one field serves them all; its arrays keep their storage from pass to pass.
PushField field;

void Pad(int count) {
    size_t wanted = (static_cast<size_t>(count) + kBlock - 1) / kBlock * kBlock + kBlock;
    if (field.x.size() < wanted) {
        // Growth only: the arrays keep their storage from pass to pass and frame to frame
        field.x.resize(wanted, kFarAway);
        field.y.resize(wanted, kFarAway);
    }
}

void Append(const Mosquito* mosquito) {
    Pad(field.count + 1);
    field.who.push_back(mosquito);
    field.x[static_cast<size_t>(field.count)] = mosquito->x;
    field.y[static_cast<size_t>(field.count)] = mosquito->y;
    field.count++;
}

// The field follows the list as the pass changes it: the mosquito that stepped last has moved, and a
// mosquito laid since is at the tail. Anything else means the list changed behind the field's back.
bool CatchUp() {
    if (field.lastIndex >= 0) {
        const Mosquito* moved = field.who[static_cast<size_t>(field.lastIndex)];
        field.x[static_cast<size_t>(field.lastIndex)] = moved->x;
        field.y[static_cast<size_t>(field.lastIndex)] = moved->y;
    }
    const MosquitoList* list = field.list;
    if (list->count == field.count) {
        return field.count == 0 || list->last == field.who.back();
    }
    if (list->count < field.count || field.count == 0) {
        return false;
    }
    for (const Mosquito* born = field.who.back()->next; born != nullptr; born = born->next) {
        Append(born);
    }
    return list->count == field.count;
}

// The index of `mosquito`, searched forward from the one that stepped last, since the pass goes in list
// order; -1 when it is not in the field.
int FindIndex(const Mosquito* mosquito) {
    for (int i = field.lastIndex + 1; i < field.count; i++) {
        if (field.who[static_cast<size_t>(i)] == mosquito) {
            return i;
        }
    }
    return -1;
}

// --- The sum -----------------------------------------------------------------------------------------------

// A group's terms, those its kernel could not vouch for redone the list walk's way, lane by lane.
template <GroupKernel kernel>
__attribute__((always_inline)) inline void GroupTerms(Vec2 at, const float* xs, const float* ys, double k,
                                                      float* termX, float* termY) {
    uint32_t unsure = kernel(at, xs, ys, k, termX, termY);
    for (int j = 0; unsure != 0; j++, unsure >>= 1) {
        if (unsure & 1u) {
            ReferenceTerm(at, xs[j], ys[j], k, &termX[j], &termY[j]);
        }
    }
}

// Every term added in list order to (sumX, sumY), one dependent addition after another; in between, the
// kernel works out the next block's terms, which the processor does while the additions are on their way.
// The mosquito's own term becomes -0, which added to any float leaves it as it was, bit for bit: so it is
// left out without a test per term.
template <GroupKernel kernel>
__attribute__((always_inline)) inline void SumField(float& sumX, float& sumY, Vec2 at, int self, double k) {
    alignas(64) float termX[2][kBlock];
    alignas(64) float termY[2][kBlock];
    const float* xs = field.x.data();
    const float* ys = field.y.data();
    int blocks = (field.count + kBlock - 1) / kBlock;
    for (int g = 0; g < kBlock; g += kGroup) {
        GroupTerms<kernel>(at, xs + g, ys + g, k, termX[0] + g, termY[0] + g);
    }
    float x = sumX;
    float y = sumY;
    for (int b = 0; b < blocks; b++) {
        int now = b & 1;
        int start = b * kBlock;
        int count = std::min(kBlock, field.count - start);
        if (self >= start && self < start + kBlock) {
            termX[now][self - start] = -0.0f;
            termY[now][self - start] = -0.0f;
        }
        const float* nextX = xs + start + kBlock;
        const float* nextY = ys + start + kBlock;
        bool more = b + 1 < blocks;
        for (int g = 0; g < kBlock; g += kGroup) {
            if (more) {
                GroupTerms<kernel>(at, nextX + g, nextY + g, k, termX[now ^ 1] + g, termY[now ^ 1] + g);
            }
            int end = std::min(g + kGroup, count);
            for (int j = g; j < end; j++) {
                x = x + termX[now][j];
                y = y + termY[now][j];
            }
        }
    }
    sumX = x;
    sumY = y;
}

// --- Which kernel runs -------------------------------------------------------------------------------------

// The sum with one kernel built into it (`attributes` name its processor).
using FieldSum = void (*)(float& sumX, float& sumY, Vec2 at, int self, double k);
#define TAVREL_FIELD_SUM(name, attributes, kernel)                                                           \
    attributes void name##Sum(float& sumX, float& sumY, Vec2 at, int self, double k) {                       \
        SumField<kernel>(sumX, sumY, at, self, k);                                                           \
    }

TAVREL_FIELD_SUM(Portable, , PortableTerms)
#ifdef __wasm_simd128__
TAVREL_FIELD_SUM(Wasm, , WasmTerms)
#endif
#ifdef TAVREL_PUSH_TERMS_X86
TAVREL_FIELD_SUM(Avx2, __attribute__((target("avx2"), flatten)), Avx2Terms)
TAVREL_FIELD_SUM(Avx512, __attribute__((target("avx512f,avx512dq"), flatten)), Avx512Terms)
#endif
#undef TAVREL_FIELD_SUM

// The sum for the mode asked for, where this processor runs its kernel; else the portable one.
FieldSum SumFor(PushFieldMode mode) {
#ifdef TAVREL_PUSH_TERMS_X86
    if ((mode == PUSH_FIELD_FASTEST || mode == PUSH_FIELD_AVX512) && HasAvx512()) {
        return Avx512Sum;
    }
    if ((mode == PUSH_FIELD_FASTEST || mode == PUSH_FIELD_AVX2) && HasAvx2()) {
        return Avx2Sum;
    }
#endif
#ifdef __wasm_simd128__
    if (mode == PUSH_FIELD_FASTEST || mode == PUSH_FIELD_WASM_SIMD) {
        return WasmSum;
    }
#endif
    (void)mode;
    return PortableSum;
}

}  // namespace

// --- The entry ---------------------------------------------------------------------------------------------

void OpenPushField(const MosquitoList* list) {
    field.list = nullptr;
    field.who.clear();
    field.count = 0;
    field.lastIndex = -1;
    if (pushFieldMode == PUSH_FIELD_OFF || list == nullptr || list->count < kSmallestField) {
        return;
    }
    Pad(list->count);
    for (const Mosquito* m = list->first; m != nullptr; m = m->next) {
        Append(m);
    }
    // The padding after the last mosquito must stand far away again after a larger pass
    std::fill(field.x.begin() + field.count, field.x.end(), kFarAway);
    std::fill(field.y.begin() + field.count, field.y.end(), kFarAway);
    field.list = list;
}

void ClosePushField() {
    field.list = nullptr;
}

bool AddFieldPushes(const MosquitoList* list, Vec2& sum, Vec2 at, const Mosquito* mosquito, double k) {
    if (list == nullptr || field.list != list) {
        return false;
    }
    if (!CatchUp()) {
        field.list = nullptr;
        return false;
    }
    int self = FindIndex(mosquito);
    if (self < 0) {
        field.list = nullptr;
        return false;
    }
    float x = sum.x;
    float y = sum.y;
    SumFor(pushFieldMode)(x, y, at, self, k);
    sum = NewVec2(x, y);
    field.lastIndex = self;
    field.steps++;
    return true;
}

bool PushFieldModeRuns(PushFieldMode mode) {
    switch (mode) {
    case PUSH_FIELD_AVX2:
    case PUSH_FIELD_AVX512:
    case PUSH_FIELD_WASM_SIMD:
        return SumFor(mode) != PortableSum;
    default:
        return true;
    }
}

PushFieldMode PushFieldKernel() {
    if (pushFieldMode == PUSH_FIELD_OFF) {
        return PUSH_FIELD_OFF;
    }
    for (PushFieldMode mode : {PUSH_FIELD_AVX512, PUSH_FIELD_AVX2, PUSH_FIELD_WASM_SIMD}) {
        if (SumFor(pushFieldMode) == SumFor(mode) && PushFieldModeRuns(mode)) {
            return mode;
        }
    }
    return PUSH_FIELD_PORTABLE;
}

int64_t PushFieldSteps() {
    return field.steps;
}
