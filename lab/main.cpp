// main.cpp -- tavrel-lab's entry: the options, a sweep, a merge, a comparison or a sweep's page, or else the
// replay read (a recording, or a sweep's run recorded), the outputs opened, then the window or a headless
// run.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lab/headless.h"
#include "lab/lab_window.h"
#include "lab/options.h"
#include "lab/sweep_panel.h"
#include "lab/user_dir.h"
#include "study/lab_files.h"
#include "study/limits.h"
#include "study/observer.h"
#include "study/record.h"
#include "study/rule_text.h"
#include "study/rules_file.h"
#include "study/session.h"
#include "sweeps/compare_runs.h"
#include "sweeps/exercise_grade.h"
#include "sweeps/sweep.h"
#include "sweeps/sweep_heat.h"

namespace {

// The outputs opened before anything plays, or the exit status that says why not (with the usage for bad
// options)
int OpenOutputs(const LabOutputPaths& paths, const std::vector<LabInput>& inputs, LabOutputs* outputs) {
    std::string error;
    // Zero means the outputs are open. Status 2 brings the usage after the message, other failures
    // the message alone, and the caller exits with whatever status comes back.
    int opened = OpenLabOutputs(paths, inputs, outputs, &error);
    if (opened != 0) {
        std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
        if (opened == 2) {
            PrintLabUsage(stderr);
        }
    }
    return opened;
}

// tavrel-lab --compare: the two recordings read (of one seed), each side's rules, or two cells of a sweep;
// the trace opened; the comparison run
int Compare(const LabOptions& options) {
    // `compare` holds pointers into `recordings` and `rules`, so those two arrays must stay alive
    // until RunComparison has returned.
    CompareOptions compare;
    Recording recordings[2];
    Rules rules[2] = {options.sideRules[0], options.sideRules[1]};
    std::vector<LabInput> inputs;
    std::string error;
    if (options.compareCellsDir != nullptr) {
        // Two cells of a sweep fill in the comparison and both sides' rules themselves; only the
        // number of jobs and the JSON choice still come from the options.
        if (!CompareSweepCells(options.compareCellsDir, options.compareCells[0], options.compareCells[1],
                               &compare, rules, &error)) {
            std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
            return 1;
        }
        compare.jobs = options.jobs;
        compare.json = options.json;
        return RunComparison(compare);
    }
    // With recordings, `compared` is indexed at 0 and 1, so it must hold two names. Such a side
    // takes its rules from its recording, and `continue` skips the rules file.
    for (int s = 0; s < 2; s++) {
        FileIdentity identity;
        if (!options.compared.empty()) {
            if (!ReadRecording(options.compared[s], &recordings[s], &error, &identity)) {
                std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
                return 1;
            }
            compare.recordings[s] = &recordings[s];
            compare.labels.names[s] = options.compared[s];
            compare.labels.rules[s] = &recordings[s].rules;
            inputs.push_back(LabInput{identity, std::string("the recording ") + options.compared[s]});
            continue;
        }
        const char* file = options.sideRulesFiles[s];
        if (file != nullptr && !ReadRulesFile(file, &rules[s], &error, &identity)) {
            std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
            return 1;
        }
        if (file != nullptr) {
            inputs.push_back(LabInput{identity, "the rules file " + std::string(file)});
        }
        std::string changed = ChangedRulesText(rules[s], ", ");
        // The label tells the sides apart: a file alone gives "a.rules", a file with changes
        // "a.rules (...)", changes without a file only their text, and neither "the game's rules".
        // The inner choice yields a std::string, which is what lets `file`, a plain pointer, be
        // joined to it with +.
        compare.labels.names[s] = file != nullptr   ? file + (changed.empty() ? "" : " (" + changed + ")")
                                  : changed.empty() ? "the game's rules"
                                                    : changed;
        compare.labels.rules[s] = &rules[s];
    }
    if (!options.compared.empty()) {
        const char* names[2] = {options.compared[0], options.compared[1]};
        if (recordings[0].seed != recordings[1].seed) {
            std::fprintf(stderr,
                         "tavrel-lab: %s and %s start from other seeds (%" PRIu32 " and %" PRIu32
                         "): their games differ from the first draw, not by a change; compare recordings of "
                         "one seed\n",
                         names[0], names[1], recordings[0].seed, recordings[1].seed);
            return 1;
        }
        // Only frames that both recordings hold can be compared: 900 and 1200 frames give 900, so
        // --frames 1000 is refused below as a bad option, with status 2.
        int64_t both =
            static_cast<int64_t>(std::min(recordings[0].frames.size(), recordings[1].frames.size()));
        if (options.frames > both) {
            std::fprintf(stderr,
                         "tavrel-lab: --frames %" PRId64 ", but the two recordings both hold %" PRId64 "\n",
                         options.frames, both);
            return 2;
        }
        // A negative count means --frames was not given. Unequal lengths are then worth a notice
        // on stderr, but not a refusal.
        if (options.frames < 0 && recordings[0].frames.size() != recordings[1].frames.size()) {
            std::fprintf(stderr,
                         "tavrel-lab: %s holds %zu frames and %s %zu: compared over the first %" PRId64 "\n",
                         names[0], recordings[0].frames.size(), names[1], recordings[1].frames.size(), both);
        }
        compare.frames = options.frames > 0 ? options.frames : both;
    } else {
        compare.seeds = options.seeds;
        // A list of seeds wins over the single seed, and that over the default. The single seed is
        // absent when negative, so 0 is a seed like another.
        if (compare.seeds.empty()) {
            compare.seeds.push_back(options.seed >= 0 ? static_cast<uint32_t>(options.seed) : kDefaultSeed);
        }
        // Both sides get the same player, as they get the same seeds, so that what sets them apart
        // is their rules.
        compare.players[0] = compare.players[1] = options.player;
        // Without a stop in the options, CompareOptions keeps the one it starts with.
        if (options.stopGiven) {
            compare.stop = options.stop;
        }
        compare.frames = options.frames;
        compare.fps = options.fps > 0 ? options.fps : kDefaultFps;
        compare.jobs = options.jobs;
    }
    compare.json = options.json;
    LabOutputs outputs;
    LabOutputPaths paths;
    paths.trace = options.trace;
    // The outputs are opened only after both sides have been read and their seeds and lengths
    // checked, so a refusal above leaves no file opened for writing.
    int opened = OpenOutputs(paths, inputs, &outputs);
    if (opened != 0) {
        return opened;
    }
    compare.trace = outputs.trace;
    int status = RunComparison(compare);
    // Buffered lines may fail to reach the disk only at the close, so its result counts too. The
    // trace is closed whatever the status, but a failure of the comparison keeps its own status
    // and hides the message about the close.
    if (outputs.trace != nullptr && std::fclose(outputs.trace) != 0 && status == 0) {
        std::fprintf(stderr, "tavrel-lab: cannot write the trace to %s\n", options.trace);
        status = 1;
    }
    return status;
}

}  // namespace

