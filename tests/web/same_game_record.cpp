// same_game_record.cpp -- plays the soak test's two games natively, the world checked after every frame as
// the soak test checks it, and writes each down as the lab records a game, for the replayers.
//   same_game_record HUNDRED_THOUSAND_FRAMES.rec THOUSAND_NEW_GAMES.rec
#include <cstdio>

#include "tests/soak/soak_play.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: same_game_record HUNDRED_THOUSAND_FRAMES.rec THOUSAND_NEW_GAMES.rec\n");
        return 2;
    }
    const SoakRun* runs[] = {&kHundredThousandFrames, &kThousandNewGames};
    for (int r = 0; r < 2; r++) {
        const char* path = argv[r + 1];
        FILE* file = std::fopen(path, "w");
        if (file == nullptr) {
            std::perror(path);
            return 1;
        }
        Tally tally = Play(*runs[r], file);
        bool written = FinishRecord(&lab.record, lab.frame);
        ReleaseWorld();
        if (tally.frames != runs[r]->frames) {
            std::fprintf(stderr, "same_game_record: %s: the game broke after frame %d\n", path, tally.frames);
            return 1;
        }
        if (!written) {
            std::fprintf(stderr, "same_game_record: %s could not be written in full\n", path);
            return 1;
        }
    }
    return 0;
}
