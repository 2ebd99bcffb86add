// pass_thread.cpp -- the pass thread: it sleeps between jobs, and is woken once per frame for one.
#include "behaviour/pass_thread.h"

static int64_t jobs = 0;  // Handed, counted by the callers: the pass thread never touches it

#ifndef __EMSCRIPTEN__
// The web build has no threads; every native one does
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

namespace {

struct PassThread {
    std::mutex mutex;
    std::condition_variable wake;
    pthread_t thread{};
    bool started = false;
    bool failed = false;
    bool quit = false;
    void (*job)(void* context) = nullptr;  // The job handed and not yet taken, under the mutex
    void* context = nullptr;
    // Set when the job handed last has returned; what it wrote is released with it
    std::atomic<bool> done{true};
};
PassThread pass;

void* RunJobs(void*) {
    for (;;) {
        void (*job)(void*) = nullptr;
        void* context = nullptr;
        {
            std::unique_lock<std::mutex> lock(pass.mutex);
            pass.wake.wait(lock, [] { return pass.quit || pass.job != nullptr; });
            if (pass.quit) {
                return nullptr;
            }
            job = pass.job;
            context = pass.context;
            pass.job = nullptr;
        }
        job(context);
        pass.done.store(true, std::memory_order_release);
    }
}

void StopPassThread() {
    if (!pass.started) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(pass.mutex);
        pass.quit = true;
    }
    pass.wake.notify_one();
    pthread_join(pass.thread, nullptr);
    pass.started = false;
}

// A child of fork() has no pass thread, and may have copied its lock held: it starts afresh
void ForgetPassThread() {
    new (&pass.mutex) std::mutex;
    new (&pass.wake) std::condition_variable;
    pass.started = false;
    pass.quit = false;
    pass.job = nullptr;
    pass.done.store(true, std::memory_order_relaxed);
}

bool StartPassThread() {
    if (pass.started || pass.failed) {
        return pass.started;
    }
    if (pthread_create(&pass.thread, nullptr, RunJobs, nullptr) != 0) {
        pass.failed = true;
        return false;
    }
    pass.started = true;
    static bool registered = false;
    if (!registered) {
        std::atexit(StopPassThread);
        pthread_atfork(nullptr, nullptr, ForgetPassThread);
        registered = true;
    }
    return true;
}

}  // namespace

bool StartOnPassThread(void (*job)(void* context), void* context) {
    if (!StartPassThread()) {
        return false;
    }
    pass.done.store(false, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(pass.mutex);
        pass.job = job;
        pass.context = context;
    }
    pass.wake.notify_one();
    jobs++;
    return true;
}

void AwaitPassThread() {
    while (!pass.done.load(std::memory_order_acquire)) {
        std::this_thread::yield();
    }
}

#else

bool StartOnPassThread(void (*)(void*), void*) {
    return false;
}

void AwaitPassThread() {}

#endif

int64_t PassThreadJobs() {
    return jobs;
}
