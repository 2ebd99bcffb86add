// intervention_words.h -- the changes made by hand between frames (study/interventions.h applies them) as
// words: what recordings, scripts, the page's calls and the observer's events name them by.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum InterventionKind : uint8_t {
    INTERVENE_FORCE,       // A mosquito into a state
    INTERVENE_REMOVE,      // A mosquito out of the list, as the spray's kill takes one
    INTERVENE_ADD,         // A new wandering mosquito at a point
    INTERVENE_MOVE_AGENT,  // The agent put down at a point, its goal with it
};
constexpr int kInterventionKinds = 4;

// The word that names each kind: force, remove, add, agent; "?" for another number.
const char* InterventionName(int kind);

// A mosquito is named by the observer's id in the game being played (study/observer.h): ids count from 0 in
// each game in order of appearance and are never reused, so a removal leaves every other id as it was and an
// added mosquito takes the next id, as a newborn does. A point is a pixel of the 640 x 640 field, as a click
// names it.
struct Intervention {
    InterventionKind kind = INTERVENE_FORCE;
    int32_t mosquito = -1;   // Force and remove
    int16_t state = 0;       // Force: MOSQUITO_WANDER to MOSQUITO_LAY
    int32_t px = 0, py = 0;  // Add and move: the pixel
};

// The words that name one, as recordings and scripts write them: "force 3 lay", "remove 3", "add 320 200",
// "agent 320 320".
std::string InterventionWords(const Intervention& intervention);

// Reads those words (`count` of them at `words`). False with the reason for anything else: an unknown
// word, an id that is no whole number from 0 to INT32_MAX, a state that is not wander, attack, flee or lay,
// a pixel outside the field.
bool ReadIntervention(const std::string_view* words, int count, Intervention* intervention,
                      std::string* reason);
