// agent.cpp -- the agent's walk animation, the goal marker's spin, its steps toward its target and the
// refills in the two areas near the lower-left corner.
#include "behaviour/agent.h"

#include "behaviour/per_frame.h"
#include "behaviour/steering.h"
#include "world/areas.h"
#include "world/game_state.h"

constexpr float kWalkRate = 12.0f;       // pictures per second
constexpr float kFirstWalkFrame = 1.0f;  // picture 0 is the standing one, never reached by the counter
constexpr float kWalkFrameEnd = 11.0f;   // one past the last walk picture

constexpr float kGoalSpinRate = 230.0f;  // degrees per second
constexpr float kGoalSpinWrap = 359.0f;  // degrees; the marker wraps by 359, not a full turn

constexpr double kWalkingStep = 0.016;  // world units per second: a shorter step is standing still

constexpr float kRefillRate = 20.0f;  // life or spray per second
constexpr float kFullGauge = 100.0f;

void AnimateAgentes() {
    for (Agente* agente = game.agentes->first; agente != nullptr; agente = agente->next) {
        agente->frame = AdvanceCycle(agente->frame, kWalkRate, game.fps, kFirstWalkFrame, kWalkFrameEnd);
    }
    game.goalSpin = game.goalSpin + PerFrame(kGoalSpinRate, game.fps);
    if (game.goalSpin > kGoalSpinWrap) {
        game.goalSpin = game.goalSpin - kGoalSpinWrap;
    }
}

void MoveAgentes() {
    game.maxStep = MaxStep(game.fps);
    for (Agente* agente = game.agentes->first; agente != nullptr; agente = agente->next) {
        SteerResult step =
            SteerStep(agente, NewVec2(agente->targetX, agente->targetY), PULL_RISING, game.maxStep,
                      EveryRecordOf(game.agentes, kAgentePush), EveryRecordOf(game.pocas, kPocaPush));
        // A capped step always counts, since maxStep is far above the threshold
        agente->moving = (static_cast<double>(step.L) >= PerFrame(kWalkingStep, game.fps)) ? 1 : 0;
    }
}

// Each area raises its own gauge; an agent on the border x = -1.61 stands in both.
void RefillAgente(Agente* agente) {
    if (InRefillStrip(kHospital, agente->x, agente->y)) {
        agente->life = agente->life + PerFrame(kRefillRate, game.fps);
        if (agente->life > kFullGauge) {
            agente->life = kFullGauge;
        }
    }
    if (InRefillStrip(kMunicao, agente->x, agente->y)) {
        agente->spray = agente->spray + PerFrame(kRefillRate, game.fps);
        if (agente->spray > kFullGauge) {
            agente->spray = kFullGauge;
        }
    }
}
