// push_field.h -- the crowd of mosquitoes that push each moving mosquito, summed from plain arrays of their
// positions for the length of one mosquito pass instead of along the list. It plugs into SteerStep as one
// more kind of push group; the sum is the list walk's to the bit: the same terms, added in list order, in
// the same precision.
#pragma once

#include <cstdint>

#include "behaviour/steering.h"
#include "world/agente.h"
#include "world/mosquito.h"
#include "world/rules.h"

// The positions of one list's mosquitoes in arrays, while a pass has it open.
struct PushField;

// What lets a large pass begin each mosquito's sum before that mosquito's turn, on other threads: `start`
// works out the sum its step will hold when the crowd's pushes begin, from the mosquito and the agent as the
// pass found them (false where only the update can tell), and `k` is the crowd's push. Each guess is held
// against the real sum when the step comes, bit for bit, and one that differs is not used.
struct PushesAhead {
    bool (*start)(const Mosquito& asFound, const Agente& agente, const Rules& rules, Vec2* sum);
    const Agente* agente;
    const Rules* rules;
    double k;
};

// Opens the field over `list`, copying the positions in list order, and returns it; null when the list is
// walked as it is instead (a few dozen mosquitoes or fewer, where filling the arrays would cost more than it
// saves, or PUSH_FIELD_OFF). Until ClosePushField, the only changes the list may see are its own mosquitoes'
// steps and mosquitoes appended at its tail, which the field picks up by itself; the mosquito pass of a frame
// is exactly that. With `ahead`, a list of pushFieldThreads.from mosquitoes or more is summed with the help
// of other threads where the build has them; `ahead` and what it points to must last until ClosePushField.
PushField* OpenPushField(const MosquitoList* list, const PushesAhead* ahead = nullptr);
void ClosePushField();

// The field open over `list`, or null when none is.
PushField* PushFieldOver(const MosquitoList* list);

// The other mosquitoes of a mosquito's own list, each pushing k / e^4 at distance e.
struct MosquitoCrowd {
    const MosquitoList* list;
    double k;          // Push at distance 1, world units per frame
    PushField* field;  // Where the pushes are summed from; null: along the list
};

inline MosquitoCrowd EveryMosquitoOf(const MosquitoList* list, double k) {
    return MosquitoCrowd{list, k, PushFieldOver(list)};
}

// Adds to `sum` the push of every mosquito of the field but `mosquito` itself on a mosquito standing at
// `at`, in list order, as walking the list would. False, with `sum` untouched, when the field has lost track
// of its list (it then closes): the caller walks the list instead.
bool AddFieldPushes(PushField& field, Vec2& sum, Vec2 at, const Mosquito* mosquito, double k);

// The crowd's pushes: from its field when it has one that still follows the list, else along the list.
inline void AddPushes(Vec2& sum, Vec2 at, const Mosquito* mosquito, MosquitoCrowd crowd) {
    if (crowd.field != nullptr && AddFieldPushes(*crowd.field, sum, at, mosquito, crowd.k)) {
        return;
    }
    AddPushes(sum, at, mosquito, EveryRecordOf(crowd.list, crowd.k));
}

// Test seam: how the field sums. The game always runs PUSH_FIELD_FASTEST; tests compare every mode with
// PUSH_FIELD_OFF, the list walk itself. A kernel this build or processor does not have sums the portable way.
enum PushFieldMode {
    PUSH_FIELD_OFF,        // No field: every step walks the list
    PUSH_FIELD_PORTABLE,   // Groups of terms the compiler vectorises for the build's own target
    PUSH_FIELD_AVX2,       // x86-64 with AVX2, eight terms at once
    PUSH_FIELD_AVX512,     // x86-64 with AVX-512 F and DQ, sixteen at once
    PUSH_FIELD_WASM_SIMD,  // WebAssembly built with SIMD, four at once
    PUSH_FIELD_FASTEST,    // The widest kernel the processor runs, else the portable one
};
extern PushFieldMode pushFieldMode;

// Whether `mode` sums as it says on this processor, rather than the portable way.
bool PushFieldModeRuns(PushFieldMode mode);

// Steps whose pushes the field has summed since the process started; a test that compares the field
// with the list walk checks with it that the field really was in use.
int64_t PushFieldSteps();

// Test seam: the threads. A pass over `from` mosquitoes or more starts the threads, where this build and
// machine have them (the game's `from` is where they pay). `patient` makes the pass wait for the threads
// however long they take, where the game sums alone past a thread that falls behind, so that a test knows
// which sums took the threads' way.
struct PushFieldThreads {
    int from;
    bool patient;
};
extern PushFieldThreads pushFieldThreads;

// Whether this build and machine sum with threads at all.
bool PushFieldHasThreads();

// Steps since the process started whose sum the threads began (the pushes of the mosquitoes before its own
// group of the list), and those that read a thread's plans for the rest of their terms; and of the runs of
// terms so planned, those both sums took in one step (of which those around one term unfit for whole units:
// too large for them, or exactly halfway between two), and those added term by term, in part or whole.
struct PushFieldThreadSteps {
    int64_t begun;
    int64_t rowsRead;
    int64_t runsInOneStep;
    int64_t runsAroundOneTerm;
    int64_t runsTermByTerm;
};
PushFieldThreadSteps PushFieldStepsByThreads();
