// players.cpp -- three scripted players. Each looks at the world as a player looks at the screen and acts
// only through pixels and buttons, so everything it does is an input of the game.
#include "study/players.h"

#include <cstring>

#include "study/session.h"
#include "world/areas.h"
#include "world/game_state.h"

namespace {

constexpr float kLowLife = 35.0f;   // The hunter heals below this
constexpr float kLowSpray = 15.0f;  // ... and reloads below this
constexpr float kFull = 95.0f;      // ... until the gauge reaches this
constexpr int kReaimEvery = 8;      // frames between two goals on a moving mosquito

// A left click over a world point: press and release. The release also ends any spray, as in the game.
void GoTo(Player* player, float x, float y) {
    Pixel aim = WorldToPixel(Vec2{x, y});
    if (player->aimX != aim.x || player->aimY != aim.y) {
        player->aimX = aim.x;
        player->aimY = aim.y;
        ApplyLabInput(PressInput(BUTTON_LEFT, aim.x, aim.y));
        ApplyLabInput(ReleaseInput(BUTTON_LEFT, aim.x, aim.y));
    }
}

// Holds the right button while a mosquito is within reach and charge is left, lets go otherwise.
void SprayIfInReach(const Agente* agente) {
    bool inReach = false;
    for (const Mosquito* m = game.mosquitos->first; m != nullptr && !inReach; m = m->next) {
        inReach = Distance(m->x, m->y, agente->x, agente->y) <= lab.rules->sprayReach;
    }
    bool want = inReach && agente->spray > 0.0f;
    if (want && !game.spraying) {
        ApplyLabInput(PressInput(BUTTON_RIGHT, 0, 0));
    } else if (!want && game.spraying) {
        ApplyLabInput(ReleaseInput(BUTTON_RIGHT));
    }
}

// Standing inside a refill strip, away from its edges
constexpr float kHospitalX = (kHospital.left + kHospital.right) / 2.0f;
constexpr float kMunicaoX = (kMunicao.left + kMunicao.right) / 2.0f;
constexpr float kAreasY = (kHospital.bottom + kHospital.top) / 2.0f;

void Hunt(Player* player) {
    const Agente* agente = game.agentes->first;
    player->healing = agente->life < kLowLife || (player->healing && agente->life < kFull);
    player->reloading =
        !player->healing && (agente->spray < kLowSpray || (player->reloading && agente->spray < kFull));
    if (player->healing) {
        GoTo(player, kHospitalX, kAreasY);
    } else if (player->reloading) {
        GoTo(player, kMunicaoX, kAreasY);
    } else if (player->frames % kReaimEvery == 0) {
        const Mosquito* nearest = nullptr;
        float best = 1e9f;
        for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
            float d = Distance(m->x, m->y, agente->x, agente->y);
            if (d < best) {
                best = d;
                nearest = m;
            }
        }
        if (nearest != nullptr) {
            GoTo(player, nearest->x, nearest->y);
        }
    }
    SprayIfInReach(agente);
}

}  // namespace

namespace {

constexpr const char* kPlayerNames[] = {"idle", "hunter", "camper"};  // In PlayerKind's order

}  // namespace

bool PlayerFromName(const char* name, PlayerKind* kind) {
    for (int k = PLAYER_IDLE; k <= PLAYER_CAMPER; k++) {
        if (std::strcmp(name, kPlayerNames[k]) == 0) {
            *kind = static_cast<PlayerKind>(k);
            return true;
        }
    }
    return false;
}

const char* PlayerName(PlayerKind kind) {
    return kPlayerNames[kind];
}

void PlayerAct(Player* player) {
    // Every player starts the game it finds paused; an ended game stays as it ended
    if (game.mode == MODE_PAUSED && !game.gameOver && !game.victory) {
        ApplyLabInput(KeyInput(KEY_ENTER));
    }
    switch (player->kind) {
    case PLAYER_IDLE:
        break;
    case PLAYER_HUNTER:
        Hunt(player);
        break;
    case PLAYER_CAMPER:
        GoTo(player, kHospitalX, kAreasY);
        SprayIfInReach(game.agentes->first);
        break;
    }
    player->frames++;
}
