// push_field.h -- the mosquitoes' positions in plain arrays for the length of one mosquito pass, so that
// the pushes of the other mosquitoes on each one are summed from arrays instead of along the list.
// The sum is the list walk's to the bit: the same terms, added in list order, in the same precision.
#pragma once

#include <cstdint>

#include "world/mosquito.h"
#include "world/vec2.h"

// Opens the field over `list`, copying the positions in list order (a list of a few dozen mosquitoes or
// fewer is walked as it is: filling the arrays would cost more than it saves). Until ClosePushField, the only
// changes the list may see are its own mosquitoes' steps and mosquitoes appended at its tail, which the field
// picks up by itself; the mosquito pass of a frame is exactly that.
void OpenPushField(const MosquitoList* list);
void ClosePushField();

// Adds to `sum` the push of every mosquito of `list` but `mosquito` itself on a mosquito standing at `at`,
// each k / e^4 at distance e, in list order, as walking the list would. False, with `sum` untouched, when
// no field is open over `list`, or the field has lost track of the list: the caller then walks the list.
bool AddFieldPushes(Vec2& sum, Vec2 at, const Mosquito* mosquito, const MosquitoList* list, double k);

// Test seam: how the field sums. The game always runs PUSH_FIELD_FASTEST; tests compare every mode with
// PUSH_FIELD_OFF, the list walk itself.
enum PushFieldMode {
    PUSH_FIELD_OFF,       // No field: every step walks the list
    PUSH_FIELD_PORTABLE,  // Blocks of terms the compiler vectorises for the build's own target
    PUSH_FIELD_FASTEST,   // The widest kernel the processor runs (AVX2 on x86-64), else the portable one
};
extern PushFieldMode pushFieldMode;

// Steps whose pushes the field has summed since the process started; a test that compares the field
// with the list walk checks with it that the field really was in use.
int64_t PushFieldSteps();
