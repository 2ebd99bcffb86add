// same_game_replay.cpp -- plays a written-down game again (world_trace.h) and compares its world with the
// recorded one after every frame. Built natively, to show the replay itself is faithful, and to WebAssembly,
// to hold the web build's core to the desktop's.
//   same_game_replay TRACE_FILE [--dump RUN FRAME | --nudge RUN FRAME]
// Prints how far the worlds agreed; exits 1 at the first frame whose world differs, naming it. With --dump,
// prints that frame's world as this build makes it instead; with --nudge, moves the last mosquito by the
// least a float can move after that frame, which the comparison must see.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "behaviour/frame_script.h"
#include "tests/support/world_release.h"
#include "tests/web/world_trace.h"
#include "world/random.h"

namespace {

std::vector<int32_t> queue;  // The recorded draws the frame being played may take
size_t taken = 0;
bool overdrawn = false;

int ReplayedRand() {
    if (taken >= queue.size()) {
        overdrawn = true;
        return 0;
    }
    return queue[taken++];
}

bool Fail(const char* what, int run, int frame) {
    std::printf("run %d frame %d: %s\n", run, frame, what);
    return false;
}

// Plays one run from the file; false at the first disagreement or a damaged file.
bool ReplayRun(FILE* file, int run, uint32_t frames, int dumpRun, int dumpFrame, bool nudge,
               uint64_t* played) {
    for (uint32_t f = 0; f < frames; f++) {
        int frame = static_cast<int>(f);
        FrameInputs inputs{};
        uint32_t count = 0;
        if (!ReadInputs(file, &inputs) || !ReadValue(file, &count) || count > (1u << 20)) {
            return Fail("the trace ends or is damaged here", run, frame);
        }
        queue.assign(count, 0);
        taken = 0;
        for (int32_t& value : queue) {
            if (!ReadValue(file, &value)) {
                return Fail("the trace ends or is damaged here", run, frame);
            }
        }
        uint64_t recorded = 0;
        if (!ReadValue(file, &recorded)) {
            return Fail("the trace ends or is damaged here", run, frame);
        }
        // A run starts as the soak test's does: the game variables as at start, then a new game
        if (f == 0) {
            ReleaseWorld();
            NewGame();
        }
        if (inputs.newGame) {
            NewGame();
        }
        ApplyInputs(inputs);
        PlayFrame(kNoDrawing);
        if (run == dumpRun && frame == dumpFrame) {
            if (!nudge) {
                DumpWorld(stdout);
                return false;
            }
            Mosquito* last = game.mosquitos->last;
            if (last != nullptr) {
                last->x = std::nextafter(last->x, 10.0f);
            }
        }
        if (overdrawn || taken != queue.size()) {
            return Fail("the frame took a different number of random draws", run, frame);
        }
        if (WorldDigest() != recorded) {
            return Fail("the world differs from the recorded one", run, frame);
        }
        (*played)++;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool dump = argc == 5 && std::strcmp(argv[2], "--dump") == 0;
    bool nudge = argc == 5 && std::strcmp(argv[2], "--nudge") == 0;
    if (argc != 2 && !dump && !nudge) {
        std::fprintf(stderr, "usage: same_game_replay TRACE_FILE [--dump RUN FRAME | --nudge RUN FRAME]\n");
        return 2;
    }
    int dumpRun = argc == 5 ? std::atoi(argv[3]) : -1;
    int dumpFrame = argc == 5 ? std::atoi(argv[4]) : -1;
    FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    char magic[sizeof kTraceMagic] = {};
    if (std::fread(magic, sizeof magic, 1, file) != 1 || std::memcmp(magic, kTraceMagic, sizeof magic) != 0) {
        std::printf("%s is not a trace\n", argv[1]);
        return 2;
    }
    randomSource = ReplayedRand;
    uint64_t played = 0;
    int runs = 0;
    uint32_t frames = 0;
    bool agreed = true;
    while (agreed && ReadValue(file, &frames)) {
        agreed = ReplayRun(file, runs, frames, dumpRun, dumpFrame, nudge, &played);
        runs++;
    }
    std::fclose(file);
    ReleaseWorld();
    if (dump) {
        return 0;
    }
    std::printf("%llu frames of %d runs replayed%s\n", static_cast<unsigned long long>(played), runs,
                agreed ? ": every world agrees with the recorded one to the bit" : "");
    return agreed && runs > 0 ? 0 : 1;
}
