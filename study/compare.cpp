// compare.cpp -- two runs met frame by frame: their checksums, their updates row by row, their figures; the
// runs played through the session; the report in words and in JSON.
//
// Index: a side's frame kept; two frames met; the feed (Start, Frame, End); runs played; the report.
#include "study/compare.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "study/checksum.h"
#include "study/machine_view.h"
#include "study/rule_text.h"
#include "study/session.h"
#include "world/game_state.h"

namespace {

// --- A side's frame kept -----------------------------------------------------------------------------------

// The machine's rows of `state` stand together in the table, in the order its update tests them
struct StateRows {
    // Both stay 0 for a state without rows, so loops over its rows do nothing.
    int first = 0, count = 0;
};

// Scans the whole table and takes `first` at the first hit, while `count` is still 0: hits at rows
// 3, 4 and 5 give first 3, count 3. The callers walk first to first + count, so a state's rows
// must stay adjacent in the table, or that range would take in another state's rows.
StateRows RowsOf(int16_t state) {
    StateRows rows;
    for (int r = 0; r < kMosquitoRowCount; r++) {
        if (kMosquitoRows[r].from == state) {
            rows.first = rows.count == 0 ? r : rows.first;
            rows.count++;
        }
    }
    return rows;
}

// Copies the checks of the rows belonging to the state the update began in, and no others. The
// number of checks is not stored: SideOf and DifferingRow work it out again through RowsOf(from),
// so all three must agree on the layout.
void KeepUpdate(ComparedFrames* kept, const TrackedMosquito& t) {
    ComparedUpdate update;
    update.mosquito = t.id;
    update.from = t.report.from;
    update.to = t.report.to;
    // Taken before the checks are pushed: with 5 checks already stored, this update's begin at
    // index 5.
    update.firstCheck = static_cast<uint32_t>(kept->checks.size());
    StateRows rows = RowsOf(t.report.from);
    for (int r = rows.first; r < rows.first + rows.count; r++) {
        kept->checks.push_back(t.report.rows[r]);
    }
    kept->updates.push_back(update);
}

// The frame's updates in list order: the living as the list holds them, the sprayed among them by their ids,
// which rise along the list
void KeepFrame(ComparedFrames* kept, int64_t frame, uint64_t checksum, const Observer& seen, bool updates) {
    ComparedFrame f;
    f.frame = frame;
    f.checksum = checksum;
    // The frame owns a slice of the shared `updates`: 40 stored before and 43 after give
    // firstUpdate 40 and updates 3. When `updates` is false the slice is empty.
    f.firstUpdate = static_cast<uint32_t>(kept->updates.size());
    if (updates) {
        size_t living = 0, sprayed = 0;
        while (living < seen.tracked.size() || sprayed < seen.sprayed.size()) {
            // One merge step over two lists with rising ids: living 2, 5, 9 and sprayed 4, 7 come
            // out as 2, 4, 5, 7, 9. The sizes are tested before the ids, so neither list is read
            // past its end. MeetDecisions relies on this order to pair the two sides' mosquitoes.
            bool takeSprayed =
                living == seen.tracked.size() ||
                (sprayed < seen.sprayed.size() && seen.sprayed[sprayed].id < seen.tracked[living].id);
            const TrackedMosquito& t = takeSprayed ? seen.sprayed[sprayed++] : seen.tracked[living++];
            if (t.reported) {
                KeepUpdate(kept, t);
            }
        }
    }
    f.updates = static_cast<uint32_t>(kept->updates.size()) - f.firstUpdate;
    kept->frames.push_back(f);
}

// --- Two frames met ----------------------------------------------------------------------------------------

DecisionSide SideOf(const ComparedFrames& kept, const ComparedUpdate* update, int row) {
    DecisionSide side;
    if (update == nullptr) {
        // A side without an update keeps its default values, with `updated` left unset for the
        // report to test.
        return side;
    }
    side.updated = true;
    side.from = update->from;
    side.to = update->to;
    // A row equal to kMosquitoRowCount means no single row is to blame, so there is no check to
    // show.
    if (row < kMosquitoRowCount) {
        // `row` counts from the table's start, the stored checks from the state's first row: row 5
        // of a state whose rows start at 3 is at firstCheck + 2.
        side.check =
            kept.checks[update->firstCheck + static_cast<uint32_t>(row - RowsOf(update->from).first)];
    }
    return side;
}

// The first row of two updates of one mosquito whose outcome differs, or -1; kMosquitoRowCount when they
// began in other states
int DifferingRow(const ComparedFrames& a, const ComparedUpdate& ua, const ComparedFrames& b,
                 const ComparedUpdate& ub) {
    // Updates from different states went through different rows, so their checks cannot be set
    // side by side.
    if (ua.from != ub.from) {
        return kMosquitoRowCount;
    }
    StateRows rows = RowsOf(ua.from);
    for (int k = 0; k < rows.count; k++) {
        const RowCheck& ca = a.checks[ua.firstCheck + static_cast<uint32_t>(k)];
        const RowCheck& cb = b.checks[ub.firstCheck + static_cast<uint32_t>(k)];
        // Only the outcome counts. Two runs may measure other values, or hold them against other
        // bounds, and still agree here until a row is tested or holds on just one side.
        if (ca.tested != cb.tested || ca.held != cb.held) {
            return rows.first + k;
        }
    }
    return -1;
}

// Looks for the first decision where the two frames part; `kept[side]` holds each side's frame
void MeetDecisions(Comparison* c, const ComparedFrames* kept[kCompareSides],
                   const ComparedFrame* frame[kCompareSides]) {
    // One cursor per side, both moving up the ids. The walk stops at the first difference, so the
    // decision recorded is that of the lowest id that differs in this frame.
    uint32_t i[kCompareSides] = {0, 0};
    auto updateAt = [&](int s) -> const ComparedUpdate* {
        // Null once the side's slice is used up; the other side may still have updates left.
        return i[s] < frame[s]->updates ? &kept[s]->updates[frame[s]->firstUpdate + i[s]] : nullptr;
    };
    for (;;) {
        const ComparedUpdate* u[kCompareSides] = {updateAt(SIDE_A), updateAt(SIDE_B)};
        if (u[SIDE_A] == nullptr && u[SIDE_B] == nullptr) {
            return;
        }
        // Stays at kMosquitoRowCount when the mosquito was updated on one side only, and becomes
        // ROW_NONE below.
        int row = kMosquitoRowCount;
        int32_t mosquito = -1;
        if (u[SIDE_A] != nullptr && u[SIDE_B] != nullptr && u[SIDE_A]->mosquito == u[SIDE_B]->mosquito) {
            row = DifferingRow(*kept[SIDE_A], *u[SIDE_A], *kept[SIDE_B], *u[SIDE_B]);
            mosquito = u[SIDE_A]->mosquito;
            // The same outcome on both sides: both cursors move on together, which keeps the
            // pairing by id.
            if (row < 0) {
                i[SIDE_A]++;
                i[SIDE_B]++;
                continue;
            }
        } else {
            // Updated on one side only: the lower id is the one the other side lacks
            int alone =
                u[SIDE_B] == nullptr || (u[SIDE_A] != nullptr && u[SIDE_A]->mosquito < u[SIDE_B]->mosquito)
                    ? SIDE_A
                    : SIDE_B;
            // With A at id 4 and B at id 6, B has no update for 4, since its ids only rise from
            // here; A is the one alone.
            mosquito = u[alone]->mosquito;
            // The other pointer may stand at a different mosquito's update. Clearing it makes
            // SideOf report that side as not updated, rather than show the wrong mosquito.
            u[1 - alone] = nullptr;
        }
        FirstDecision& d = c->decision;
        d.found = true;
        d.frame = frame[SIDE_A]->frame;
        d.mosquito = mosquito;
        // ROW_NONE covers two cases, told apart by the sides: both updated means they began in
        // different states, one updated means the mosquito was missing from the other side.
        d.row = row < kMosquitoRowCount ? static_cast<MosquitoRowId>(row) : ROW_NONE;
        for (int s = 0; s < kCompareSides; s++) {
            d.sides[s] = SideOf(*kept[s], u[s], row);
        }
        return;
    }
}

// Takes one pair of frames. The parting of the worlds and the first decision are looked for
// independently, each until it is found, so either can come first and later pairs do not overwrite
// them.
void Meet(Comparison* c, const ComparedFrames* kept[kCompareSides], const ComparedFrame* frame[kCompareSides],
          bool played) {
    // The pair of starts is met like a frame but not counted.
    c->compared += played ? 1 : 0;
    if (!c->worldsParted && frame[SIDE_A]->checksum != frame[SIDE_B]->checksum) {
        c->worldsParted = true;
        c->worldsPartAt = frame[SIDE_A]->frame;
        c->checksums[SIDE_A] = frame[SIDE_A]->checksum;
        c->checksums[SIDE_B] = frame[SIDE_B]->checksum;
    }
    if (!c->decision.found) {
        MeetDecisions(c, kept, frame);
    }
}

// Whether a frame still needs its updates kept: until the first decision is found
bool KeepsUpdates(const Comparison& c) {
    // Once a decision is found MeetDecisions is not called again, so later frames are kept with
    // their checksum alone and the waiting store grows much more slowly.
    return !c.decision.found;
}

// A side's frame met with the other's waiting one, or kept to wait for it; a start (no `seen`) is no frame
// played
void Feed(Comparison* c, CompareSide side, int64_t frame, uint64_t checksum, const Observer* seen) {
    // The two sides may be fed in turn or one whole run after the other. If A feeds its start and
    // three frames first, four entries wait; B's start then meets entry 0, its first frame entry
    // 1, and so on. Pairing goes by order of arrival and the frame numbers are not checked, so
    // both sides must be fed the same sequence.
    ComparedFrames& waiting = c->waiting;
    // Stands in for a start's missing observer: it tracks nothing, so the start is kept without
    // updates.
    static const Observer kNothingSeen;
    const Observer& watched = seen != nullptr ? *seen : kNothingSeen;
    if (waiting.head == waiting.frames.size() || c->ahead == side) {
        // Emptied only when every waiting frame has been met, because the frames still waiting
        // refer to their updates and checks by index.
        if (waiting.head == waiting.frames.size()) {
            waiting.Clear();
        }
        // With nothing left waiting, either side may become the one ahead.
        c->ahead = side;
        KeepFrame(&waiting, frame, checksum, watched, KeepsUpdates(*c));
        return;
    }
    // Holds just the frame being met, so the side behind does not pile up frames of its own.
    c->meeting.Clear();
    KeepFrame(&c->meeting, frame, checksum, watched, KeepsUpdates(*c));
    const ComparedFrames* kept[kCompareSides];
    const ComparedFrame* met[kCompareSides];
    // From here `side` is not the one ahead, so the two assignments to each array fill both
    // places, and Meet gets A and B in their own places whichever came first.
    kept[c->ahead] = &waiting;
    met[c->ahead] = &waiting.frames[waiting.head];
    kept[side] = &c->meeting;
    met[side] = &c->meeting.frames[0];
    Meet(c, kept, met, seen != nullptr);
    // The met frame stays in the store; the head passes over it until the store is cleared as a
    // whole.
    waiting.head++;
}

}  // namespace

