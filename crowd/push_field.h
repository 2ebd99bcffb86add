// push_field.h -- the crowd's pushes on each moving mosquito, summed from plain arrays of the positions for
// the length of one mosquito pass instead of along the list: the one entry of crowd/, through which
// behaviour/crowd_pushes.h sums them. The sum is the list walk's to the bit (steering.h's AddPushes over
// every mosquito of the list): the same terms, added in list order, in the same precision.
#pragma once

#include <cstdint>

#include "world/mosquito.h"
#include "world/vec2.h"

// Opens the field over `list` for one pass, copying the positions in list order; nothing is opened for a list
// of a few dozen mosquitoes or fewer, where filling the arrays would cost more than it saves, or with
// PUSH_FIELD_OFF. Until ClosePushField, the only changes the list may see are its own mosquitoes' steps and
// mosquitoes appended at its tail, which the field picks up by itself; the mosquito pass of a frame is
// exactly that.
void OpenPushField(const MosquitoList* list);
void ClosePushField();

// Adds to `sum` the push k / e^4 of every mosquito of `list` but `mosquito` itself on a mosquito standing at
// `at`, in list order, as walking the list would. False, with `sum` untouched, where no field is open over
// `list` or the field has lost track of it (it then closes): the caller walks the list instead.
bool AddFieldPushes(const MosquitoList* list, Vec2& sum, Vec2 at, const Mosquito* mosquito, double k);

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

// The kernel pushFieldMode sums with on this processor: never PUSH_FIELD_FASTEST, which is always one of the
// others; PUSH_FIELD_OFF for the list walk.
PushFieldMode PushFieldKernel();

// Steps whose pushes the field has summed since the process started; a test that compares the field
// with the list walk checks with it that the field really was in use.
int64_t PushFieldSteps();
