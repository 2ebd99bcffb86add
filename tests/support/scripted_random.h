// scripted_random.h -- a random source for tests: hands out a script of draws and counts them.
#pragma once

#include <vector>

#include "world/random.h"

// While alive, geraCoord draws from `draws` in order (then repeats the last one) instead of rand.
class ScriptedRandom {
  public:
    explicit ScriptedRandom(std::vector<int> draws = {0}) {
        Script() = draws.empty() ? std::vector<int>{0} : std::move(draws);
        Taken() = 0;
        previous_ = randomSource;
        randomSource = Next;
    }
    ~ScriptedRandom() { randomSource = previous_; }
    ScriptedRandom(const ScriptedRandom&) = delete;
    ScriptedRandom& operator=(const ScriptedRandom&) = delete;

    // Draws taken since the script was installed.
    static int taken() { return Taken(); }

  private:
    static std::vector<int>& Script() {
        static std::vector<int> script;
        return script;
    }
    static int& Taken() {
        static int taken = 0;
        return taken;
    }
    static int Next() {
        const std::vector<int>& script = Script();
        size_t at =
            static_cast<size_t>(Taken()) < script.size() ? static_cast<size_t>(Taken()) : script.size() - 1;
        Taken()++;
        return script[at];
    }
    RandomSource previous_;
};
