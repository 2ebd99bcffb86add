// same_game_record.cpp -- plays the soak test's two games natively and writes them down (world_trace.h) for
// the replayer, with the C library's own random draws; `--dump RUN FRAME` prints that frame's world instead.
//   same_game_record TRACE_FILE | --dump RUN FRAME
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/soak/soak_play.h"
#include "tests/support/world_release.h"
#include "tests/web/world_trace.h"
#include "world/random.h"

namespace {

// The soak test's runs, in its order
struct Run {
    uint32_t seed;
    int frames;
    int newGameEvery;
};
constexpr Run kRuns[] = {{20261222, 100000, 0}, {7, 1000 * 24, 24}};

FILE* trace = nullptr;
std::vector<int> draws;  // Taken since the last frame was written
FrameInputs inputs{};
int dumpRun = -1;
int dumpFrame = -1;
int run = 0;
int frame = 0;
bool failed = false;

int RecordingRand() {
    int value = std::rand();
    draws.push_back(value);
    return value;
}

void BeforeFrame(bool newGame) {
    inputs = CurrentInputs(newGame);
}

void AfterFrame() {
    if (trace != nullptr) {
        bool written = WriteInputs(trace, inputs) && WriteValue(trace, static_cast<uint32_t>(draws.size()));
        for (int value : draws) {
            written = written && WriteValue(trace, static_cast<int32_t>(value));
        }
        failed = failed || !written || !WriteValue(trace, WorldDigest());
    }
    if (run == dumpRun && frame == dumpFrame) {
        DumpWorld(stdout);
    }
    draws.clear();
    frame++;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--dump") == 0) {
        dumpRun = std::atoi(argv[2]);
        dumpFrame = std::atoi(argv[3]);
    } else if (argc == 2) {
        trace = std::fopen(argv[1], "wb");
        if (trace == nullptr) {
            std::perror(argv[1]);
            return 1;
        }
        std::fwrite(kTraceMagic, sizeof kTraceMagic, 1, trace);
    } else {
        std::fprintf(stderr, "usage: same_game_record TRACE_FILE | --dump RUN FRAME\n");
        return 2;
    }
    randomSource = RecordingRand;
    const PlayWatcher watcher{BeforeFrame, AfterFrame};
    for (const Run& r : kRuns) {
        if (trace != nullptr) {
            WriteValue(trace, static_cast<uint32_t>(r.frames));
        }
        frame = 0;
        Play(r.seed, r.frames, r.newGameEvery, &watcher);
        ReleaseWorld();
        run++;
    }
    if (trace != nullptr && std::fclose(trace) != 0) {
        failed = true;
    }
    if (failed) {
        std::fprintf(stderr, "same_game_record: could not write the trace\n");
        return 1;
    }
    return 0;
}
