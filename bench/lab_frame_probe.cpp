// lab_frame_probe.cpp -- times whole passes of the lab's window (panel with the machine's diagram and a
// selected mosquito's why-not, the game's frame, every annotation, the panel drawn over it, swap) in a real
// window, on the world frame_probe times the game's RunFrame on: the unseeded game's (seed 1), with as many
// mosquitoes as asked for, while playing; with "twin", a twin run forked before the timed passes (detection
// raised in B), both futures played each pass and the other drawn faintly.
//   lab_frame_probe mosquitoes frames [twin]   frames: a count, or "Ns" for N seconds of frames; prints "fps
//       <frames per second> mosquitoes <count at the end> frames <timed>"
#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/timed_frames.h"
#include "lab/lab_window.h"
#include "study/observer.h"
#include "study/session.h"
#include "study/twin.h"
#include "world/game_state.h"

int main(int argc, char** argv) {
    int mosquitoes = argc > 1 ? std::atoi(argv[1]) : 7;
    FrameBudget budget = ParseFrameBudget(argc > 2 ? argv[2] : nullptr, 3000);
    LabOptions options;
    options.seed = 1;
    OpenLabWindow(&argc, argv, options, nullptr);
    view.tourStep = -1;                // The window's passes as they are once the first tour is over
    view.show = AnnotationSwitches{};  // Every annotation on
    SpawnMosquitos(game.mosquitos, mosquitoes - game.mosquitos->count, kGameRules.mosquitoLife);
    // The crowd is part of the timeline's first moment, as if the game had begun with it
    StartTimeline();
    TimelineInput(KeyInput(KEY_ENTER));
    // A mosquito selected, so the Machine section draws its state, its traced edges and its why-not too
    view.inspected = observer.tracked.empty() ? -1 : observer.tracked.front().id;
    view.inspectedGame = observer.games;
    bool twinRun = argc > 3 && std::strcmp(argv[3], "twin") == 0;
    if (twinRun) {
        TwinChange raised;
        raised.kind = TWIN_RULE;
        raised.rule = static_cast<uint16_t>(FindRule("detection") - kRuleFields);
        raised.value = 1.0;
        if (!ForkTwin(raised)) {
            std::fprintf(stderr, "lab_frame_probe: %s\n", twin.refused.c_str());
            return 1;
        }
    }

    // As frame_probe: the agent healed before every frame, so each timed frame is one of play; in a twin
    // run both futures' agents
    auto pass = [] {
        game.agentes->first->life = kGameRules.fullGauge;
        if (twin.on) {
            twin.other.game.agentes->first->life = kGameRules.fullGauge;
        }
        LabDisplay();
    };
    WarmUp(budget, pass);
    int64_t before = lab.frame;
    int frames = 0;
    double fps = TimeFrames(budget, pass, &frames);
    if (lab.frame - before != frames || game.gameOver || game.victory ||
        (twinRun && (twin.other.session.frame != lab.frame || twin.other.game.gameOver))) {
        std::fprintf(stderr, "lab_frame_probe: a pass did not play a frame of play\n");
        return 1;
    }
    std::printf("fps %.2f mosquitoes %d frames %d\n", fps, game.mosquitos->count, frames);
    return 0;
}
