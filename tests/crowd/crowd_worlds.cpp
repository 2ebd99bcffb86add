// crowd_worlds.cpp -- plays a table of worlds and writes the world's checksum after every frame. Built twice,
// against the core with the crowd's fast path and against the core without it (ctest crowd_option): the
// two must write the very same lines, since the fast path must play the plain sum's game to the bit.
//   crowd_worlds                 writes every world's frames on standard output
//   crowd_worlds --against FILE  plays them too and compares with FILE (- for standard input), as written by
//                                the other build; names the first world and frame that differ
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "behaviour/crowd_pushes.h"
#include "behaviour/frame_script.h"
#include "study/checksum.h"
#include "tests/support/world_release.h"
#include "world/game_state.h"

namespace {

// A world: how many mosquitoes start it, how long it plays and by which rules. The agent walks a tour of
// the field through the crowd and sprays in bursts, healed every frame so that the pass never stops.
struct World {
    const char* name;
    unsigned seed;
    int mosquitoes;
    int frames;
    int fps;
    Rules rules;
    bool births;  // The world must see mosquitoes laid in its passes, at the list's tail mid-pass
};

// Puddles everywhere and laying at once: many births in every pass of a large crowd.
Rules Breeding() {
    Rules rules = kGameRules;
    rules.pocasAtStart = 300;
    rules.cooldownAfterLay = 0.0f;
    rules.layTime = 1.0f;
    return rules;
}

// A crowd that pushes hard and sees far, at a low rate: large terms and long steps.
Rules Shoving() {
    Rules rules = kGameRules;
    rules.mosquitoPush = 1e-4;
    rules.detection = 1.5f;
    return rules;
}

const World kWorlds[] = {
    {"the game's own world", 1, 7, 3000, 60, kGameRules, false},
    {"250 mosquitoes laying and sprayed", 4242, 250, 800, 30, kGameRules, true},
    {"250 mosquitoes shoving at 7 frames a second", 17, 250, 300, 7, Shoving(), false},
    {"1,000 mosquitoes breeding", 5, 1000, 12, 30, Breeding(), true},
    {"3,500 mosquitoes breeding", 9, 3500, 8, 60, Breeding(), true},
};

// Mosquitoes the frame's pass drew, each right after its update: those it found and those laid during it.
int drawnInPass = 0;

// One line per frame, then what the run went through: the game's own frame, told nothing, drawn nowhere
// but counted.
std::vector<std::string> Play(const World& world) {
    FrameDrawing counting = kNoDrawing;
    counting.mosquito = [](const Mosquito&) { drawnInPass++; };
    std::srand(world.seed);
    NewGame(world.rules);
    SpawnMosquitos(game.mosquitos, world.mosquitoes - game.mosquitos->count, world.rules.mosquitoLife);
    // Two mosquitoes on one spot and a third a hair away: the terms the fast path must redo the plain way
    Mosquito* a = game.mosquitos->first;
    if (a != nullptr && a->next != nullptr && a->next->next != nullptr) {
        a->next->x = a->x;
        a->next->y = a->y;
        a->next->next->x = a->x + 1e-9f;
        a->next->next->y = a->y;
    }
    game.mode = MODE_PLAYING;
    game.fps = world.fps;
    const float tour[][2] = {{1.2f, 1.1f}, {-1.3f, 0.9f}, {-1.0f, -1.2f}, {1.4f, -1.3f}, {0.0f, 0.0f}};
    std::vector<std::string> lines = {std::string("world ") + world.name};
    int births = 0;
    char line[80];
    for (int frame = 1; frame <= world.frames; frame++) {
        Agente* agente = game.agentes->first;
        const float* goal = tour[(frame / 120) % 5];
        agente->targetX = goal[0];
        agente->targetY = goal[1];
        agente->life = world.rules.fullGauge;
        if (frame % 90 == 0) {
            agente->spray = world.rules.fullGauge;
        }
        game.spraying = (frame % 90) < 40 ? 1 : 0;
        int found = game.mosquitos->count;
        drawnInPass = 0;
        PlayFrame(counting, world.rules);
        births += drawnInPass - found;
        std::snprintf(line, sizeof line, "f %d %d %016" PRIx64, frame, game.mosquitos->count,
                      WorldChecksum());
        lines.push_back(line);
    }
    if (world.births && births == 0) {
        std::fprintf(stderr, "crowd_worlds: %s: no mosquito was laid during a pass\n", world.name);
        std::exit(1);
    }
    std::snprintf(line, sizeof line, "births %d", births);
    lines.push_back(line);
    ReleaseWorld();
    return lines;
}

// The build with the fast path must really have summed with it, or the comparison proves nothing.
bool SummedByTheField(const World& world, int64_t stepsBefore) {
    return !TAVREL_CROWD || world.mosquitoes < 100 || CrowdFieldSteps() > stepsBefore;
}

}  // namespace

int main(int argc, char** argv) {
    FILE* against = nullptr;
    if (argc == 3 && std::strcmp(argv[1], "--against") == 0) {
        against = std::strcmp(argv[2], "-") == 0 ? stdin : std::fopen(argv[2], "r");
        if (against == nullptr) {
            std::fprintf(stderr, "crowd_worlds: cannot read %s\n", argv[2]);
            return 2;
        }
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: crowd_worlds [--against FILE]\n");
        return 2;
    }
    if (against != nullptr) {
        std::printf("crowd_worlds: this build %s the crowd's fast path\n", TAVREL_CROWD ? "has" : "has not");
    }
    int compared = 0;
    for (const World& world : kWorlds) {
        int64_t steps = CrowdFieldSteps();
        std::vector<std::string> lines = Play(world);
        if (!SummedByTheField(world, steps)) {
            std::fprintf(stderr, "crowd_worlds: %s: the push field summed nothing\n", world.name);
            return 1;
        }
        for (const std::string& mine : lines) {
            if (against == nullptr) {
                std::printf("%s\n", mine.c_str());
                continue;
            }
            char theirs[128];
            if (std::fgets(theirs, sizeof theirs, against) == nullptr) {
                std::fprintf(stderr, "crowd_worlds: the other build's lines end before \"%s\" of %s\n",
                             mine.c_str(), world.name);
                return 1;
            }
            theirs[std::strcspn(theirs, "\n")] = '\0';
            if (mine != theirs) {
                std::fprintf(stderr, "crowd_worlds: %s: this build \"%s\", the other \"%s\"\n", world.name,
                             mine.c_str(), theirs);
                return 1;
            }
            compared++;
        }
        if (against != nullptr) {
            std::printf("%s: %zu lines the same\n", world.name, lines.size());
        }
    }
    if (against != nullptr) {
        char more[128];
        if (std::fgets(more, sizeof more, against) != nullptr) {
            std::fprintf(stderr, "crowd_worlds: the other build wrote more: \"%s\"\n", more);
            return 1;
        }
        std::printf("crowd_worlds: %d lines, both builds the same\n", compared);
    }
    return 0;
}
