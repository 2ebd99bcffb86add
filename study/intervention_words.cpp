// intervention_words.cpp -- reading and writing the words of an intervention.
#include "study/intervention_words.h"

#include "app/window.h"
#include "study/game_figures.h"
#include "study/limits.h"

namespace {

// Reads interventions from a script's words and writes them back in the same form.
// ReadIntervention chooses the kind by the first word, checks the number of words, and has the
// small readers check id, state and pixel, each giving its reason on failure. InterventionWords
// goes the other way; both take state names from StateName, so the two directions agree on them.
bool ReadState(std::string_view word, int16_t* state) {
    for (int16_t s = MOSQUITO_WANDER; s <= MOSQUITO_LAY; s++) {
        if (word == StateName(s)) {
            *state = s;
            return true;
        }
    }
    return false;
}

std::string Quoted(std::string_view word) {
    std::string text(word);
    text.insert(0, 1, '\'');
    return text + "'";
}

// Checks the form of the id only, not whether such a mosquito lives. The upper bound makes the
// narrowing to 32 bits lossless.
bool ReadId(std::string_view word, int32_t* id, std::string* reason) {
    int64_t value = 0;
    if (!ParseWhole(word, 0, INT32_MAX, &value)) {
        *reason =
            "mosquito " + Quoted(word) + ": an id is a whole number from 0 to " + std::to_string(INT32_MAX);
        return false;
    }
    *id = static_cast<int32_t>(value);
    return true;
}

// Both numbers are read before either is stored, so a bad y does not leave a new x behind.
bool ReadPixel(std::string_view x, std::string_view y, Intervention* intervention, std::string* reason) {
    int64_t px = 0;
    int64_t py = 0;
    if (!ParseWhole(x, 0, kWindowSide - 1, &px) || !ParseWhole(y, 0, kWindowSide - 1, &py)) {
        *reason = "pixel (" + std::string(x) + ", " + std::string(y) +
                  "): a point of the field is two whole " + "numbers from 0 to " +
                  std::to_string(kWindowSide - 1);
        return false;
    }
    intervention->px = static_cast<int32_t>(px);
    intervention->py = static_cast<int32_t>(py);
    return true;
}

}  // namespace

const char* InterventionName(int kind) {
    // Indexed by kind, so the order must follow the kinds' values, and the words must match those
    // ReadIntervention compares with. A kind added without a name would compile and leave a null
    // pointer here.
    constexpr const char* kNames[kInterventionKinds] = {"force", "remove", "add", "agent"};
    return kind >= 0 && kind < kInterventionKinds ? kNames[kind] : "?";
}

std::string InterventionWords(const Intervention& intervention) {
    std::string words = InterventionName(intervention.kind);
    switch (intervention.kind) {
    case INTERVENE_FORCE:
        return words + " " + std::to_string(intervention.mosquito) + " " + StateName(intervention.state);
    case INTERVENE_REMOVE:
        return words + " " + std::to_string(intervention.mosquito);
    case INTERVENE_ADD:
    case INTERVENE_MOVE_AGENT:
        return words + " " + std::to_string(intervention.px) + " " + std::to_string(intervention.py);
    }
    // Reached only by a kind no case handles: its name alone, or "?" when out of range.
    return words;
}

bool ReadIntervention(const std::string_view* words, int count, Intervention* intervention,
                      std::string* reason) {
    // Filled in place of the caller's intervention, which is written only after every check has
    // passed.
    Intervention read;
    // With no words the empty view matches no kind and ends in the unknown branch, without
    // touching words[0].
    std::string_view what = count > 0 ? words[0] : std::string_view();
    if (what == "force") {
        read.kind = INTERVENE_FORCE;
        // The count includes the kind's own word: "force 3 flee" is 3.
        if (count != 3) {
            *reason = "a force is 'force ID STATE'";
            return false;
        }
        if (!ReadId(words[1], &read.mosquito, reason)) {
            return false;
        }
        if (!ReadState(words[2], &read.state)) {
            *reason = "state " + Quoted(words[2]) + ": a mosquito is forced into wander, attack, flee or lay";
            return false;
        }
    } else if (what == "remove") {
        read.kind = INTERVENE_REMOVE;
        if (count != 2) {
            *reason = "a removal is 'remove ID'";
            return false;
        }
        if (!ReadId(words[1], &read.mosquito, reason)) {
            return false;
        }
    } else if (what == "add" || what == "agent") {
        // Both kinds take just a pixel, so they share the checks and differ only in the kind
        // stored.
        read.kind = what == "add" ? INTERVENE_ADD : INTERVENE_MOVE_AGENT;
        if (count != 3) {
            *reason = std::string(what) + " takes a pixel of the field: '" + std::string(what) + " PX PY'";
            return false;
        }
        if (!ReadPixel(words[1], words[2], &read, reason)) {
            return false;
        }
    } else {
        *reason = "unknown intervention " + Quoted(what) + ": force, remove, add or agent";
        return false;
    }
    *intervention = read;
    return true;
}
