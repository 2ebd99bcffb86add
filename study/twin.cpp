// twin.cpp -- the two futures of a twin run: parked and swapped in, forked, played frame by frame at one
// rate, compared, and saved as recordings.
//
// Index: swapping the live and the parked future; forking; playing both; comparing; saving; the end.
#include "study/twin.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "study/game_figures.h"
#include "study/interventions.h"
#include "study/limits.h"
#include "study/rule_text.h"
#include "world/list.h"

TwinRun twin;

namespace {

// --- Swapping the live and the parked future ---------------------------------------------------------------

// A run's own part of the timeline; the breakpoints and the selection are the window's
void SwapTimelines(Timeline& a, Timeline& b) {
    std::swap(a.history, b.history);
    std::swap(a.keyframes, b.keyframes);
    std::swap(a.head, b.head);
    std::swap(a.headFps, b.headFps);
    std::swap(a.tally, b.tally);
    std::swap(a.hit, b.hit);
    std::swap(a.cutBackTo, b.cutBackTo);
}

// The parked future into the lab's globals and the live one out: the world's list heads change hands, so no
// record is copied, and nothing is allocated
void SwapSides() {
    ParkedRun& other = twin.other;
    std::swap(game, other.game);
    // The frame-rate meter measures the window, whichever future it shows
    std::swap(game.fps, other.game.fps);
    std::swap(game.frameCount, other.game.frameCount);
    std::swap(game.lastFpsTime, other.game.lastFpsTime);
    std::swap(game.meterPhase, other.game.meterPhase);
    LabRandomState random = SaveLabRandom();
    RestoreLabRandom(other.random);
    other.random = random;
    std::swap(observer, other.observer);
    std::swap(machineView, other.machine);
    std::swap(lab, other.session);
    std::swap(lab.rate, other.session.rate);
    std::swap(lab.fixedFps, other.session.fixedFps);
    // A session's changed rules are its own record's, wherever the record now stands
    if (lab.rules == &other.session.changedRules) {
        lab.rules = &lab.changedRules;
    }
    if (other.session.rules == &lab.changedRules) {
        other.session.rules = &other.session.changedRules;
    }
    SwapTimelines(timeline, other.timeline);
    std::swap(twin.liveName, twin.otherName);
}

bool WritesFiles(const LabSession& session, const Observer& watcher) {
    return session.record.file != nullptr || session.trace != nullptr || session.summary != nullptr ||
           watcher.jsonl != nullptr;
}

template <typename Record, typename RemoveFn> void ReleaseList(List<Record>*& list, RemoveFn remove) {
    if (list != nullptr) {
        ListClear(list, remove);
        delete list;
        list = nullptr;
    }
}

void ReleaseParked() {
    ParkedRun& other = twin.other;
    ReleaseList(other.game.agentes, RemoveAgente);
    ReleaseList(other.game.pocas, RemovePoca);
    ReleaseList(other.game.mosquitos, RemoveMosquito);
    other = ParkedRun{};
    twin.on = false;
}

// --- Forking -----------------------------------------------------------------------------------------------

// What a run's recording holds up to a frame: its frames, and the inputs, rule changes and interventions
// applied by then
struct Extent {
    int64_t frames = 0;
    size_t inputs = 0;
    size_t ruleChanges = 0;
    size_t interventions = 0;
};

// Up to frame `frame` of `played`: with `beyond`, also what it holds after that frame (the inputs, rule
// changes and interventions given with time stopped at the newest frame, which the world already has)
Extent ExtentAt(const Recording& played, int64_t frame, bool beyond) {
    Extent e;
    e.frames = std::clamp<int64_t>(frame, 0, static_cast<int64_t>(played.frames.size()));
    if (beyond) {
        e.inputs = played.inputs.size();
        e.ruleChanges = played.ruleChanges.size();
        e.interventions = played.interventions.size();
        return e;
    }
    if (e.frames > 0) {
        const RecordedFrame& last = played.frames[static_cast<size_t>(e.frames - 1)];
        e.inputs = size_t{last.firstInput} + last.inputCount;
    }
    while (e.ruleChanges < played.ruleChanges.size() && played.ruleChanges[e.ruleChanges].frame <= e.frames) {
        e.ruleChanges++;
    }
    while (e.interventions < played.interventions.size() &&
           played.interventions[e.interventions].frame <= e.frames) {
        e.interventions++;
    }
    return e;
}

// How much the live run has applied at the frame it stands at
Extent LiveExtent() {
    bool beyond = lab.replay == nullptr
                      ? !InPast()
                      : lab.replayEnded && lab.frame == static_cast<int64_t>(lab.replay->frames.size());
    return ExtentAt(Played(), lab.frame, beyond);
}

Recording Cut(const Recording& played, const Extent& e) {
    Recording cut;
    cut.version = played.version;
    cut.seed = played.seed;
    cut.rules = played.rules;
    cut.frames.assign(played.frames.begin(), played.frames.begin() + e.frames);
    cut.inputs.assign(played.inputs.begin(), played.inputs.begin() + static_cast<std::ptrdiff_t>(e.inputs));
    cut.ruleChanges.assign(played.ruleChanges.begin(),
                           played.ruleChanges.begin() + static_cast<std::ptrdiff_t>(e.ruleChanges));
    cut.interventions.assign(played.interventions.begin(),
                             played.interventions.begin() + static_cast<std::ptrdiff_t>(e.interventions));
    return cut;
}

// Why the change cannot be made to the world as it stands, or ""
std::string ChangeRefusal(const TwinChange& change) {
    switch (change.kind) {
    case TWIN_SAME:
        return "";
    case TWIN_RULE:
        return change.rule < kNamedRuleCount && RuleAccepts(NamedRuleAt(change.rule), change.value)
                   ? ""
                   : "the change is not one the rules accept";
    case TWIN_INTERVENTION: {
        std::string reason = InterventionRefusal(change.intervention);
        if (reason.empty() && lab.interventions >= kMostInterventions) {
            reason =
                "the recording holds its most interventions (" + std::to_string(kMostInterventions) + ")";
        }
        return reason.empty() ? "" : InterventionWords(change.intervention) + ": " + reason;
    }
    }
    return "the change is of no kind a fork makes";
}

void ApplyChange(const TwinChange& change) {
    std::string reason;
    switch (change.kind) {
    case TWIN_SAME:
        break;
    case TWIN_RULE:
        ChangeLabRule(NamedRuleAt(change.rule), change.value);
        break;
    case TWIN_INTERVENTION:
        // B's world is the one ChangeRefusal asked, and B replays nothing: it applies
        LabIntervene(change.intervention, &reason);
        break;
    }
}

// --- Comparing ---------------------------------------------------------------------------------------------

const Recording& PlayedBy(const ParkedRun& run) {
    return run.session.replay != nullptr ? *run.session.replay : run.timeline.history;
}

CompareSide SideOf(char name) {
    return name == 'A' ? SIDE_A : SIDE_B;
}

// The decisions compared anew from the frame both futures stand at
void StartDecisions() {
    StartComparison(&twin.decisions);
    twin.decisionsFrom = lab.frame;
    CompareStart(&twin.decisions, SideOf(twin.liveName), lab.frame, lab.checksum);
    CompareStart(&twin.decisions, SideOf(twin.otherName), twin.other.session.frame,
                 twin.other.session.checksum);
    twin.fed[SideOf(twin.liveName)] = lab.frame;
    twin.fed[SideOf(twin.otherName)] = twin.other.session.frame;
    twin.reportFed = -1;
}

// The frame the future in the globals has just played, to the comparison of decisions, when it is the next
// one that future owes it
void Feed() {
    CompareSide side = SideOf(twin.liveName);
    if (lab.frame == twin.fed[side] + 1) {
        CompareFrame(&twin.decisions, side, lab.frame, lab.checksum, observer);
        twin.fed[side] = lab.frame;
    }
}

// The two histories' checksums frame by frame, from where they were last compared; a new future forked in
// either (an input in the past) takes the comparison back to its frame, and the decisions' with it
void Compare() {
    Timeline& parked = twin.other.timeline;
    int64_t cut = std::min(timeline.cutBackTo, parked.cutBackTo);
    timeline.cutBackTo = INT64_MAX;
    parked.cutBackTo = INT64_MAX;
    if (cut < std::max(twin.fed[SIDE_A], twin.fed[SIDE_B])) {
        StartDecisions();
    }
    twin.compared = std::min(twin.compared, cut);
    if (twin.firstDiffers > twin.compared) {
        twin.firstDiffers = 0;
    }
    if (twin.firstDiffers != 0) {
        return;
    }
    const Recording& live = Played();
    const Recording& other = PlayedBy(twin.other);
    int64_t upTo = std::min({timeline.head, parked.head, static_cast<int64_t>(live.frames.size()),
                             static_cast<int64_t>(other.frames.size())});
    while (twin.compared < upTo) {
        size_t i = static_cast<size_t>(twin.compared++);
        if (live.frames[i].checksum != other.frames[i].checksum) {
            twin.firstDiffers = twin.compared;
            return;
        }
    }
}

// --- Playing both ------------------------------------------------------------------------------------------

// One frame of the future in the globals; a new frame of it plays at `fps` when that is not 0 (the rate the
// other future played it at), drawing nothing in either case
FrameResult PlayAt(const FrameDrawing& drawing, int32_t fps, bool* stopped) {
    bool fresh = lab.replay == nullptr && !InPast();
    if (!fresh || fps <= 0) {
        return TimelineFrame(drawing, stopped);
    }
    int32_t measured = game.fps;
    RateMode rate = lab.rate;
    game.fps = fps;
    // The session leaves a measured rate as it finds it
    lab.rate = RATE_MEASURED;
    FrameResult result = TimelineFrame(drawing, stopped);
    lab.rate = rate;
    game.fps = measured;
    return result;
}

// The rate frame `frame` of a run was played at, or 0 when it has not played it
int32_t RateOf(const Recording& played, int64_t head, int64_t frame) {
    if (frame < 1 || frame > head || frame > static_cast<int64_t>(played.frames.size())) {
        return 0;
    }
    return played.frames[static_cast<size_t>(frame - 1)].fps;
}

// With the other future swapped in: its next frame, at the rate the live one (parked meanwhile) played it
FrameResult OtherFrame() {
    int64_t next = lab.frame + 1;
    int32_t kept = game.fps;
    FrameResult result =
        PlayAt(kNoDrawing, RateOf(PlayedBy(twin.other), twin.other.timeline.head, next), nullptr);
    game.fps = kept;
    Feed();
    if (lab.replay != nullptr && lab.frame == static_cast<int64_t>(lab.replay->frames.size())) {
        EndReplay();
    }
    return result;
}

// With a future in the globals: to `frame`, as GoToFrame takes it there, and past its newest frame too when
// `playsNew` (the other future catching up, at the live one's rates). The frames past those the comparison
// of decisions has been fed are played one at a time and fed to it; no breakpoint stops them.
bool SideTo(int64_t frame, bool playsNew) {
    int64_t last = playsNew ? frame : std::min(frame, timeline.head);
    int64_t fed = twin.fed[SideOf(twin.liveName)];
    if (last <= fed) {
        return GoToFrame(last) && lab.frame == last;
    }
    if (!GoToFrame(std::min(fed, timeline.head))) {
        return false;
    }
    BreakHit hit = timeline.hit;
    FrameResult result = FRAME_PLAYED;
    while (lab.frame < last && (result == FRAME_PLAYED || result == FRAME_CEILING)) {
        int64_t before = lab.frame;
        if (playsNew) {
            result = OtherFrame();
        } else {
            result = TimelineFrame(kNoDrawing);
            Feed();
        }
        if (lab.frame == before) {
            break;
        }
    }
    timeline.hit = hit;
    return lab.frame == last;
}

}  // namespace

