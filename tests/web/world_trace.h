// world_trace.h -- a played game written down frame by frame, so that another build of the core can play it
// again and be held to the same world: per frame the player's inputs, the random draws the frame took, and
// a digest of every value of the world after it. Shared by the native recorder and the replayer, which is
// compiled both natively and to WebAssembly.
//
// The file, all little-endian: "TVRLTRC1", then runs; a run is its frame count (uint32) and its frames; a
// frame is a FrameInputs record, its draw count (uint32) and draws (int32 each), and the digest (uint64).
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "world/game_state.h"
#include "world/world_values.h"

inline constexpr char kTraceMagic[8] = {'T', 'V', 'R', 'L', 'T', 'R', 'C', '1'};

// What the player changed between two frames, as the game variables stood when the frame began.
struct FrameInputs {
    uint8_t newGame;  // NewGame ran before the player acted
    int16_t mode;
    float goalX;
    float goalY;
    int32_t dragMode;
    uint8_t spraying;
    int32_t fps;
    float targetX;  // The agent's target
    float targetY;
};

inline FrameInputs CurrentInputs(bool newGame) {
    const Agente* agente = game.agentes->first;
    return FrameInputs{static_cast<uint8_t>(newGame ? 1 : 0),
                       game.mode,
                       game.goalX,
                       game.goalY,
                       game.dragMode,
                       game.spraying,
                       game.fps,
                       agente->targetX,
                       agente->targetY};
}

inline void ApplyInputs(const FrameInputs& in) {
    game.mode = in.mode;
    game.goalX = in.goalX;
    game.goalY = in.goalY;
    game.dragMode = in.dragMode;
    game.spraying = in.spraying;
    game.fps = in.fps;
    game.agentes->first->targetX = in.targetX;
    game.agentes->first->targetY = in.targetY;
}

// --- The world, value by value ---------------------------------------------------------------------------

// FNV-1a over the bytes of every value: equal digests mean equal worlds, to the bit.
inline uint64_t WorldDigest() {
    uint64_t hash = 14695981039346656037ull;
    VisitWorld([&hash](const char*, int, auto value) {
        unsigned char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        for (unsigned char b : bytes) {
            hash = (hash ^ b) * 1099511628211ull;
        }
    });
    return hash;
}

// One line per value, floats in hexadecimal so that two dumps differ exactly where the bits do.
inline void DumpWorld(FILE* out) {
    VisitWorld([out](const char* name, int index, auto value) {
        if constexpr (std::is_floating_point_v<decltype(value)>) {
            std::fprintf(out, "%s[%d] %a (%.9g)\n", name, index, static_cast<double>(value),
                         static_cast<double>(value));
        } else {
            std::fprintf(out, "%s[%d] %" PRId64 "\n", name, index, static_cast<int64_t>(value));
        }
    });
}

// --- The file --------------------------------------------------------------------------------------------

template <typename T> bool WriteValue(FILE* file, const T& value) {
    return std::fwrite(&value, sizeof value, 1, file) == 1;
}

template <typename T> bool ReadValue(FILE* file, T* value) {
    return std::fread(value, sizeof *value, 1, file) == 1;
}

// The inputs field by field, so that no padding byte reaches the file.
inline bool WriteInputs(FILE* file, const FrameInputs& in) {
    return WriteValue(file, in.newGame) && WriteValue(file, in.mode) && WriteValue(file, in.goalX) &&
           WriteValue(file, in.goalY) && WriteValue(file, in.dragMode) && WriteValue(file, in.spraying) &&
           WriteValue(file, in.fps) && WriteValue(file, in.targetX) && WriteValue(file, in.targetY);
}

inline bool ReadInputs(FILE* file, FrameInputs* in) {
    return ReadValue(file, &in->newGame) && ReadValue(file, &in->mode) && ReadValue(file, &in->goalX) &&
           ReadValue(file, &in->goalY) && ReadValue(file, &in->dragMode) && ReadValue(file, &in->spraying) &&
           ReadValue(file, &in->fps) && ReadValue(file, &in->targetX) && ReadValue(file, &in->targetY);
}
