// gauges.cpp -- the game rules that ride on showing the life and spray gauges.
#include "behaviour/gauges.h"

#include "world/game_state.h"

// Each raw value passes through its rule, which may change a game flag, before the clamped result
// is drawn; the clamp affects only the picture, so the stored life or charge can stay below 0.
float LifeGaugeValue(float life) {
    if (life < 0.0f) {
        game.gameOver = 1;
    }
    return GaugeShown(life);
}

float SprayGaugeValue(float spray) {
    if (spray < 0.0f) {
        game.spraying = 0;
    }
    return GaugeShown(spray);
}

void ShowLifeGauge(const FrameDrawing& drawing, float life) {
    drawing.lifeGauge(LifeGaugeValue(life));
}

void ShowSprayGauge(const FrameDrawing& drawing, float spray, const Agente* agente, float reach) {
    drawing.sprayGauge(SprayGaugeValue(spray));
    if (game.spraying && agente != nullptr) {
        drawing.spraySprite(*agente, reach);
    }
}
