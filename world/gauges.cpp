// gauges.cpp -- the game rules that ride on showing the life and spray gauges.
#include "world/gauges.h"

#include "world/game_state.h"

float LifeGaugeValue(float life) {
    // Exactly 0 is still alive
    if (life < 0.0f) {
        game.gameOver = 1;
        return 0.0f;
    }
    return life;
}

float SprayGaugeValue(float spray) {
    if (spray < 0.0f) {
        game.spraying = 0;
        return 0.0f;
    }
    return spray;
}