int TwinChangeText(const TwinChange& change, char* text, size_t size) {
    const Intervention& i = change.intervention;
    if (change.kind == TWIN_INTERVENTION) {
        switch (i.kind) {
        case INTERVENE_FORCE:
            return std::snprintf(text, size, "#%d forced into %s", i.mosquito, StateName(i.state));
        case INTERVENE_REMOVE:
            return std::snprintf(text, size, "#%d removed", i.mosquito);
        case INTERVENE_ADD:
            return std::snprintf(text, size, "a mosquito added at %d %d", i.px, i.py);
        case INTERVENE_MOVE_AGENT:
            return std::snprintf(text, size, "the agent moved to %d %d", i.px, i.py);
        }
    }
    if (change.kind == TWIN_RULE && change.rule < kNamedRuleCount) {
        Rules rules = kGameRules;
        const RuleField& field = NamedRuleAt(change.rule);
        if (SetRule(rules, field, change.value)) {
            return std::snprintf(text, size, "%s = %s", field.name, RuleValueText(rules, field).c_str());
        }
    }
    return std::snprintf(text, size, "nothing changed");
}

bool ForkTwin(const TwinChange& change) {
    twin.refused = ChangeRefusal(change);
    if (!twin.refused.empty()) {
        return false;
    }
    if (!timeline.on) {
        twin.refused = "a twin run needs the window's timeline";
        return false;
    }
    if (lab.ceilingAt != 0) {
        twin.refused = "the run has ended at the crowd ceiling: no future goes on from it";
        return false;
    }
    if (twin.on && WritesFiles(twin.other.session, twin.other.observer)) {
        twin.refused = std::string("the twin, ") + twin.otherName +
                       ", writes the lab's files, which would end with it: switch to it to fork from it";
        return false;
    }
    ReleaseParked();
    Keyframe now;
    TakeKeyframe(&now);
    Recording history = Cut(Played(), LiveExtent());
    std::vector<Keyframe> keyframes;
    for (const Keyframe& k : timeline.keyframes) {
        if (k.frame <= lab.frame) {
            keyframes.push_back(k);
        }
    }
    LabSession session = lab;

    // The run as it was is parked whole, its files with it; the live one becomes B, of the same moment in
    // lists of its own, a run that writes nothing and replays nothing: its history is the one it came from
    SwapSides();
    game.agentes = AllocateOrExit<AgenteList>("the agent list");
    InitAgenteList(game.agentes);
    game.pocas = AllocateOrExit<PocaList>("the puddle list");
    InitPocaList(game.pocas);
    game.mosquitos = AllocateOrExit<MosquitoList>("the mosquito list");
    InitMosquitoList(game.mosquitos);
    session.record = RecordWriter{};
    session.trace = nullptr;
    session.summary = nullptr;
    session.replay = nullptr;
    session.replayName = "";
    session.history = &timeline.history;
    session.checksumEachFrame = true;
    lab = session;
    RestoreKeyframe(now);
    lab.divergedAt = 0;
    lab.expected = 0;
    lab.replayEnded = false;
    lab.replayEndRecorded = false;
    timeline.history = std::move(history);
    timeline.keyframes = std::move(keyframes);
    timeline.head = lab.frame;
    timeline.headFps = game.fps;
    timeline.hit = BreakHit{};
    timeline.cutBackTo = INT64_MAX;

    twin.on = true;
    twin.liveName = 'B';
    twin.otherName = 'A';
    twin.forkedAt = lab.frame;
    twin.change = change;
    twin.compared = 0;
    twin.firstDiffers = 0;
    twin.saved[0].clear();
    twin.saved[1].clear();
    StartDecisions();
    ApplyChange(change);
    Compare();
    return true;
}

