// lab_fixture.h -- what the lab's in-process tests share: a clean lab, and a game played headless from a
// seed by a scripted player, frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "study/machine_view.h"
#include "study/observer.h"
#include "study/players.h"
#include "study/session.h"
#include "tests/support/world_release.h"
#include "world/game_state.h"
#include "world/random.h"

#include <cstdlib>

// The lab and the observer as before any run, every output closed, the world released, rand back.
inline void ResetLab() {
    if (lab.trace != nullptr) {
        std::fclose(lab.trace);
    }
    if (observer.jsonl != nullptr) {
        std::fclose(observer.jsonl);
    }
    if (lab.record.file != nullptr) {
        std::fclose(lab.record.file);
    }
    lab = LabSession{};
    observer = Observer{};
    machineView = MachineView{};
    ReleaseWorld();
    randomSource = std::rand;
}

// A text a reader must refuse: each row reads "<what> is refused at <line> because <reason>".
struct BadText {
    const char* what;
    std::string text;
    int line;            // The line the reader must name
    const char* reason;  // Words the reason must contain
};

// That the reader refused `bad`, read under `name`, with "NAME:LINE: " and the reason.
inline void ExpectRefused(bool read, const std::string& error, const std::string& name, const BadText& bad) {
    EXPECT_FALSE(read) << bad.what;
    std::string where = name + ":" + std::to_string(bad.line) + ": ";
    EXPECT_EQ(error.rfind(where, 0), 0u) << bad.what << ": " << error;
    EXPECT_NE(error.find(bad.reason), std::string::npos) << bad.what << ": " << error;
}

// All a scratch file (std::tmpfile) holds, written so far, from its start.
inline std::string ReadAll(FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    return text;
}

class LabTest : public testing::Test {
  protected:
    void SetUp() override { ResetLab(); }
    void TearDown() override { ResetLab(); }
};

// Plays `frames` frames from `seed` at 60 fps with `kind` playing; `extra` mosquitoes are added to the new
// world before the first frame. `beforeFrame` runs after the player's turn, `afterFrame` after the frame.
inline void PlayHeadless(
    uint32_t seed, PlayerKind kind, int frames, int extra, const std::function<void()>& afterFrame = [] {},
    const std::function<void()>& beforeFrame = [] {}) {
    lab.rate = RATE_FIXED;
    lab.fixedFps = 60;
    StartLab(seed);
    if (extra > 0) {
        SpawnMosquitos(game.mosquitos, extra, kGameRules.mosquitoLife);
    }
    Player player;
    player.kind = kind;
    for (int f = 0; f < frames; f++) {
        PlayerAct(&player);
        beforeFrame();
        PlayLabFrame(kNoDrawing);
        afterFrame();
    }
}
