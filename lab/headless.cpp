// headless.cpp -- the headless loop: a player's turn, a frame, a row; and the end of the run.
#include "lab/headless.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "behaviour/gauges.h"
#include "study/annotation_shapes.h"
#include "study/lab_files.h"
#include "study/limits.h"
#include "study/machine_view.h"
#include "study/observer.h"
#include "study/session.h"
#include "study/stop_conditions.h"
#include "study/timeline.h"
#include "world/game_state.h"

namespace {

constexpr int64_t kLongRun = 100000;        // frames
constexpr int64_t kVeryLongRun = 10000000;  // frames

void StartHeadless(const LabOptions& options, const Recording* replay) {
    lab.replay = replay;
    lab.replayChecked = !options.rerecord;
    lab.rules = &options.rules;
    lab.replayName = options.replay != nullptr ? options.replay : "";
    lab.rate = RATE_FIXED;
    lab.fixedFps = options.fps > 0 ? options.fps : kDefaultFps;
    uint32_t seed = options.seed >= 0 ? static_cast<uint32_t>(options.seed) : kDefaultSeed;
    StartLab(seed);
}

}  // namespace

bool TryScript(const LabOptions& options, InterventionScript* script, std::string* error) {
    // A line after the run's last frame would never apply
    for (const ScriptLine& line : script->lines) {
        if (line.frame > options.frames) {
            *error = script->name + ":" + std::to_string(line.line) + ": frame " +
                     std::to_string(line.frame) + " is past the run's " + std::to_string(options.frames) +
                     " frames";
            return false;
        }
    }
    StartHeadless(options, nullptr);
    Player player;
    player.kind = options.player;
    int64_t last = std::min(LastScriptFrame(*script), options.frames);
    bool applied = true;
    // As far as the run itself will go: its last line, its frames, the crowd ceiling, a stop condition
    while (applied && lab.frame < last && StopSignal() == 0) {
        applied = ScriptTurn(script, &player, error);
        if (applied && (PlayLabFrame(kNoDrawing) == FRAME_CEILING || StopReason(options.stop) != nullptr)) {
            break;
        }
    }
    ForgetTrial();
    script->next = 0;
    return applied;
}

void ForgetTrial() {
    // The run itself starts as every lab run does, nothing of the trial carried into it
    FreshGameVariables();
    observer = Observer{};
    ResetMachineView();
}

bool PlayToMoment(const LabOptions& options, const Recording* replay, std::string* error) {
    int64_t frames = static_cast<int64_t>(replay->frames.size());
    if (options.at > frames) {
        *error = std::string(options.replay) + " holds " + std::to_string(frames) + " frames: --at " +
                 std::to_string(options.at) + " is past its end";
        return false;
    }
    StartHeadless(options, replay);
    while (lab.frame < options.at) {
        if (PlayLabFrame(kNoDrawing) == FRAME_DIVERGED) {
            char text[512];
            DivergenceText(text, sizeof text);
            *error = text;
            return false;
        }
    }
    if (options.select >= 0 && FindTracked(options.select) == nullptr) {
        // The ids there, as a person would look for the one meant
        std::string ids;
        for (const TrackedMosquito& t : observer.tracked) {
            if (ids.size() > 60) {
                ids += " ...";
                break;
            }
            ids += (ids.empty() ? "#" : ", #") + std::to_string(t.id);
        }
        *error = std::string(options.replay) + ": there is no mosquito #" + std::to_string(options.select) +
                 " at frame " + std::to_string(options.at) +
                 (ids.empty() ? ": there are none" : " (there are " + ids + ")");
        return false;
    }
    return true;
}

void WriteMoment(FILE* to, int32_t selected) {
    std::fprintf(to, "frame %" PRId64 " checksum %016" PRIx64 "\n", lab.frame, lab.checksum);
    const TrackedMosquito* t = selected >= 0 ? FindTracked(selected) : nullptr;
    if (t == nullptr) {
        return;
    }
    MosquitoMachine m = ExplainMosquito(selected, *lab.rules);
    const StateChange& since = t->history[(t->changes - 1) % kHistory];
    std::fprintf(to, "#%d %c %s since frame %" PRId64 ", at (%.4f, %.4f)\n", selected, StateLetter(m.state),
                 StateName(m.state), since.frame, static_cast<double>(t->who->x),
                 static_cast<double>(t->who->y));
    if (!m.reported) {
        std::fprintf(to, "  not updated in the last frame\n");
    }
    for (int i = 0; i < m.lines; i++) {
        std::fprintf(to, "  %s\n", m.why[i].text);
    }
    std::fprintf(to, "  %s; %s\n", m.agentText, m.stepText);
}

int RunMoment(const LabOptions& options, const Recording* replay) {
    std::string error;
    if (!PlayToMoment(options, replay, &error)) {
        std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
        return 1;
    }
    WriteMoment(stdout, options.select);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "tavrel-lab: the moment could not be written to standard output\n");
        return 1;
    }
    return 0;
}

