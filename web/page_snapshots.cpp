// page_snapshots.cpp -- what page.js reads of the game: one snapshot per panel, each a JSON text written
// afresh when asked (the tables that never change, the status and time, the counts, the event log, the
// machine, the game's figures, the rules in use, the annotations), every figure and word as the lab's
// session, timeline and observer have it. The page draws what these say and decides nothing of the game.
// Only emscripten compiles this.
//
// Index: the tables; the status and the time; the counts and the plot; the events; the machine and the
// selected mosquito; the figures; the rules; the annotations.
#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <string>

#include "app/frame.h"
#include "study/checksum.h"
#include "study/game_figures.h"
#include "study/limits.h"
#include "study/observer.h"
#include "study/rule_text.h"
#include "study/timeline.h"
#include "web/page_game.h"
#include "web/page_json.h"
#include "world/game_state.h"

namespace {

// The annotation switches by the names the page's checkboxes carry, in the order of page_annotations' bits
constexpr const char* kSwitchNames[] = {"rings", "targets", "layLinks", "radii", "steps",
                                        "goal",  "letters", "ids",      "trails"};
bool AnnotationSwitches::*const kSwitches[] = {
    &AnnotationSwitches::rings,   &AnnotationSwitches::targets, &AnnotationSwitches::layLinks,
    &AnnotationSwitches::radii,   &AnnotationSwitches::steps,   &AnnotationSwitches::goal,
    &AnnotationSwitches::letters, &AnnotationSwitches::ids,     &AnnotationSwitches::trails};
static_assert(std::size(kSwitchNames) == std::size(kSwitches), "every switch has its name");

// The breakpoints by the names the page's checkboxes carry, in the order of page_breakpoints' bits
constexpr const char* kBreakpointNames[] = {"entersState", "selectedOnly", "birth",       "bite",
                                            "kill",        "everyOne",     "countCrosses"};

// page_annotations' floats per shape, by where each value stands in a shape's record
enum ShapeFloat {
    SHAPE_KIND = 0,
    SHAPE_COLOUR = 1,  // r, g, b, alpha from 0 to 1
    SHAPE_WIDTH = 5,   // A line's, in pixels
    SHAPE_AT = 6,      // x, y in the window's pixels where the game's camera shows the point
    SHAPE_TO = 8,
    SHAPE_RADIUS = 10,  // pixels
    SHAPE_HOLE = 11,
    kShapeFloats = 12,
};

JsonWriter Start() {
    page.reply.clear();
    return JsonWriter{&page.reply};
}

const char* Finish() {
    return page.reply.c_str();
}

void Point(JsonWriter* w, float x, float y) {
    JsonOpen(w, '[');
    JsonNumber(w, x);
    JsonNumber(w, y);
    JsonClose(w, ']');
}

// A colour as CSS takes it, with its opacity
std::string Css(Colour c, float alpha = 1.0f) {
    char text[48];
    int r = static_cast<int>(c.r * 255.0f + 0.5f);
    int g = static_cast<int>(c.g * 255.0f + 0.5f);
    int b = static_cast<int>(c.b * 255.0f + 0.5f);
    if (alpha >= 1.0f) {
        std::snprintf(text, sizeof text, "rgb(%d, %d, %d)", r, g, b);
    } else {
        std::snprintf(text, sizeof text, "rgba(%d, %d, %d, %.3f)", r, g, b, static_cast<double>(alpha));
    }
    return text;
}

std::string Words(const char* words) {
    char text[400];
    FormatRuleWords(words, *lab.rules, text, sizeof text);
    return text;
}

void LegendEntry(JsonWriter* w, Colour c, float alpha, const std::string& text) {
    JsonOpen(w, '{');
    JsonField(w, "colour", Css(c, alpha));
    JsonField(w, "text", text);
    JsonClose(w, '}');
}

void Legend(JsonWriter* w) {
    char text[64];
    JsonKey(w, "legend");
    JsonOpen(w, '[');
    for (int s = 0; s < kStates; s++) {
        int16_t state = static_cast<int16_t>(s + 1);
        LegendEntry(w, kStateColours[s], 1.0f, std::string(1, StateLetter(state)) + " " + StateName(state));
    }
    std::snprintf(text, sizeof text, "trail, %.1f s", static_cast<double>(kTrailPoints * kTrailSeconds));
    LegendEntry(w, kTrailColour, kTrailAlpha, text);
    LegendEntry(w, kPullColour, 1.0f, "pull after the cap");
    std::snprintf(text, sizeof text, "push after it x%.0f (%.2f s ahead)", static_cast<double>(kPushGain),
                  static_cast<double>(kStepSeconds));
    LegendEntry(w, kPushColour, 1.0f, text);
    LegendEntry(w, kStateColours[MOSQUITO_ATTACK - 1], kRadiusAlpha, "detection");
    LegendEntry(w, kReachColour, kRadiusAlpha, "bite and spray reach");
    LegendEntry(w, kGoalColour, kGoalAlpha, "goal");
    JsonClose(w, ']');
}

void Diagram(JsonWriter* w, float width) {
    JsonKey(w, "diagram");
    JsonOpen(w, '{');
    JsonNumberField(w, "width", width);
    JsonNumberField(w, "height", kDiagramHeight);
    JsonNumberField(w, "halfWidth", kNodeHalfWidth);
    JsonNumberField(w, "halfHeight", kNodeHalfHeight);
    JsonKey(w, "nodes");
    JsonOpen(w, '[');
    for (int s = 0; s < kStates; s++) {
        DiagramPoint centre = NodeCentre(static_cast<int16_t>(s + 1), width);
        Point(w, centre.x, centre.y);
    }
    JsonClose(w, ']');
    JsonClose(w, '}');
}

}  // namespace