void SwitchTwin() {
    if (twin.on) {
        SwapSides();
    }
}

void WithOtherRun(void (*fn)()) {
    if (!twin.on) {
        return;
    }
    SwapSides();
    fn();
    SwapSides();
}

bool DropTwin() {
    twin.refused.clear();
    if (!twin.on) {
        return true;
    }
    if (WritesFiles(twin.other.session, twin.other.observer)) {
        twin.refused =
            std::string("the twin, ") + twin.otherName + ", writes the lab's files: switch to it first";
        return false;
    }
    ReleaseParked();
    return true;
}

FrameResult TwinFrame(const FrameDrawing& drawing, bool* stopped) {
    if (!twin.on) {
        return TimelineFrame(drawing, stopped);
    }
    // An input in the past since the last frame starts the comparison of decisions again from here
    Compare();
    int64_t next = lab.frame + 1;
    FrameResult result =
        PlayAt(drawing, RateOf(PlayedBy(twin.other), twin.other.timeline.head, next), stopped);
    if (lab.frame == next) {
        Feed();
        SwapSides();
        if (lab.frame == next - 1) {
            OtherFrame();
        }
        SwapSides();
    }
    Compare();
    return result;
}

bool TwinGoToFrame(int64_t frame) {
    if (!twin.on) {
        return GoToFrame(frame);
    }
    Compare();
    bool reached = SideTo(frame, false);
    int64_t target = lab.frame;
    SwapSides();
    bool other = SideTo(target, true);
    SwapSides();
    Compare();
    return reached && other;
}

