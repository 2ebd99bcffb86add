// child_pool.h -- the sweeps' process engine: numbered jobs, each played by a child process forked for it, a
// few at a time, from a parent that never plays: the game's world is one global record, and a fresh
// process is exactly the world a lone headless run starts from. The parent takes SIGINT, SIGTERM, SIGHUP
// and the children's ends as they come, between children, instead of by a handler.
#pragma once

#include <cstdint>
#include <string>

struct ChildPool {
    int64_t count = 0;  // Jobs 0 to count - 1, started in that order
    int32_t jobs = 0;   // At a time; 0: every core this process may use
    void* context = nullptr;
    // In the child, with the signals as the parent found them: plays job `job`, writes what it has to say
    // to the parent (its result, or why it failed) on `said`, and returns the child's exit status (0: done)
    int (*play)(void* context, int64_t job, int said) = nullptr;
    // In the parent, before starting a job: true to leave it out (done already); may be null
    bool (*skip)(void* context, int64_t job) = nullptr;
    // In the parent, as each child ends: whether it exited with status 0, what it wrote on `said`, and
    // otherwise how it ended ("exit status 1", "signal Segmentation fault"). A child stopped by one of the
    // signals that stop the pool is not told: the pool stops.
    void (*ended)(void* context, int64_t job, bool done, const std::string& said,
                  const std::string& how) = nullptr;
    // In the parent after the ends of each wake-up, and once more at the very end (`last`): false stops the
    // pool, the children still playing ended. May be null
    bool (*between)(void* context, bool last) = nullptr;
};

// Runs the pool to its last job, or until `between` says stop or a signal does: 0, or the signal that stopped
// it (the children still playing are ended with SIGTERM and waited for). False, with the reason, when a
// child could not be started.
bool RunChildPool(const ChildPool& pool, int* stoppedBy, std::string* error);

// In a child: writes all of `text` on `said` for the parent's `ended`; false when it could not.
bool SayToParent(int said, const std::string& text);

// Every core this process may use.
int CoresToUse();
