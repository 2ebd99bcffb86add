// page_interventions.cpp -- the interventions the page makes (study/interventions.h), through one call that
// page_interventions.js makes: an intervention's words as a recording writes them after its frame ("force 3
// lay", "remove 3", "add 320 200", "agent 320 320"), "selected" standing for the id of the mosquito the page
// has selected, or an input's words after "input" ("input PressLeft 320 200"). Each applies before the next
// frame through the lab's session, so the game's recording keeps it. Only emscripten compiles this file.
#ifdef __EMSCRIPTEN__

#include <GL/gl.h>
#include <emscripten.h>

#include <string>

#include "gfx/draw.h"
#include "study/interventions.h"
#include "study/observer.h"
#include "study/record.h"
#include "study/session.h"
#include "study/text_lines.h"
#include "study/timeline.h"
#include "web/page_game.h"

namespace {

constexpr int kMostWords = 6;  // "input PressLeft PX PY" and a word too many

// "" when it was made, else why not
std::string Intervene(std::string_view text) {
    Words<kMostWords> words = SplitWords<kMostWords>(text);
    if (lab.replay != nullptr) {
        return "A replay plays the interventions of its file: start a game to make your own.";
    }
    std::string selected;
    for (int i = 1; i < words.count; i++) {
        if (words.word[i] == "selected") {
            // A selection ends with its game
            if (page.selected < 0 || page.selectedGame != observer.games) {
                return "No mosquito is selected: middle-click one on the field, or click a line of the log "
                       "that "
                       "names one.";
            }
            selected = std::to_string(page.selected);
            words.word[i] = selected;
        }
    }
    std::string reason;
    if (words.count > 0 && words.word[0] == "input") {
        GameInput input;
        if (!ReadCommandWords(words.word + 1, words.count - 1, &input, &reason)) {
            return reason;
        }
        // In the past, as every input, through the timeline: it waits for the newest frame, since the page
        // records the game as it goes
        TimelineInput(input);
        page.turnedAway = InputsWaitForTheNewest();
        return page.turnedAway ? "In the past an input waits for the newest frame (Newest)." : "";
    }
    Intervention intervention;
    if (!ReadIntervention(words.word, words.count, &intervention, &reason)) {
        return reason;
    }
    if (!TimelineIntervene(intervention, &reason)) {
        // Turned away for where time stands, not for what it asked
        page.turnedAway = InputsWaitForTheNewest() && InterventionRefusal(intervention).empty();
        return page.turnedAway
                   ? "In the past an intervention waits for the newest frame (Newest), as the game's "
                     "inputs do: the page records the game as it goes."
                   : reason;
    }
    // With time stopped no frame comes to draw it: the world as it now stands, with no rule applied
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawWorld(kWindowDrawing, *lab.rules);
    return "";
}

}  // namespace

extern "C" {

// Makes the intervention (or input) `text` names before the next frame: "" when it is made, else why not
EMSCRIPTEN_KEEPALIVE const char* page_intervene(const char* text) {
    page.reply = Intervene(text);
    return page.reply.c_str();
}

}  // extern "C"

#endif  // __EMSCRIPTEN__