// --- Saving ------------------------------------------------------------------------------------------------

namespace {

// A file that was not there, created for writing; null with errno set otherwise
FILE* CreateNew(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = fdopen(fd, "w");
    if (file == nullptr) {
        close(fd);
        std::remove(path.c_str());
    }
    return file;
}

// What a future's recording holds up to its newest frame
Extent SavedExtent(const LabSession& session, const Timeline& line, const Recording& played) {
    bool beyond = session.replay == nullptr ||
                  (session.replayEndRecorded && line.head == static_cast<int64_t>(played.frames.size()));
    return ExtentAt(played, line.head, beyond);
}

// The file read back holds what was written: every frame's rate and checksum, and as many inputs, rule
// changes and interventions
bool ReadsBack(const std::string& path, const Recording& played, const Extent& e, std::string* error) {
    Recording back;
    if (!ReadRecording(path.c_str(), &back, error)) {
        return false;
    }
    // A history keeps the inputs the game ignores too, which no recording holds
    size_t named = 0;
    for (size_t i = 0; i < e.inputs && i < played.inputs.size(); i++) {
        named += CommandName(played.inputs[i]) != nullptr ? 1 : 0;
    }
    bool same = static_cast<int64_t>(back.frames.size()) == e.frames && back.inputs.size() == named &&
                back.ruleChanges.size() == e.ruleChanges && back.interventions.size() == e.interventions &&
                back.seed == played.seed;
    for (size_t i = 0; same && i < back.frames.size(); i++) {
        same = back.frames[i].fps == played.frames[i].fps &&
               back.frames[i].checksum == played.frames[i].checksum;
    }
    if (!same) {
        *error = path + " does not read back as the run it was written from";
    }
    return same;
}

}  // namespace