// --- The feed ----------------------------------------------------------------------------------------------

void StartComparison(Comparison* comparison) {
    // The two stores are moved out before the reset and back after it, so the reset does not throw
    // away the memory they have grown; Clear then drops the old frames.
    ComparedFrames waiting = std::move(comparison->waiting);
    ComparedFrames meeting = std::move(comparison->meeting);
    *comparison = Comparison{};
    comparison->waiting = std::move(waiting);
    comparison->meeting = std::move(meeting);
    comparison->waiting.Clear();
    comparison->meeting.Clear();
}

// Feeds the world before any frame is played. Both sides must give a start or neither: with one
// alone, each later frame would meet the other side's neighbouring one.
void CompareStart(Comparison* comparison, CompareSide side, int64_t frame, uint64_t checksum) {
    Feed(comparison, side, frame, checksum, nullptr);
}

// What is needed of `seen` is copied during the call, so the caller may play on and change its
// observer afterwards.
void CompareFrame(Comparison* comparison, CompareSide side, int64_t frame, uint64_t checksum,
                  const Observer& seen) {
    Feed(comparison, side, frame, checksum, &seen);
}

// Copies what the report needs, so the observer and session can be reset for the next run. It has
// to be called while both still describe the run that ended.
void EndComparedSide(Comparison* comparison, CompareSide side, const Observer& seen,
                     const LabSession& session) {
    ComparedRunEnd& end = comparison->ends[side];
    end.ended = true;
    end.frames = seen.frame;
    end.figures = RunFigures(seen.figures);
    // Replaced by a fresh vector, not just cleared: the list of stays is not used by the report,
    // and its storage is let go too.
    end.figures.entered = std::vector<StayEntry>();
    end.outcome = RunOutcome(session, seen);
    char outcome[512];
    OutcomeJson(outcome, sizeof outcome, false, session, seen);
    end.outcomeJson = outcome;
    end.births = seen.births;
    end.bites = seen.bites;
    end.kills = seen.kills;
    end.peak = seen.peak;
}