// The modes are tried in a fixed order and the first one asked for returns: help, the rules'
// listing, an exercise, then, with paths and rules settled, a comparison, a sweep, a merge or a
// sweep's page. What is left is one game, replayed or live. Bad options end with 2, other failures
// found here with 1.
int main(int argc, char** argv) {
    LabOptions options;
    std::string error;
    if (!ParseLabOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
        PrintLabUsage(stderr);
        return 2;
    }
    if (options.help) {
        PrintLabUsage(stdout);
        return 0;
    }
    if (options.rulesHelp) {
        WriteRulesFile(stdout, kGameRules);
        // The listing may still sit in stdout's buffer, so it is flushed and the stream's error
        // flag read before success is reported; a full disk then gives 1.
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    }
    if (options.exercise != nullptr) {
        return GradeExerciseFiles(options.exercise, options.answer, options.failures);
    }
    // This must come before the rules are read, as it may rewrite the paths in `options` that the
    // code below opens.
    ResolveUserPaths(&options);
    FileIdentity rulesFile;
    // The identity of the rules file is kept from this read, to be listed among the inputs when
    // the outputs are opened much further down.
    if (!ReadLabRules(&options, &rulesFile, &error)) {
        std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
        return 1;
    }
    if (options.compare) {
        return Compare(options);
    }
    if (options.sweep != nullptr) {
        return RunSweep(SweepOptions{options.sweep, options.out, options.jobs, options.resume, options.shard,
                                     options.shards});
    }
    if (!options.merge.empty()) {
        return MergeSweeps(options.merge, options.out);
    }
    std::string metric = options.metric != nullptr ? options.metric : kDefaultHeatMetric;
    if (options.sweepPage != nullptr) {
        SweepHeat heat;
        // The page is written only if the heat map was read, and whichever step fails leaves its
        // reason in `error`.
        if (!ReadSweepHeat(options.sweepPage, metric, &heat, &error) ||
            !WriteSweepPage(heat, options.out, &error)) {
            std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
            return 1;
        }
        std::printf("tavrel-lab: the heat map of %s, %s: %s\n", options.sweepPage, metric.c_str(),
                    options.out);
        return 0;
    }
    // The window shows the heat map of the sweep it opens a run of: refused at once when asked for by name,
    // else said in the panel when the sweep has none (unfinished), the run playing all the same
    if (options.sweepView != nullptr || (options.sweepRunDir != nullptr && !options.headless)) {
        SweepHeat heat;
        // A sweep opened for its heat map alone takes precedence over a run's directory and starts
        // on run 1.
        const char* dir = options.sweepView != nullptr ? options.sweepView : options.sweepRunDir;
        int64_t run = options.sweepView != nullptr ? 1 : options.sweepRun;
        // A metric given in the options counts as asking by name: with it, even a sweep opened for
        // one of its runs is refused when the heat map cannot be read.
        if (ReadSweepHeat(dir, metric, &heat, &error)) {
            ShowSweepHeat(std::move(heat), run);
        } else if (options.sweepView != nullptr || options.metric != nullptr) {
            std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
            return 1;
        } else {
            ShowSweepHeatRefused(dir, run, error);
        }
        // From here on a sweep opened for its map is the same as a run of it being opened, so the
        // code below has one case to handle.
        options.sweepRunDir = dir;
        options.sweepRun = run;
    }
    Recording replay;
    FileIdentity replayFile;
    std::string runName;
    if (options.sweepRunDir != nullptr && !options.headless) {
        // The window replays the run as a recording made of it, so it checks the world at every frame (and
        // --record writes that recording out as the frames play)
        if (!RecordSweepRun(options.sweepRunDir, options.sweepRun, &replay, &options.rules, &error)) {
            std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
            return 1;
        }
        runName = "run " + std::to_string(options.sweepRun) + " of " + options.sweepRunDir;
        // `options.replay` only borrows these characters, which is why `runName` is declared
        // outside the block. The name, such as "run 3 of out", is for messages and marks that
        // there is a recording to play; it is not a file to open.
        options.replay = runName.c_str();
    } else if (options.replay != nullptr && !ReadRecording(options.replay, &replay, &error, &replayFile)) {
        std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
        return 1;
    }
    // A negative count, meaning no limit, passes. Asking for 500 frames of a recording of 300 is
    // refused before any output is opened.
    if (options.replay != nullptr && options.frames > static_cast<int64_t>(replay.frames.size())) {
        std::fprintf(stderr, "tavrel-lab: --frames %lld, but %s holds %zu frames\n",
                     static_cast<long long>(options.frames), options.replay, replay.frames.size());
        PrintLabUsage(stderr);
        return 2;
    }
    // Zero unless a recording lacked its end. That is a warning and not an error, as the whole
    // frames before the cut can still be played.
    if (replay.cutAtLine != 0) {
        std::fprintf(stderr,
                     "tavrel-lab: %s:%" PRId64
                     ": cut short, without its end line: it plays its %zu whole frames\n",
                     options.replay, replay.cutAtLine, replay.frames.size());
    }
    // A moment is found before any window opens or file is written, so a wrong one is only a message
    if (options.at >= 0) {
        if (options.headless) {
            return RunMoment(options, &replay);
        }
        // For the window, the moment is first reached in a trial. ForgetTrial follows only when
        // the trial succeeded, before the real run is set up.
        if (!PlayToMoment(options, &replay, &error)) {
            std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
            return 1;
        }
        ForgetTrial();
    }
    if (!options.headless) {
        // An empty DISPLAY counts as none. The test stands ahead of the outputs, so a run that
        // could not show a window opens none of them.
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') {
            std::fprintf(
                stderr,
                "tavrel-lab: no X display: run it on a desktop, under xvfb-run, or with --headless\n");
            return 1;
        }
    }
    CatchStopSignals();
    InterventionScript script;
    FileIdentity scriptFile;
    // The script is read, then tried, and the trial is skipped if the reading failed. Both come
    // before the outputs are opened, so a bad script costs only a message.
    if (options.interventions != nullptr &&
        (!ReadInterventionScript(options.interventions, &script, &error, &scriptFile) ||
         !TryScript(options, &script, &error))) {
        std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
        return 1;
    }
    LabOutputs outputs;
    std::vector<LabInput> inputs;
    if (options.sweepRunDir != nullptr) {
        // This case must be tested before the plain replay: in the window a sweep's run has
        // `options.replay` set as well, but to a made-up name, and `replayFile` was not filled in
        // for it.
        if (!CheckSweepRunOutputs(options.sweepRunDir,
                                  {{"--record", options.record},
                                   {"--trace", options.trace},
                                   {"--events", options.events},
                                   {"--summary", options.summary}},
                                  &inputs, &error)) {
            std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
            PrintLabUsage(stderr);
            return 2;
        }
    } else if (options.replay != nullptr) {
        inputs.push_back(LabInput{replayFile, "the file being replayed"});
    }
    if (options.rulesFile != nullptr) {
        inputs.push_back(LabInput{rulesFile, "the rules file " + std::string(options.rulesFile)});
    }
    if (options.interventions != nullptr) {
        inputs.push_back(LabInput{scriptFile, "the interventions " + std::string(options.interventions)});
    }
    LabOutputPaths paths{options.record, options.trace, options.events, options.summary};
    // By now `inputs` names the files this run has read, with their identities, so this call must
    // stay below the last of the lines that add to it.
    int opened = OpenOutputs(paths, inputs, &outputs);
    if (opened != 0) {
        return opened;
    }
    // The recording's header holds the seed, so StartRecord writes it once the run has its seed
    lab.record.file = outputs.record;
    lab.trace = outputs.trace;
    // The observer's Log writes a line here for each event as it happens; when null, events are
    // kept in memory only.
    observer.jsonl = outputs.events;
    lab.summary = outputs.summary;
    // Null means a live game. Otherwise this points at the local `replay`, which lasts as long as
    // main does.
    const Recording* played = options.replay != nullptr ? &replay : nullptr;
    // A headless run of a sweep was not recorded into `replay` above. It is played straight from
    // the sweep's directory, and only now, when `lab` and `observer` hold the files it writes to.
    if (options.sweepRunDir != nullptr && options.headless) {
        return ReplaySweepRun(options.sweepRunDir, options.sweepRun);
    }
    if (options.headless) {
        return RunHeadless(options, played, options.interventions != nullptr ? &script : nullptr);
    }
    // Nothing is returned after this call: if it comes back, reaching the end of main gives status
    // 0.
    RunLabWindow(&argc, argv, options, played);
}
