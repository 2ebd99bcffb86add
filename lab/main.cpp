// main.cpp -- tavrel-lab's entry: the options, a sweep or a merge, or else the replay read (a recording, or a
// sweep's run recorded), the outputs opened, then the window or a headless run.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lab/headless.h"
#include "lab/lab_window.h"
#include "lab/options.h"
#include "lab/user_dir.h"
#include "study/exercise.h"
#include "study/lab_files.h"
#include "study/observer.h"
#include "study/record.h"
#include "study/rules_file.h"
#include "study/session.h"
#include "sweeps/sweep.h"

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
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    }
    if (options.exercise != nullptr) {
        return GradeExerciseFiles(options.exercise, options.answer, options.failures);
    }
    ResolveUserPaths(&options);
    FileIdentity rulesFile;
    if (!ReadLabRules(&options, &rulesFile, &error)) {
        std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
        return 1;
    }
    if (options.sweep != nullptr) {
        return RunSweep(SweepOptions{options.sweep, options.out, options.jobs, options.resume, options.shard,
                                     options.shards});
    }
    if (!options.merge.empty()) {
        return MergeSweeps(options.merge, options.out);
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
        options.replay = runName.c_str();
    } else if (options.replay != nullptr && !ReadRecording(options.replay, &replay, &error, &replayFile)) {
        std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
        return 1;
    }
    if (options.replay != nullptr && options.frames > static_cast<int64_t>(replay.frames.size())) {
        std::fprintf(stderr, "tavrel-lab: --frames %lld, but %s holds %zu frames\n",
                     static_cast<long long>(options.frames), options.replay, replay.frames.size());
        PrintLabUsage(stderr);
        return 2;
    }
    if (replay.cutAtLine != 0) {
        std::fprintf(stderr,
                     "tavrel-lab: %s:%" PRId64
                     ": cut short, without its end line: it plays its %zu whole frames\n",
                     options.replay, replay.cutAtLine, replay.frames.size());
    }
    if (!options.headless) {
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
    if (options.interventions != nullptr &&
        (!ReadInterventionScript(options.interventions, &script, &error, &scriptFile) ||
         !TryScript(options, &script, &error))) {
        std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
        return 1;
    }
    LabOutputs outputs;
    std::vector<LabInput> inputs;
    if (options.sweepRunDir != nullptr) {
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
    int opened = OpenLabOutputs(paths, inputs, &outputs, &error);
    if (opened != 0) {
        std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
        if (opened == 2) {
            PrintLabUsage(stderr);
        }
        return opened;
    }
    // The recording's header holds the seed, so StartRecord writes it once the run has its seed
    lab.record.file = outputs.record;
    lab.trace = outputs.trace;
    observer.jsonl = outputs.events;
    lab.summary = outputs.summary;
    const Recording* played = options.replay != nullptr ? &replay : nullptr;
    if (options.sweepRunDir != nullptr && options.headless) {
        return ReplaySweepRun(options.sweepRunDir, options.sweepRun);
    }
    if (options.headless) {
        return RunHeadless(options, played, options.interventions != nullptr ? &script : nullptr);
    }
    RunLabWindow(&argc, argv, options, played);
}
