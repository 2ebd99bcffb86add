// headless.cpp -- opening the outputs, and the headless loop: a player's turn, a frame, a row.
#include "lab/headless.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "lab/observer.h"
#include "lab/session.h"
#include "world/game_state.h"

namespace {

constexpr uint32_t kDefaultSeed = 1;  // What rand gives when nobody seeds it, as in the game
constexpr int32_t kHeadlessFps = 60;
constexpr int64_t kLongRun = 100000;        // frames
constexpr int64_t kVeryLongRun = 10000000;  // frames

FILE* OpenOutput(const char* path, const char* what, std::string* error) {
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        *error = std::string("cannot write the ") + what + " to " + path + ": " + std::strerror(errno);
    }
    return file;
}

}  // namespace

bool OpenLabOutputs(const LabOptions& options, std::string* error) {
    struct Output {
        const char* path;
        const char* what;
        FILE* file;
    };
    Output outputs[] = {
        {options.record, "recording", nullptr},
        {options.trace, "trace", nullptr},
        {options.events, "events", nullptr},
    };
    for (Output& output : outputs) {
        if (output.path == nullptr) {
            continue;
        }
        output.file = OpenOutput(output.path, output.what, error);
        if (output.file == nullptr) {
            for (Output& opened : outputs) {
                if (opened.file != nullptr) {
                    std::fclose(opened.file);
                    std::remove(opened.path);
                }
            }
            return false;
        }
    }
    // The recording's header holds the seed, so StartRecord writes it once the run has its seed
    lab.record.file = outputs[0].file;
    lab.trace = outputs[1].file;
    observer.jsonl = outputs[2].file;
    return true;
}

int RunHeadless(const LabOptions& options, const Recording* replay) {
    lab.replay = replay;
    lab.replayName = options.replay != nullptr ? options.replay : "";
    lab.rate = RATE_FIXED;
    lab.fixedFps = options.fps > 0 ? options.fps : kHeadlessFps;
    uint32_t seed = options.seed >= 0 ? static_cast<uint32_t>(options.seed) : kDefaultSeed;
    StartLab(seed);
    if (lab.record.file != nullptr) {
        StartRecord(&lab.record, lab.record.file, lab.seed);
    }
    if (lab.trace != nullptr) {
        WriteTraceHeader(lab.trace);
    }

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
    for (int64_t f = 0; f < frames; f++) {
        if (replay == nullptr) {
            PlayerAct(&player);
        }
        if (PlayLabFrame(kNoDrawing) == FRAME_DIVERGED) {
            ReportDivergence();
            status = 1;
            break;
        }
        if (progressEvery > 0 && (f + 1) % progressEvery == 0 && f + 1 < frames) {
            std::fprintf(stderr, "tavrel-lab: frame %" PRId64 " of %" PRId64 " (%d%%), %d mosquitoes\n",
                         f + 1, frames, static_cast<int>((f + 1) * 100 / frames), game.mosquitos->count);
        }
    }
    if (!FinishLab()) {
        std::fprintf(stderr, "tavrel-lab: an output file could not be written in full\n");
        status = 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("frames %" PRId64 " checksum %016" PRIx64 " mosquitoes %d life %g spray %g seconds %.3f\n",
                lab.frame, lab.checksum, game.mosquitos->count,
                static_cast<double>(game.agentes->first->life),
                static_cast<double>(game.agentes->first->spray), seconds);
    return status;
}