const char* FirstToPart(const Comparison& c) {
    // Strictly before: worlds parting at frame 119 with a decision at 120 give "worlds", but both
    // at 120 give "decision". CompareText tells the three answers apart by their first letter.
    if (c.worldsParted && (!c.decision.found || c.worldsPartAt < c.decision.frame)) {
        return "worlds";
    }
    return c.decision.found ? "decision" : "none";
}

// --- Runs played -------------------------------------------------------------------------------------------

bool PlayComparedRun(Comparison* comparison, CompareSide side, const ComparedRun& run, std::string* error) {
    // A fresh start of the lab for each run, as a lone run in its own process; the outputs stay the caller's
    FILE* jsonl = observer.jsonl;
    observer = Observer{};
    observer.jsonl = jsonl;
    machineView = MachineView{};
    // The game's variables as a process starts (a new game keeps some, the rate's meter among them); the
    // new game replaces the lists
    GameState fresh;
    fresh.agentes = game.agentes;
    fresh.pocas = game.pocas;
    fresh.mosquitos = game.mosquitos;
    game = fresh;
    lab.replay = run.replay;
    lab.replayName = run.replayName;
    lab.rules = run.rules;
    lab.rate = RATE_FIXED;
    lab.fixedFps = run.fps;
    // CompareFrame is given lab.checksum after each frame, so it has to be brought up to date each
    // time. It is switched off again at the end of the run.
    lab.checksumEachFrame = true;
    // Comes after the settings above and before CompareStart, which takes the checksum of the new
    // world as frame 0.
    StartLab(run.seed);
    CompareStart(comparison, side, 0, lab.checksum);

    int64_t frames = run.frames;
    // For a replay, no length or one too long means the whole recording: of 500 frames, 0 and 800
    // both play 500, and 200 plays 200. Without a replay a length of 0 plays nothing.
    if (run.replay != nullptr && (frames <= 0 || frames > static_cast<int64_t>(run.replay->frames.size()))) {
        frames = static_cast<int64_t>(run.replay->frames.size());
    }
    Player player;
    player.kind = run.player;
    bool played = true;
    for (int64_t f = 0; f < frames; f++) {
        // A recording brings its own input, so the player acts only in a run without one.
        if (run.replay == nullptr) {
            PlayerAct(&player);
        }
        FrameResult result = PlayLabFrame(kNoDrawing);
        // Any other result ends the run without feeding a frame; the return value stays true and
        // `error` is left as it was.
        if (result != FRAME_PLAYED && result != FRAME_DIVERGED && result != FRAME_CEILING) {
            break;
        }
        // Fed before the result is looked at further, so the frame at which a replay diverged or
        // the ceiling was met is still compared.
        CompareFrame(comparison, side, lab.frame, lab.checksum, observer);
        if (run.counts != nullptr) {
            FrameCounts counts;
            counts.seconds = lab.gameSeconds;
            std::copy(std::begin(observer.counts), std::end(observer.counts), counts.states);
            counts.total = observer.total;
            run.counts->push_back(counts);
        }
        // The stop conditions are judged on a normally played frame alone, so a divergence or the
        // ceiling is reported as such below.
        lab.end = run.stop != nullptr && result == FRAME_PLAYED ? StopReason(*run.stop) : nullptr;
        if (lab.end != nullptr) {
            break;
        }
        if (result == FRAME_DIVERGED || result == FRAME_CEILING) {
            char text[512];
            if (result == FRAME_DIVERGED) {
                DivergenceText(text, sizeof text);
            } else {
                CeilingText(text, sizeof text);
            }
            *error = text;
            // Reaching the ceiling counts as played, although `error` then holds its text; only a
            // divergence returns false. A caller cannot take a filled `error` alone for a failure.
            played = result == FRAME_CEILING;
            comparison->ends[side].ceiling = result == FRAME_CEILING;
            break;
        }
    }
    // Reached from every way out of the loop, so a diverged run has its figures too, and done
    // while lab.replay is still set.
    EndComparedSide(comparison, side, observer);
    lab.replay = nullptr;
    lab.checksumEachFrame = false;
    return played;
}