bool SaveTwinRecordings(const char* dir) {
    twin.refused.clear();
    if (!twin.on) {
        twin.refused = "no twin run to save";
        return false;
    }
    std::string paths[2];
    FILE* files[2] = {nullptr, nullptr};
    for (int n = 1; n <= 10000 && files[1] == nullptr; n++) {
        for (int side = 0; side < 2; side++) {
            paths[side] = std::string(dir) + "/twin-" + std::to_string(n) + "-" +
                          static_cast<char>('A' + side) + ".rec";
        }
        files[0] = CreateNew(paths[0]);
        if (files[0] == nullptr && errno == EEXIST) {
            continue;
        }
        int failed = 0;
        if (files[0] != nullptr) {
            files[1] = CreateNew(paths[1]);
            if (files[1] == nullptr) {
                int reason = errno;
                failed = 1;
                std::fclose(files[0]);
                std::remove(paths[0].c_str());
                files[0] = nullptr;
                errno = reason;
                if (reason == EEXIST) {
                    continue;
                }
            }
        }
        if (files[1] == nullptr) {
            twin.refused = "cannot create " + paths[failed] + ": " + std::strerror(errno);
            return false;
        }
    }
    if (files[1] == nullptr) {
        twin.refused = std::string("no free name twin-N-A.rec in ") + dir;
        return false;
    }
    // A and B, whichever of them is live
    bool liveIsA = twin.liveName == 'A';
    struct Side {
        const Recording* played;
        Extent extent;
    } sides[2];
    Side live = {&Played(), SavedExtent(lab, timeline, Played())};
    Side other = {&PlayedBy(twin.other),
                  SavedExtent(twin.other.session, twin.other.timeline, PlayedBy(twin.other))};
    sides[0] = liveIsA ? live : other;
    sides[1] = liveIsA ? other : live;
    std::string error;
    bool good = true;
    for (int side = 0; side < 2; side++) {
        const Extent& e = sides[side].extent;
        if (!WriteRecording(*sides[side].played, e.frames, e.inputs, e.ruleChanges, e.interventions,
                            files[side])) {
            error = "cannot write " + paths[side] + " in full";
            good = false;
        }
    }
    for (int side = 0; good && side < 2; side++) {
        good = ReadsBack(paths[side], *sides[side].played, sides[side].extent, &error);
    }
    if (!good) {
        std::remove(paths[0].c_str());
        std::remove(paths[1].c_str());
        twin.refused = error;
        return false;
    }
    twin.saved[0] = paths[0];
    twin.saved[1] = paths[1];
    return true;
}

