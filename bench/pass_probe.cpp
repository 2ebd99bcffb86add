// pass_probe.cpp -- times the mosquito pass (every UpdateMosquito of one frame) with as many mosquitoes as
// asked for, in whatever build compiles it: natively, and to WebAssembly with its SIMD for node, so that the
// two are timed on the very same world. Prints "pass_us <median per pass> digest <the world's checksum after
// the passes>"; equal digests show that both builds did the same work.
//   pass_probe mosquitoes passes [way]   way: "portable", the push field's portable kernel even where a wider
//                                        one runs, for a like-for-like figure; "avx2", "avx512" or "wasm",
//                                        that kernel; "walk", every push summed along the list; by default
//                                        the game's own
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "behaviour/frame_script.h"
#include "crowd/push_field.h"
#include "study/checksum.h"
#include "study/lab_random.h"
#include "world/game_state.h"

namespace {

// The world keeps its size: no mosquito may lay, so every pass costs the same
constexpr float kNeverLay = 1e30f;

constexpr uint32_t kProbeSeed = 20240601;

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    int passes = argc > 2 ? std::atoi(argv[2]) : 200;
    const struct {
        const char* name;
        PushFieldMode mode;
    } ways[] = {{"portable", PUSH_FIELD_PORTABLE},
                {"avx2", PUSH_FIELD_AVX2},
                {"avx512", PUSH_FIELD_AVX512},
                {"wasm", PUSH_FIELD_WASM_SIMD},
                {"walk", PUSH_FIELD_OFF}};
    for (const auto& way : ways) {
        if (argc > 3 && std::strcmp(argv[3], way.name) == 0) {
            pushFieldMode = way.mode;
        }
    }
    // The lab's seeded source draws the same numbers in every build, where the C libraries' rand differ
    SeedLabRandom(kProbeSeed);
    NewGame(kGameRules);
    SpawnMosquitos(game.mosquitos, count - game.mosquitos->count, kGameRules.mosquitoLife);
    for (Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
        m->layCooldown = kNeverLay;
    }
    game.fps = 60;
    game.mode = MODE_PLAYING;
    Agente* agente = game.agentes->first;
    for (int i = 0; i < 10; i++) {
        MosquitoPass(kNoDrawing, agente, kGameRules);
    }
    std::vector<double> times;
    for (int i = 0; i < passes; i++) {
        auto start = std::chrono::steady_clock::now();
        MosquitoPass(kNoDrawing, agente, kGameRules);
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("pass_us %.3f digest %llu mosquitoes %d\n", times[times.size() / 2],
                static_cast<unsigned long long>(WorldChecksum() % 1000000007ull), game.mosquitos->count);
    return 0;
}