// --- The report --------------------------------------------------------------------------------------------

namespace {

const char* const kSideNames[kCompareSides] = {"A", "B"};

// The attribute lets the compiler check the arguments against the format. The result is cut at
// 1023 characters without notice, so longer texts are put together from several calls.
std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Takes indices of the transitions table, which start at 0 while states start at 1: 0 and 1 give
// the names of states 1 and 2 joined by "_to_".
std::string MoveName(int from, int to) {
    return std::string(StateName(static_cast<int16_t>(from + 1))) + "_to_" +
           StateName(static_cast<int16_t>(to + 1));
}

// One side of the first decision, for a person
std::string SideText(const FirstDecision& d, int s, const CompareLabels& labels) {
    const DecisionSide& side = d.sides[s];
    std::string text = Printed("  %s (%s): ", kSideNames[s], labels.names[s].c_str());
    if (!side.updated) {
        return text + "not updated in this frame\n";
    }
    // Must return before the table is indexed, since ROW_NONE stands for no row.
    if (d.row == ROW_NONE) {
        return text + Printed("%s -> %s\n", StateName(side.from), StateName(side.to));
    }
    const MosquitoRow& row = kMosquitoRows[d.row];
    // A row that was not reached has no measurement to print, so just the state change is given.
    if (!side.check.tested) {
        return text + Printed("not tested (an earlier row decided); %s -> %s\n", StateName(side.from),
                              StateName(side.to));
    }
    if (side.check.off) {
        // No margin: the row does not fire, however near its bound the value stands
        return text + Printed("%s %s, bound %s: switched off, never fires; %s -> %s\n", row.measured,
                              ShortestText(side.check.value).c_str(), ShortestText(side.check.bound).c_str(),
                              StateName(side.from), StateName(side.to));
    }
    return text + Printed("%s %s, bound %s: %s, margin %s; %s -> %s\n", row.measured,
                          ShortestText(side.check.value).c_str(), ShortestText(side.check.bound).c_str(),
                          side.check.held ? "held" : "did not hold", ShortestText(side.Margin()).c_str(),
                          StateName(side.from), StateName(side.to));
}

}  // namespace