int TwinDivergenceText(char* text, size_t size) {
    if (twin.firstDiffers == 0) {
        return std::snprintf(text, size, "no frame differs in the %" PRId64 " compared", twin.compared);
    }
    const Recording& live = Played();
    const Recording& other = PlayedBy(twin.other);
    size_t i = static_cast<size_t>(twin.firstDiffers - 1);
    // Compared after every frame and every move in time; an input in the past since then cut a history
    if (i >= live.frames.size() || i >= other.frames.size()) {
        return std::snprintf(text, size, "the worlds first differed after frame %" PRId64, twin.firstDiffers);
    }
    uint64_t a = (twin.liveName == 'A' ? live : other).frames[i].checksum;
    uint64_t b = (twin.liveName == 'A' ? other : live).frames[i].checksum;
    return std::snprintf(text, size,
                         "the worlds first differ after frame %" PRId64 ": A %016" PRIx64 ", B %016" PRIx64,
                         twin.firstDiffers, a, b);
}

const std::string& TwinReport() {
    int64_t fed = twin.fed[SIDE_A] + twin.fed[SIDE_B];
    if (!twin.on || fed == twin.reportFed) {
        return twin.report;
    }
    twin.reportFed = fed;
    // Each side's figures so far stand as its end's, so the state changes that differ are those of now
    bool liveIsA = twin.liveName == 'A';
    const Observer& a = liveIsA ? observer : twin.other.observer;
    const Observer& b = liveIsA ? twin.other.observer : observer;
    EndComparedSide(&twin.decisions, SIDE_A, a, liveIsA ? lab : twin.other.session);
    EndComparedSide(&twin.decisions, SIDE_B, b, liveIsA ? twin.other.session : lab);
    CompareLabels labels;
    char change[160];
    TwinChangeText(twin.change, change, sizeof change);
    labels.names[SIDE_A] = "A, as it was";
    labels.names[SIDE_B] = std::string("B, ") + change;
    labels.rules[liveIsA ? SIDE_A : SIDE_B] = lab.rules;
    labels.rules[liveIsA ? SIDE_B : SIDE_A] = twin.other.session.rules;
    // What B changed heads the report: an intervention is made once, at the fork; a rule stands from there
    twin.report = std::string("B: ") + change +
                  (twin.change.kind == TWIN_INTERVENTION ? " at frame "
                   : twin.change.kind == TWIN_RULE       ? " from frame "
                                                         : ", forked at frame ") +
                  std::to_string(twin.forkedAt) + "\n" + CompareText(twin.decisions, labels);
    return twin.report;
}

// --- The end -----------------------------------------------------------------------------------------------

bool FinishTwin() {
    if (!twin.on || !WritesFiles(twin.other.session, twin.other.observer)) {
        return true;
    }
    SwapSides();
    bool finished = FinishLab();
    SwapSides();
    return finished;
}
