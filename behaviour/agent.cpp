// agent.cpp -- the agent's walk animation, the goal marker's spin, its steps toward its target and the
// refills in the two areas near the lower-left corner.
#include "behaviour/agent.h"

#include <cmath>

#include "behaviour/per_frame.h"
#include "behaviour/steering.h"
#include "world/areas.h"
#include "world/game_state.h"

constexpr float kFirstWalkFrame = 1.0f;  // picture 0 is the standing one, never reached by the counter
constexpr float kWalkFrameEnd = 11.0f;   // one past the last walk picture

void AnimateAgentes(const Rules& rules) {
    for (Agente* agente = game.agentes->first; agente != nullptr; agente = agente->next) {
        agente->frame = AdvanceCycle(agente->frame, rules.walkRate, game.fps, kFirstWalkFrame, kWalkFrameEnd);
    }
    // The marker wraps by goalSpinWrap, which in the game is not a full turn; under what-if rules it turns
    // the other way too, past -goalSpinWrap, and may turn by more than one wrap in a frame. The game's own
    // turn only ever rises, by less than one wrap a frame: the one subtraction it always made.
    game.goalSpin = game.goalSpin + PerFrame(rules.goalSpinRate, game.fps);
    if (game.goalSpin > rules.goalSpinWrap) {
        game.goalSpin = game.goalSpin - rules.goalSpinWrap;
    } else if (game.goalSpin < -rules.goalSpinWrap) {
        game.goalSpin = game.goalSpin + rules.goalSpinWrap;
    }
    if (std::fabs(game.goalSpin) > rules.goalSpinWrap) {
        game.goalSpin = std::fmod(game.goalSpin, rules.goalSpinWrap);
    }
}

void MoveAgentes(const Rules& rules, const FrameWatcher* watcher) {
    game.maxStep = MaxStep(rules, game.fps);
    for (Agente* agente = game.agentes->first; agente != nullptr; agente = agente->next) {
        // Told or not, the step is the same
        auto stepTelling = [&](auto* told) {
            return TellingSteerStep(agente, NewVec2(agente->targetX, agente->targetY), RisingPull(rules),
                                    game.maxStep, told, EveryRecordOf(game.agentes, rules.agentePush),
                                    EveryRecordOf(game.pocas, rules.pocaPush));
        };
        StepReport report;
        SteerResult step =
            watcher != nullptr ? stepTelling(&report) : stepTelling(static_cast<NoReport*>(nullptr));
        // By the game's rules a capped step always counts: rules.topSpeed is far above rules.walkingStep
        agente->moving = (static_cast<double>(step.L) >= PerFrame(rules.walkingStep, game.fps)) ? 1 : 0;
        if (watcher != nullptr) {
            watcher->agent(watcher->context, *agente, report);
        }
    }
}

// Raises a gauge by a rate for this frame, never above the full gauge.
static float Refilled(float gauge, float ratePerSecond, const Rules& rules) {
    gauge = gauge + PerFrame(ratePerSecond, game.fps);
    return (gauge > rules.fullGauge) ? rules.fullGauge : gauge;
}

// Tells the watcher of a gauge an area raised; one already full is not raised.
static void TellRefill(const FrameWatcher* watcher, Gauge gauge, float before, float after) {
    if (after > before) {
        FrameEvent refill;
        refill.kind = FRAME_REFILL;
        refill.gauge = gauge;
        refill.before = before;
        refill.after = after;
        Tell(watcher, refill);
    }
}

// Each area raises its own gauge; an agent on the border between them stands in both.
void RefillAgente(Agente* agente, const Rules& rules, const FrameWatcher* watcher) {
    if (InRefillStrip(kHospital, agente->x, agente->y)) {
        float before = agente->life;
        agente->life = Refilled(agente->life, rules.lifeRefillRate, rules);
        TellRefill(watcher, GAUGE_LIFE, before, agente->life);
    }
    if (InRefillStrip(kMunicao, agente->x, agente->y)) {
        float before = agente->spray;
        agente->spray = Refilled(agente->spray, rules.sprayRefillRate, rules);
        TellRefill(watcher, GAUGE_SPRAY, before, agente->spray);
    }
}