std::string CompareText(const Comparison& c, const CompareLabels& labels) {
    std::string text;
    // Frame 0 is the start fed before play, so a parting there means the worlds were already
    // different when play began.
    if (c.worldsParted && c.worldsPartAt == 0) {
        text += Printed("The worlds differ from the start, before frame 1 (checksums %016" PRIx64
                        " and %016" PRIx64 ").\n",
                        c.checksums[SIDE_A], c.checksums[SIDE_B]);
    } else if (c.worldsParted) {
        text +=
            Printed("The worlds part at frame %" PRId64 " (checksums %016" PRIx64 " and %016" PRIx64 ").\n",
                    c.worldsPartAt, c.checksums[SIDE_A], c.checksums[SIDE_B]);
    } else {
        text += Printed("The worlds are the same at every one of the %" PRId64 " frames both played.\n",
                        c.compared);
    }
    const FirstDecision& d = c.decision;
    if (!d.found) {
        text += "No decision of the machine differs.\n";
    } else if (d.row == ROW_NONE) {
        // Without a row, two updated sides can only have begun in different states; see
        // MeetDecisions.
        bool both = d.sides[SIDE_A].updated && d.sides[SIDE_B].updated;
        text += Printed("The first decision that differs: frame %" PRId64 ", mosquito #%d, %s:\n", d.frame,
                        d.mosquito, both ? "in another state on each side" : "updated on one side only");
    } else {
        // The condition names its rule rather than either side's value of it
        std::string condition = kMosquitoRows[d.row].condition;
        // Drops the braces and keeps what they enclose: "d < {r}" is printed as "d < r".
        condition.erase(
            std::remove_if(condition.begin(), condition.end(), [](char c) { return c == '{' || c == '}'; }),
            condition.end());
        text += Printed("The first decision that differs: frame %" PRId64 ", mosquito #%d, row %s (%s):\n",
                        d.frame, d.mosquito, kMosquitoRows[d.row].name, condition.c_str());
    }
    for (int s = 0; d.found && s < kCompareSides; s++) {
        text += SideText(d, s, labels);
    }
    const char* first = FirstToPart(c);
    if (first[0] == 'w' && d.found) {
        // At least 1 here, because FirstToPart answers "worlds" only for an earlier frame: worlds
        // at 118 and a decision at 120 give "2 frames".
        int64_t before = d.frame - c.worldsPartAt;
        text += Printed("The worlds parted first, %" PRId64 " frame%s before any decision did.\n", before,
                        before == 1 ? "" : "s");
    } else if (first[0] == 'w') {
        text += "The worlds parted with no decision of the machine differing.\n";
    } else if (first[0] == 'd' && c.worldsParted && c.worldsPartAt == d.frame) {
        // When the worlds part later than the decision, or not at all, no line is added.
        text += "The decision came first: it parted the worlds in its own frame.\n";
    }
    text += "How the games ended, A then B:\n";
    for (int s = 0; s < kCompareSides; s++) {
        const ComparedRunEnd& end = c.ends[s];
        std::string outcome =
            std::string(end.outcome.outcome) == "playing" ? "still playing" : end.outcome.outcome;
        text += Printed("  %s: %s at frame %" PRId64 " (%.2f s); kills %" PRId64 ", bites %" PRId64
                        ", births %" PRId64 ", largest crowd %d\n",
                        kSideNames[s], outcome.c_str(), end.outcome.at.frame, end.outcome.at.seconds,
                        end.kills, end.bites, end.births, end.peak);
    }
    std::string moves;
    const GameFigures& a = c.ends[SIDE_A].figures;
    const GameFigures& b = c.ends[SIDE_B].figures;
    for (int from = 0; from < kStates; from++) {
        for (int to = 0; to < kStates; to++) {
            // The diagonal is passed over, as staying in a state is no change of state.
            if (from != to && a.transitions[from][to] != b.transitions[from][to]) {
                // The difference is printed with its sign: 12 in A and 9 in B end in (-3).
                moves += Printed("  %s -> %s: %" PRId64 " and %" PRId64 " (%+" PRId64 ")\n",
                                 StateName(static_cast<int16_t>(from + 1)),
                                 StateName(static_cast<int16_t>(to + 1)), a.transitions[from][to],
                                 b.transitions[from][to], b.transitions[from][to] - a.transitions[from][to]);
            }
        }
    }
    text += moves.empty() ? "The state changes are the same, move by move.\n"
                          : "The state changes that differ, A then B (B - A):\n" + moves;
    return text;
}