extern "C" {

// --- The tables: what no frame changes -------------------------------------------------------------------

// The states, the machine's rows with the diagram `diagramWidth` pixels wide, the rules' table with the
// game's own values, the lab's limits, the annotations' legend and switches and the layout of
// page_annotations' floats, and where a saved recording is found.
EMSCRIPTEN_KEEPALIVE const char* page_tables(double diagramWidth) {
    JsonWriter w = Start();
    float width = static_cast<float>(diagramWidth);
    JsonOpen(&w, '{');
    JsonKey(&w, "states");
    JsonOpen(&w, '[');
    for (int s = 0; s < kStates; s++) {
        int16_t state = static_cast<int16_t>(s + 1);
        JsonOpen(&w, '{');
        JsonField(&w, "name", StateName(state));
        JsonField(&w, "colour", Css(StateColour(state)));
        JsonField(&w, "letter", std::string(1, StateLetter(state)));
        JsonClose(&w, '}');
    }
    JsonClose(&w, ']');
    // A row's states from 0, as the states above; its arrow only for a row that changes the state
    JsonKey(&w, "rows");
    JsonOpen(&w, '[');
    for (int r = 0; r < kMosquitoRowCount; r++) {
        const MosquitoRow& row = kMosquitoRows[r];
        JsonOpen(&w, '{');
        JsonField(&w, "name", row.name);
        JsonWholeField(&w, "from", row.from - 1);
        JsonWholeField(&w, "to", row.to - 1);
        if (RowChangesState(static_cast<MosquitoRowId>(r))) {
            DiagramEdge e = EdgeGeometry(static_cast<MosquitoRowId>(r), width);
            JsonKey(&w, "start");
            Point(&w, e.from.x, e.from.y);
            JsonKey(&w, "end");
            Point(&w, e.to.x, e.to.y);
            JsonKey(&w, "tag");
            Point(&w, e.tag.x, e.tag.y);
        }
        JsonClose(&w, '}');
    }
    JsonClose(&w, ']');
    Diagram(&w, width);
    JsonKey(&w, "rules");
    JsonOpen(&w, '[');
    for (size_t i = 0; i < kRuleCount; i++) {
        const RuleField& field = kRuleFields[i];
        JsonOpen(&w, '{');
        JsonField(&w, "name", field.name);
        JsonField(&w, "unit", field.unit);
        JsonField(&w, "meaning", field.meaning);
        JsonNumberField(&w, "lowest", field.lowest);
        JsonNumberField(&w, "highest", field.highest);
        JsonFlagField(&w, "whole", field.type == RULE_INT);
        JsonField(&w, "gameText", RuleValueText(kGameRules, field));
        JsonNumberField(&w, "gameValue", RuleValue(kGameRules, field));
        JsonClose(&w, '}');
    }
    JsonClose(&w, ']');
    // The rows' switches, in the order page_rules gives them after the rules: the switch's name, its row,
    // what the machine does with the row off
    JsonKey(&w, "rowSwitches");
    JsonOpen(&w, '[');
    for (const RuleField& field : kRowSwitches.field) {
        JsonOpen(&w, '{');
        JsonField(&w, "name", field.name);
        JsonWholeField(&w, "row", field.bit);
        JsonField(&w, "off", field.meaning);
        JsonClose(&w, '}');
    }
    JsonClose(&w, ']');
    JsonKey(&w, "limits");
    JsonOpen(&w, '{');
    JsonWholeField(&w, "fps", kMostFps);
    JsonWholeField(&w, "defaultFps", kDefaultFps);
    JsonWholeField(&w, "stepFrames", kMostStepFrames);
    JsonClose(&w, '}');
    Legend(&w);
    JsonKey(&w, "switches");
    JsonOpen(&w, '[');
    for (const char* name : kSwitchNames) {
        JsonText(&w, name);
    }
    JsonClose(&w, ']');
    JsonKey(&w, "shape");
    JsonOpen(&w, '{');
    JsonWholeField(&w, "kind", SHAPE_KIND);
    JsonWholeField(&w, "colour", SHAPE_COLOUR);
    JsonWholeField(&w, "width", SHAPE_WIDTH);
    JsonWholeField(&w, "at", SHAPE_AT);
    JsonWholeField(&w, "to", SHAPE_TO);
    JsonWholeField(&w, "radius", SHAPE_RADIUS);
    JsonWholeField(&w, "hole", SHAPE_HOLE);
    JsonWholeField(&w, "length", kShapeFloats);
    JsonWholeField(&w, "line", SHAPE_LINE);
    JsonWholeField(&w, "ring", SHAPE_RING);
    JsonWholeField(&w, "label", SHAPE_LABEL);
    JsonClose(&w, '}');
    JsonKey(&w, "breakpoints");
    JsonOpen(&w, '[');
    for (const char* name : kBreakpointNames) {
        JsonText(&w, name);
    }
    JsonClose(&w, ']');
    JsonField(&w, "savedPath", kSavedPath);
    JsonClose(&w, '}');
    return Finish();
}

// --- The status and the time -----------------------------------------------------------------------------

// What the game is doing (PageStatus), where time stands and how it runs (the newest frame played, whether
// time stands in the past before it and the last input there waited for the newest, the breakpoint time
// stopped at, as the lab says it), the world's checksum as the lab prints and records it, the replay if one
// plays, and the address's query that opens this game on screen from its start: its seed, its rate when
// fixed, and the rules changed.
EMSCRIPTEN_KEEPALIVE const char* page_status() {
    JsonWriter w = Start();
    JsonOpen(&w, '{');
    JsonWholeField(&w, "status", CurrentStatus());
    JsonWholeField(&w, "frame", lab.frame);
    JsonNumberField(&w, "seconds", lab.gameSeconds);
    JsonWholeField(&w, "fps", game.fps);
    JsonWholeField(&w, "seed", lab.seed);
    JsonWholeField(&w, "rate", page.fixedFps);
    JsonFlagField(&w, "running", page.time.running);
    JsonWholeField(&w, "head", timeline.head);
    JsonFlagField(&w, "past", InPast());
    JsonFlagField(&w, "waits", page.turnedAway && InPast());
    if (timeline.hit.frame != 0 && timeline.hit.frame == lab.frame && !page.time.running) {
        char text[sizeof timeline.hit.what + 40];
        BreakText(text, sizeof text);
        JsonField(&w, "breakpoint", text);
        JsonWholeField(&w, "breakMosquito", timeline.hit.mosquito);
    }
    JsonWholeField(&w, "logged", observer.logged);
    char checksum[24];
    std::snprintf(checksum, sizeof checksum, "%016" PRIx64, lab.checksum);
    JsonField(&w, "checksum", checksum);
    // A replay's link opens its recording's game: its seed, its rate when it kept one, the rules it began by
    bool replaying = lab.replay != nullptr;
    std::string query = "seed=" + std::to_string(replaying ? lab.replay->seed : lab.seed);
    int32_t linkFps = replaying ? page.replayFps : page.fixedFps;
    if (linkFps > 0) {
        query += "&fps=" + std::to_string(linkFps);
    }
    std::string rules = ChangedRulesText(replaying ? lab.replay->rules : page.rules, "&");
    JsonField(&w, "link", rules.empty() ? query : query + "&" + rules);
    // A replay: its file, its frames, the line where a file cut short stops without its end line (0 for a
    // whole one), and how it ended: 0 while it plays, 1 once every frame agreed, 2 when a world differed,
    // which `divergence` then says
    JsonFlagField(&w, "replaying", lab.replay != nullptr);
    if (lab.replay != nullptr) {
        JsonField(&w, "replayName", page.replayName);
        JsonWholeField(&w, "replayFrames", static_cast<int64_t>(lab.replay->frames.size()));
        JsonWholeField(&w, "replayCut", lab.replay->cutAtLine);
    }
    int end = page.replayEnd == FRAME_REPLAY_OVER ? 1 : page.replayEnd == FRAME_DIVERGED ? 2 : 0;
    JsonWholeField(&w, "replayEnd", end);
    if (end == 2) {
        char text[512];
        DivergenceText(text, sizeof text);
        JsonField(&w, "divergence", text);
    }
    // Where the run met the crowd ceiling and stopped, while it has
    if (lab.ceilingAt != 0) {
        char text[256];
        CeilingText(text, sizeof text);
        JsonField(&w, "ceiling", text);
    }
    JsonClose(&w, '}');
    return Finish();
}

// --- The counts and the plot -----------------------------------------------------------------------------

// The count in each state after the last frame and the total, the game's births, bites and kills, and the
// history plot: kStates + 1 rows of `plotFrames` floats at `plot`, each a ring filled `plotted` times
EMSCRIPTEN_KEEPALIVE const char* page_counts() {
    JsonWriter w = Start();
    JsonOpen(&w, '{');
    JsonKey(&w, "counts");
    JsonOpen(&w, '[');
    for (int s = 0; s < kStates; s++) {
        JsonWhole(&w, observer.counts[s]);
    }
    JsonClose(&w, ']');
    JsonWholeField(&w, "total", observer.total);
    JsonWholeField(&w, "births", observer.births);
    JsonWholeField(&w, "bites", observer.bites);
    JsonWholeField(&w, "kills", observer.kills);
    JsonWholeField(&w, "plot", reinterpret_cast<intptr_t>(&observer.plot[0][0]));
    JsonWholeField(&w, "plotFrames", kPlotFrames);
    JsonWholeField(&w, "plotted", observer.plotted);
    JsonClose(&w, '}');
    return Finish();
}

// --- The events ------------------------------------------------------------------------------------------

// The events logged since the game started (`logged`), and from the `from`-th on at most the `most` newest
// still kept, each as a line with its cause, its frame, its kind and the mosquito it names (or -1)
EMSCRIPTEN_KEEPALIVE const char* page_events(double from, int most) {
    JsonWriter w = Start();
    int64_t logged = observer.logged;
    int64_t first = std::max({static_cast<int64_t>(from), logged - std::max(most, 0), int64_t{0}});
    JsonOpen(&w, '{');
    JsonWholeField(&w, "logged", logged);
    JsonWholeField(&w, "from", first);
    JsonKey(&w, "events");
    JsonOpen(&w, '[');
    char text[512];
    for (int64_t i = first; i < logged; i++) {
        const LabEvent* event = LoggedEvent(i);
        text[0] = '\0';
        if (event != nullptr) {
            EventText(*event, *lab.rules, text, sizeof text);
        }
        JsonOpen(&w, '{');
        JsonField(&w, "text", text);
        JsonWholeField(&w, "frame", event != nullptr ? event->frame : 0);
        JsonWholeField(&w, "kind", event != nullptr ? event->kind : -1);
        JsonWholeField(&w, "mosquito", event != nullptr ? event->mosquito : -1);
        JsonClose(&w, '}');
    }
    JsonClose(&w, ']');
    JsonClose(&w, '}');
    return Finish();
}

// --- The machine and the selected mosquito ---------------------------------------------------------------

// Each row's condition and actions read with the rules in use, the updates that took it in the last second
// of game time and in the game (for a row that keeps the state, those in which it held) and the frame it
// was last taken in, and whether the rules switch it off; the last state change of all (or null); the
// selected mosquito (or null): its state, the ways out of the state its last update began in with whether
// each was tested and held (0 not tested, 1 tested and did not hold, 2 held, 3 switched off), its distance to
// the agent and its step, its last rows, newest first, and the lab's read-out of it: its birth, its fields,
// its states so far (state from 0 and frame), latest first.
EMSCRIPTEN_KEEPALIVE const char* page_machine() {
    JsonWriter w = Start();
    JsonOpen(&w, '{');
    JsonKey(&w, "rows");
    JsonOpen(&w, '[');
    for (int r = 0; r < kMosquitoRowCount; r++) {
        const MachineEdge& edge = machineView.edges[r];
        JsonOpen(&w, '{');
        JsonField(&w, "condition", Words(kMosquitoRows[r].condition));
        JsonField(&w, "actions", Words(kMosquitoRows[r].actions));
        JsonWholeField(&w, "second", edge.lastSecond);
        JsonWholeField(&w, "game", edge.game);
        JsonWholeField(&w, "lastFrame", edge.lastFrame);
        JsonFlagField(&w, "off", RowOff(static_cast<MosquitoRowId>(r), *lab.rules));
        JsonClose(&w, '}');
    }
    JsonClose(&w, ']');
    JsonKey(&w, "last");
    if (machineView.last < kMosquitoRowCount) {
        JsonOpen(&w, '{');
        JsonWholeField(&w, "row", machineView.last);
        JsonWholeField(&w, "by", machineView.lastBy);
        JsonWholeField(&w, "frame", machineView.lastFrame);
        JsonNumberField(&w, "seconds", machineView.lastSeconds);
        JsonClose(&w, '}');
    } else {
        JsonSeparate(&w);
        page.reply += "null";
    }
    MosquitoMachine m = Selected();
    JsonKey(&w, "selected");
    if (m.found) {
        JsonOpen(&w, '{');
        JsonWholeField(&w, "id", page.selected);
        JsonWholeField(&w, "state", m.state - 1);
        JsonKey(&w, "why");
        JsonOpen(&w, '[');
        for (int i = 0; m.reported && i < m.lines; i++) {
            JsonOpen(&w, '{');
            JsonField(&w, "text", m.why[i].text);
            JsonWholeField(&w, "outcome", m.why[i].off ? 3 : !m.why[i].tested ? 0 : m.why[i].held ? 2 : 1);
            JsonClose(&w, '}');
        }
        JsonClose(&w, ']');
        JsonField(&w, "facts", std::string(m.agentText) + "; " + m.stepText);
        JsonField(&w, "born", m.bornText);
        JsonKey(&w, "fields");
        JsonOpen(&w, '[');
        for (int i = 0; i < m.fieldLines; i++) {
            JsonText(&w, m.fields[i]);
        }
        JsonClose(&w, ']');
        JsonKey(&w, "states");
        JsonOpen(&w, '[');
        for (int i = 0; i < m.states; i++) {
            JsonOpen(&w, '[');
            JsonWhole(&w, m.history[i].state - 1);
            JsonWhole(&w, m.history[i].frame);
            JsonClose(&w, ']');
        }
        JsonClose(&w, ']');
        JsonKey(&w, "traced");
        JsonOpen(&w, '[');
        for (int i = 0; i < m.traced; i++) {
            JsonWhole(&w, m.transitions[i].row);
        }
        JsonClose(&w, ']');
        JsonClose(&w, '}');
    } else {
        JsonSeparate(&w);
        page.reply += "null";
    }
    JsonClose(&w, '}');
    return Finish();
}

// --- The figures -----------------------------------------------------------------------------------------

// The figures of the game being played, as the lab's panel shows them: which game of the run it is, how
// many times the machine went from each state (a row) to each (a column), and for each state its stays in
// words with the histogram's bins; the bins in words too. `game` 0 before any game.
EMSCRIPTEN_KEEPALIVE const char* page_figures() {
    JsonWriter w = Start();
    JsonOpen(&w, '{');
    JsonWholeField(&w, "game", static_cast<int64_t>(observer.figures.size()));
    char text[160];
    StayBinsWords(text, sizeof text);
    JsonField(&w, "binsWords", text);
    if (!observer.figures.empty()) {
        const GameFigures& figures = observer.figures.back();
        JsonKey(&w, "transitions");
        JsonOpen(&w, '[');
        for (int from = 0; from < kStates; from++) {
            JsonOpen(&w, '[');
            for (int to = 0; to < kStates; to++) {
                JsonWhole(&w, figures.transitions[from][to]);
            }
            JsonClose(&w, ']');
        }
        JsonClose(&w, ']');
        JsonKey(&w, "stays");
        JsonOpen(&w, '[');
        for (int s = 0; s < kStates; s++) {
            JsonOpen(&w, '{');
            StayWords(figures, s + 1, text, sizeof text);
            JsonField(&w, "words", text);
            JsonWholeField(&w, "count", figures.stays[s]);
            JsonKey(&w, "bins");
            JsonOpen(&w, '[');
            for (int bin = 0; bin < kStayBins; bin++) {
                JsonWhole(&w, figures.stayBins[s][bin]);
            }
            JsonClose(&w, ']');
            JsonClose(&w, '}');
        }
        JsonClose(&w, ']');
    }
    JsonClose(&w, '}');
    return Finish();
}

// --- The rules -------------------------------------------------------------------------------------------

// Each rule the page plays by, in the tables' order, then each row's switch (1 on, 0 off): as text that
// reads back to it, and as a number. A replay plays by its recording's, as they stand after its last frame.
EMSCRIPTEN_KEEPALIVE const char* page_rules() {
    const Rules& rules = lab.replay != nullptr ? *lab.rules : page.rules;
    JsonWriter w = Start();
    JsonOpen(&w, '[');
    for (size_t i = 0; i < kNamedRuleCount; i++) {
        JsonOpen(&w, '{');
        JsonField(&w, "text", RuleValueText(rules, NamedRuleAt(i)));
        JsonNumberField(&w, "value", RuleValue(rules, NamedRuleAt(i)));
        JsonClose(&w, '}');
    }
    JsonClose(&w, ']');
    return Finish();
}

// --- The annotations -------------------------------------------------------------------------------------

// The annotations switched on (bit i: the tables' switch i) after the last frame, in the order they are
// drawn: `count` shapes of the tables' shape layout at `shapes`, every point and radius in the window's
// pixels where the game's camera shows it, valid until the next call; the labels' texts in their order.
// Only the frame when it is still `drawnFrame` with the same mosquito selected, whose shapes the page has.
EMSCRIPTEN_KEEPALIVE const char* page_annotations(int switchBits, double drawnFrame) {
    if (static_cast<double>(lab.frame) == drawnFrame && SelectedId() == page.shapesSelected) {
        JsonWriter w = Start();
        JsonOpen(&w, '{');
        JsonWholeField(&w, "frame", lab.frame);
        JsonClose(&w, '}');
        return Finish();
    }
    AnnotationSwitches on = kNoAnnotations;
    for (size_t i = 0; i < std::size(kSwitches); i++) {
        on.*kSwitches[i] = (switchBits >> i) & 1;
    }
    page.shapesSelected = SelectedId();
    BuildAnnotations(on, page.shapesSelected, *lab.rules, &page.shapes);
    float perPixel = CameraWorldPerPixel();
    page.shapeFloats.assign(page.shapes.size() * kShapeFloats, 0.0f);
    float* out = page.shapeFloats.data();
    JsonWriter w = Start();
    JsonOpen(&w, '{');
    JsonKey(&w, "labels");
    JsonOpen(&w, '[');
    for (const AnnotationShape& shape : page.shapes) {
        Vec2 at = CameraPixel(shape.at);
        Vec2 to = CameraPixel(shape.to);
        const float record[kShapeFloats] = {static_cast<float>(shape.kind),
                                            shape.r,
                                            shape.g,
                                            shape.b,
                                            shape.alpha,
                                            shape.width,
                                            at.x,
                                            at.y,
                                            to.x,
                                            to.y,
                                            shape.radius / perPixel,
                                            shape.hole};
        std::copy(record, record + kShapeFloats, out);
        out += kShapeFloats;
        if (shape.kind == SHAPE_LABEL) {
            JsonText(&w, shape.text);
        }
    }
    JsonClose(&w, ']');
    JsonWholeField(&w, "frame", lab.frame);
    JsonWholeField(&w, "count", static_cast<int64_t>(page.shapes.size()));
    JsonWholeField(&w, "shapes", reinterpret_cast<intptr_t>(page.shapeFloats.data()));
    JsonClose(&w, '}');
    return Finish();
}

}  // extern "C"

#endif  // __EMSCRIPTEN__
