// child_pool.cpp -- forking the jobs, a few at a time; each child's word to the parent in a file of its own
// that lives in memory alone; the signals taken between children.
#include "sweeps/child_pool.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

namespace {

bool StopsThePool(int signal) {
    return signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
}

struct Child {
    int64_t job = 0;
    int said = -1;  // Its file for the parent, unnamed, in memory
};

// All the child wrote on its file
std::string ReadSaid(int said) {
    std::string text;
    char block[4096];
    off_t at = 0;
    for (ssize_t got; (got = pread(said, block, sizeof block, at)) > 0; at += got) {
        text.append(block, static_cast<size_t>(got));
    }
    return text;
}

// The child's whole life: play the job, leave without touching the parent's files
[[noreturn]] void PlayInChild(const ChildPool& pool, int64_t job, int said, const sigset_t& parentMask,
                              pid_t parent) {
    // A child outlives no parent: killed with it, it lets go at once of whatever the parent holds
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(1);
    }
    sigprocmask(SIG_SETMASK, &parentMask, nullptr);
    _exit(pool.play(pool.context, job, said));
}

}  // namespace

int CoresToUse() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return CPU_COUNT(&set);
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

bool SayToParent(int said, const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        ssize_t wrote = write(said, text.data() + at, text.size() - at);
        if (wrote <= 0) {
            return false;
        }
        at += static_cast<size_t>(wrote);
    }
    return true;
}

bool RunChildPool(const ChildPool& pool, int* stoppedBy, std::string* error) {
    sigset_t watched, parentMask;
    sigemptyset(&watched);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGHUP);
    sigaddset(&watched, SIGCHLD);
    sigprocmask(SIG_BLOCK, &watched, &parentMask);
    // As the lab's other runs: a write to a pipe whose reader has gone fails instead
    signal(SIGPIPE, SIG_IGN);

    int jobs = pool.jobs > 0 ? pool.jobs : CoresToUse();
    pid_t parent = getpid();
    std::map<pid_t, Child> running;
    int64_t next = 0;
    int interrupted = 0;  // The signal that stopped the pool
    bool startFailed = false;
    auto reap = [&](pid_t which, int flags) {
        int status = 0;
        pid_t pid = waitpid(which, &status, flags);
        if (pid <= 0) {
            return false;
        }
        Child child = running[pid];
        running.erase(pid);
        std::string said = ReadSaid(child.said);
        close(child.said);
        if (WIFSIGNALED(status) && StopsThePool(WTERMSIG(status))) {
            // Ctrl-C reaches the whole process group, the children often first
            interrupted = interrupted != 0 ? interrupted : WTERMSIG(status);
            return true;
        }
        bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::string how = WIFSIGNALED(status) ? std::string("signal ") + strsignal(WTERMSIG(status))
                                              : "exit status " + std::to_string(WEXITSTATUS(status));
        pool.ended(pool.context, child.job, done, said, how);
        return true;
    };
    for (;;) {
        while (reap(-1, WNOHANG)) {
        }
        bool goOn = pool.between == nullptr || pool.between(pool.context, false);
        if (!goOn || interrupted != 0 || startFailed || (next == pool.count && running.empty())) {
            break;
        }
        for (; next < pool.count && static_cast<int>(running.size()) < jobs; next++) {
            if (pool.skip != nullptr && pool.skip(pool.context, next)) {
                continue;
            }
            int said = memfd_create("tavrel-lab-job", MFD_CLOEXEC);
            if (said < 0) {
                *error = std::string("cannot start a run (memfd_create): ") + std::strerror(errno);
                startFailed = true;
                break;
            }
            std::fflush(nullptr);
            pid_t pid = fork();
            if (pid == 0) {
                PlayInChild(pool, next, said, parentMask, parent);
            }
            if (pid < 0) {
                *error = std::string("cannot start a run (fork): ") + std::strerror(errno);
                close(said);
                startFailed = true;
                break;
            }
            running[pid] = Child{next, said};
        }
        // Woken by a child's end or a signal; the second keeps a meter going through long runs
        timespec wait = {1, 0};
        int signal = sigtimedwait(&watched, nullptr, &wait);
        interrupted = interrupted == 0 && StopsThePool(signal) ? signal : interrupted;
    }
    // Stopped short: the jobs still playing are ended and the finished ones kept
    for (const auto& [pid, child] : running) {
        kill(pid, SIGTERM);
    }
    while (!running.empty()) {
        reap(running.begin()->first, 0);
    }
    sigprocmask(SIG_SETMASK, &parentMask, nullptr);
    if (pool.between != nullptr) {
        pool.between(pool.context, true);
    }
    *stoppedBy = interrupted;
    return !startFailed;
}