int RunHeadless(const LabOptions& options, const Recording* replay, InterventionScript* script) {
    StartHeadless(options, replay);
    // Breakpoints are the timeline's: it tells what each frame's events were, as the window's time stops by
    bool breaks = AnyBreakpoint(options.breaks);
    if (breaks) {
        StartTimeline();
        timeline.breaks = options.breaks;
    }
    StartLabOutputs();

    int64_t frames = options.frames;
    if (replay != nullptr && (frames < 0 || frames > static_cast<int64_t>(replay->frames.size()))) {
        frames = static_cast<int64_t>(replay->frames.size());
    }
    Player player;
    player.kind = options.player;
    auto start = std::chrono::steady_clock::now();
    // A long run says how far it has come at every tenth of the way (every hundredth of a very long one),
    // counted in frames so that what it prints depends on nothing but the run
    int64_t progressEvery = frames >= kLongRun ? frames / (frames >= kVeryLongRun ? 100 : 10) : 0;
    int status = 0;
    std::string failure;
    for (int64_t f = 0; f < frames; f++) {
        if (script != nullptr) {
            // TryScript has met every line already: one refused now would be a fault of the lab's own
            std::string refused;
            if (!ScriptTurn(script, &player, &refused)) {
                std::fprintf(stderr, "tavrel-lab: %s\n", refused.c_str());
                status = 1;
                break;
            }
        } else if (replay == nullptr) {
            PlayerAct(&player);
        }
        bool hit = false;
        FrameResult result = breaks ? TimelineFrame(kNoDrawing, &hit) : PlayLabFrame(kNoDrawing);
        if (result == FRAME_DIVERGED) {
            ReportDivergence();
            status = 1;
            break;
        }
        if (result == FRAME_CEILING) {
            ReportCeiling();
            break;
        }
        // A file that fails stops the run at once, so nothing plays that could not be kept
        if (!OutputsWritten(&failure) || StopSignal() != 0) {
            lab.end = "stopped";
            break;
        }
        if (hit) {
            char text[sizeof timeline.hit.what + 40];
            BreakText(text, sizeof text);
            std::fprintf(stderr, "tavrel-lab: %s\n", text);
            lab.end = "breakpoint";
            break;
        }
        lab.end = StopReason(options.stop);
        if (lab.end != nullptr) {
            break;
        }
        if (progressEvery > 0 && (f + 1) % progressEvery == 0 && f + 1 < frames) {
            std::fprintf(stderr, "tavrel-lab: frame %" PRId64 " of %" PRId64 " (%d%%), %d mosquitoes\n",
                         f + 1, frames, static_cast<int>((f + 1) * 100 / frames), game.mosquitos->count);
        }
    }
    EndReplay();
    bool finished = FinishLab();
    CloseLabOutputs();
    if (!OutputsWritten(&failure)) {
        std::fprintf(stderr, "tavrel-lab: %s; the run stopped after frame %" PRId64 "\n", failure.c_str(),
                     lab.frame);
        status = 1;
    } else if (!finished) {
        std::fprintf(stderr, "tavrel-lab: an output file could not be written in full\n");
        status = 1;
    }
    if (lab.record.full) {
        std::fprintf(stderr,
                     "tavrel-lab: the recording holds its most inputs (%" PRId64
                     "); the player's later inputs were turned away\n",
                     kMostInputs);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    LabOutcome outcome = RunOutcome();
    errno = 0;
    // Every figure after its name; the gauges as they show, so a charge spent below empty reads 0 (the trace
    // keeps the raw values)
    std::printf("frames %" PRId64 " checksum %016" PRIx64 " mosquitoes %d life %g spray %g game-seconds %.2f"
                " run-seconds %.3f outcome %s outcome-frame %" PRId64 " outcome-seconds %.2f kills %" PRId64
                " bites %" PRId64 " births %" PRId64 " peak %d end %s%s\n",
                lab.frame, lab.checksum, game.mosquitos->count,
                static_cast<double>(GaugeShown(game.agentes->first->life)),
                static_cast<double>(GaugeShown(game.agentes->first->spray)), lab.gameSeconds, seconds,
                outcome.outcome, outcome.at.frame, outcome.at.seconds, observer.kills, observer.bites,
                observer.births, observer.peak, RunEndName(),
                lab.ceilingAt != 0 ? " stopped crowd-ceiling" : "");
    // The summary is the run's result: one that could not be written is a failure too
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        int why = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "tavrel-lab: the summary line could not be written to standard output: %s\n",
                     std::strerror(why));
        status = 1;
    }
    if (StopSignal() != 0) {
        EndBySignal(StopSignal(), lab.frame);
    }
    if (status == 0 && replay != nullptr && replay->cutAtLine != 0) {
        status = 3;
    }
    return status;
}
