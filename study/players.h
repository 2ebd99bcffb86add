// players.h -- the scripted players of headless runs: one acts between frames through the lab's inputs,
// so its game is recorded and replayed like a person's.
#pragma once

enum PlayerKind {
    PLAYER_IDLE,    // Starts the game and stands still
    PLAYER_HUNTER,  // Chases the nearest mosquito and sprays it; refills life and spray in their areas
    PLAYER_CAMPER,  // Walks into the hospital and stays there, spraying whatever comes within reach
};

struct Player {
    PlayerKind kind = PLAYER_IDLE;
    int frames = 0;            // Turns taken
    bool healing = false;      // The hunter is on its way to, or in, the hospital
    bool reloading = false;    // ... or the ammunition area
    int aimX = -1, aimY = -1;  // The pixel of its last goal
};

// The player's name on the command line; false for an unknown one.
bool PlayerFromName(const char* name, PlayerKind* kind);
const char* PlayerName(PlayerKind kind);

// One turn between frames.
void PlayerAct(Player* player);