std::string JsonText(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            quoted += Printed("\\u%04x", static_cast<unsigned char>(c));
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string CompareJson(const Comparison& c) {
    std::string json = Printed("{\"frames\":%" PRId64 ",\"worlds_part\":", c.compared);
    json += c.worldsParted
                ? Printed("{\"frame\":%" PRId64 ",\"checksums\":[\"%016" PRIx64 "\",\"%016" PRIx64 "\"]}",
                          c.worldsPartAt, c.checksums[SIDE_A], c.checksums[SIDE_B])
                : "null";
    json += ",\"decision\":";
    const FirstDecision& d = c.decision;
    if (!d.found) {
        json += "null";
    } else {
        json += Printed("{\"frame\":%" PRId64 ",\"mosquito\":%d,\"row\":", d.frame, d.mosquito);
        // The row is null where no single row decided, so a reader must look at the sides'
        // `updated`, `from` and `to` instead.
        json += d.row == ROW_NONE ? "null" : JsonText(kMosquitoRows[d.row].name);
        json += ",\"sides\":[";
        // Both sides are written in full, even one not updated: its other fields are then defaults
        // and mean nothing.
        for (int s = 0; s < kCompareSides; s++) {
            const DecisionSide& side = d.sides[s];
            json += Printed("%s{\"updated\":%s,\"from\":\"%s\",\"to\":\"%s\",\"tested\":%s,\"held\":%s,"
                            "\"off\":%s,",
                            s > 0 ? "," : "", side.updated ? "true" : "false", StateName(side.from),
                            StateName(side.to), side.check.tested ? "true" : "false",
                            side.check.held ? "true" : "false", side.check.off ? "true" : "false");
            json += "\"value\":" + ShortestText(side.check.value) +
                    ",\"bound\":" + ShortestText(side.check.bound) +
                    ",\"margin\":" + ShortestText(side.Margin()) + "}";
        }
        json += "]}";
    }
    json += Printed(",\"first\":\"%s\",\"runs\":[", FirstToPart(c));
    for (int s = 0; s < kCompareSides; s++) {
        const ComparedRunEnd& end = c.ends[s];
        // The outcome is JSON already and goes in unquoted, or as null when it is empty. It comes
        // from a 512-byte buffer in EndComparedSide, so it fits within Printed's limit along with
        // the rest.
        json += Printed("%s{\"frames\":%" PRId64 ",\"crowd_ceiling\":%s,\"outcome\":%s,\"transitions\":{",
                        s > 0 ? "," : "", end.frames, end.ceiling ? "true" : "false",
                        end.outcomeJson.empty() ? "null" : end.outcomeJson.c_str());
        bool firstMove = true;
        for (int from = 0; from < kStates; from++) {
            for (int to = 0; to < kStates; to++) {
                // Each run lists all its moves, those with a count of 0 included, so both objects
                // have the same keys.
                if (from != to) {
                    json += Printed("%s\"%s\":%" PRId64, firstMove ? "" : ",", MoveName(from, to).c_str(),
                                    end.figures.transitions[from][to]);
                    firstMove = false;
                }
            }
        }
        json += "}}";
    }
    // This second list holds just the moves whose counts differ, as [from, to, A, B], and is empty
    // when the runs agree.
    json += "],\"transitions\":[";
    bool firstMove = true;
    for (int from = 0; from < kStates; from++) {
        for (int to = 0; to < kStates; to++) {
            int64_t a = c.ends[SIDE_A].figures.transitions[from][to];
            int64_t b = c.ends[SIDE_B].figures.transitions[from][to];
            if (from != to && a != b) {
                json += Printed("%s[\"%s\",\"%s\",%" PRId64 ",%" PRId64 "]", firstMove ? "" : ",",
                                StateName(static_cast<int16_t>(from + 1)),
                                StateName(static_cast<int16_t>(to + 1)), a, b);
                firstMove = false;
            }
        }
    }
    return json + "]}";
}
