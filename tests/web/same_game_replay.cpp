// same_game_replay.cpp -- plays lab recordings again through the lab's session, which compares the world's
// checksum with the recorded one after every frame. Built natively, to show the replay itself is faithful,
// and to WebAssembly, to hold the web build's core to the desktop's.
//   same_game_replay [--dump FRAME | --nudge FRAME] RECORDING...
// Prints how far the worlds agreed and how many random draws the games took; exits 1 at the first frame
// whose world differs, naming the recording and the frame. With --dump, prints the world after that frame
// of the first recording, value by value, as this build makes it; with --nudge, moves the last mosquito by
// the least a float can move during that frame, after everything that moves mosquitoes, which the
// comparison must see at that very frame.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "study/checksum.h"
#include "study/lab_random.h"
#include "study/observer.h"
#include "study/record.h"
#include "study/session.h"
#include "tests/support/world_release.h"

namespace {

int64_t nudgeFrame = -1;

// The spray gauge is drawn after the spray step, the last phase of a frame that moves a mosquito
void NudgingSprayGauge(float) {
    Mosquito* last = game.mosquitos->last;
    if (lab.frame + 1 == nudgeFrame && last != nullptr) {
        last->x = std::nextafter(last->x, 10.0f);
    }
}

FrameDrawing NudgingDrawing() {
    FrameDrawing drawing = kNoDrawing;
    drawing.sprayGauge = NudgingSprayGauge;
    return drawing;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    int64_t dumpFrame = -1;
    if (argc > 2 && std::strcmp(argv[1], "--dump") == 0) {
        dumpFrame = std::atoll(argv[2]);
        first = 3;
    } else if (argc > 2 && std::strcmp(argv[1], "--nudge") == 0) {
        nudgeFrame = std::atoll(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: same_game_replay [--dump FRAME | --nudge FRAME] RECORDING...\n");
        return 2;
    }
    const FrameDrawing drawing = NudgingDrawing();
    int64_t played = 0;
    uint64_t draws = 0;
    for (int a = first; a < argc; a++) {
        Recording recording;
        std::string error;
        if (!ReadRecording(argv[a], &recording, &error)) {
            std::fprintf(stderr, "same_game_replay: %s\n", error.c_str());
            return 2;
        }
        // Each recording from the game variables as a process starts them
        ReleaseWorld();
        lab = LabSession{};
        observer = Observer{};
        lab.replay = &recording;
        lab.replayName = argv[a];
        StartLab(0);
        FrameResult result = FRAME_PLAYED;
        while (result != FRAME_REPLAY_OVER) {
            result = PlayLabFrame(drawing);
            if (lab.frame == dumpFrame) {
                DumpWorld(stdout);
                return 0;
            }
            if (result == FRAME_DIVERGED && dumpFrame < 0) {
                ReportDivergence();
                std::printf("%s frame %" PRId64 ": the world differs from the recorded one\n", argv[a],
                            lab.frame);
                return 1;
            }
            played += result == FRAME_PLAYED ? 1 : 0;
        }
        draws += LabRandomDraws();
    }
    ReleaseWorld();
    std::printf("%" PRId64
                " frames of %d recordings replayed: every world agrees with the recorded one to the "
                "bit, with %" PRIu64 " random draws\n",
                played, argc - first, draws);
    return 0;
}
