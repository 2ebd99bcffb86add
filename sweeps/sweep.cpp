// sweep.cpp -- running a sweep: the pool of child processes that play its runs, each run's part committed in
// run order, the meter, and the signals that stop it.
#include "sweeps/sweep.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "study/lab_files.h"
#include "sweeps/sweep_dir.h"
#include "sweeps/sweep_play.h"

using namespace sweepdir;

namespace {

bool StopsTheSweep(int signal) {
    return signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
}

int CoresToUse() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return CPU_COUNT(&set);
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

// Appends a finished run's part to the two files, then counts it in the progress, then lets the part go.
bool Commit(SweepDir* dir, int64_t id, std::string* error) {
    std::string part;
    std::string path = dir->Part(id);
    if (!ReadRegular(path, SIZE_MAX, &part, error)) {
        *error = "the rows of run " + std::to_string(id) + " are lost: " + *error;
        return false;
    }
    size_t rowEnd = 0, endAt = 0;
    if (!IsPartOf(dir->sweep, id, part, &rowEnd, &endAt)) {
        *error = path + " is not the part run " + std::to_string(id) + " wrote: changed outside the sweep";
        return false;
    }
    std::fwrite(part.data() + rowEnd, 1, endAt - rowEnd, dir->samples);
    std::fwrite(part.data(), 1, rowEnd, dir->runs);
    if (std::fflush(dir->samples) != 0 || std::fflush(dir->runs) != 0 || std::ferror(dir->samples) ||
        std::ferror(dir->runs)) {
        *error = Reason("append to", dir->path + "/samples.csv or runs.csv");
        return false;
    }
    dir->progress.done++;
    dir->progress.samples.Add(std::string_view(part).substr(rowEnd, endAt - rowEnd));
    dir->progress.runs.Add(std::string_view(part).substr(0, rowEnd));
    if (!WriteProgress(dir)) {
        *error = Reason("write", dir->File("progress"));
        return false;
    }
    unlink(path.c_str());
    return true;
}

// The child's whole life: play the run, write its part, leave without touching the parent's files. Why a
// part could not be written goes to the parent on `reasons`, a line short enough to arrive whole.
[[noreturn]] void PlayInChild(const SweepDir& dir, int64_t id, const sigset_t& parentMask, int reasons,
                              pid_t parent) {
    // A child outlives no parent: killed with it, it lets the directory's lock go at once
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(1);
    }
    sigprocmask(SIG_SETMASK, &parentMask, nullptr);
    std::string samples;
    std::string rows = PlaySweepRun(dir.sweep, SweepRunOf(dir.sweep, id), &samples) + samples;
    // Whole or not at all: a part the sweep finds is a finished run
    if (WriteNew(dir.Part(id), PartText(rows))) {
        _exit(0);
    }
    std::string why = std::to_string(id) + " " + Reason("write", dir.Part(id)).substr(0, 400) + "\n";
    ssize_t sent = write(reasons, why.data(), why.size());
    _exit(sent >= 0 ? 1 : 2);
}

// The reasons the children sent, by run.
void ReadReasons(int reasons, std::map<int64_t, std::string>* said) {
    static std::string pending;
    char block[4096];
    for (ssize_t got; (got = read(reasons, block, sizeof block)) > 0;) {
        pending.append(block, static_cast<size_t>(got));
    }
    for (size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, newline);
        pending.erase(0, newline + 1);
        size_t space = line.find(' ');
        (*said)[RunIdOf(line.substr(0, space))] = space == std::string::npos ? "" : line.substr(space + 1);
    }
}

struct Meter {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown = start;
    int64_t doneAtStart = 0;
    bool terminal = isatty(STDERR_FILENO) != 0;
    bool first = true;  // Said at once, however long the first runs take

    void Show(const SweepDir& dir, bool last) {
        auto now = std::chrono::steady_clock::now();
        double since = std::chrono::duration<double>(now - shown).count();
        if (!last && !first && since < (terminal ? 0.25 : 10.0)) {
            return;
        }
        first = false;
        shown = now;
        double seconds = std::chrono::duration<double>(now - start).count();
        int64_t total = dir.count;
        int64_t played = dir.progress.done - doneAtStart;
        double rate = seconds > 0.0 ? static_cast<double>(played) / seconds : 0.0;
        char left[48] = "";
        if (!last && rate > 0.0) {
            std::snprintf(left, sizeof left, ", about %.0f s left",
                          std::ceil(static_cast<double>(total - dir.progress.done) / rate));
        }
        std::fprintf(stderr, "%stavrel-lab: sweep: %" PRId64 " of %" PRId64 " runs, %.1f games/s%s%s",
                     terminal ? "\r\033[K" : "", dir.progress.done, total, rate, left,
                     terminal && !last ? "" : "\n");
    }
};

}  // namespace

int RunSweep(const SweepOptions& options) {
    SweepDir dir;
    std::string error;
    if (!ReadSweepFile(options.file, &dir.sweepText, &dir.sweep, &error)) {
        return Fail(error);
    }
    dir.path = options.out;
    SetShard(&dir, options.shard, options.shards);
    bool madeDir = false;
    if (!(options.resume ? ResumeDir(&dir, &error)
                         : (ClaimDir(&dir, false, &madeDir, &error) && WriteStart(&dir, &error)))) {
        return Fail(error);
    }

    // The signals are taken as they come, between children, instead of by a handler
    sigset_t watched, parentMask;
    sigemptyset(&watched);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGHUP);
    sigaddset(&watched, SIGCHLD);
    sigprocmask(SIG_BLOCK, &watched, &parentMask);
    // As the lab's other runs: a write to a pipe whose reader has gone fails instead
    signal(SIGPIPE, SIG_IGN);
    int reasons[2] = {-1, -1};
    if (pipe2(reasons, O_CLOEXEC | O_NONBLOCK) != 0) {
        return Fail(Reason("start the runs", "(pipe)"));
    }

    int jobs = options.jobs > 0 ? options.jobs : CoresToUse();
    pid_t parent = getpid();
    size_t total = static_cast<size_t>(dir.count);
    std::vector<bool> finished = FinishedParts(dir);
    std::map<pid_t, size_t> running;
    std::map<int64_t, std::string> said;  // Why a run's child failed, as it said
    size_t next = static_cast<size_t>(dir.progress.done);
    int interrupted = 0;  // The signal that stopped the sweep
    auto reap = [&](pid_t which, int flags) {
        int status = 0;
        pid_t pid = waitpid(which, &status, flags);
        if (pid <= 0) {
            return false;
        }
        size_t index = running[pid];
        running.erase(pid);
        int64_t id = dir.RunAt(static_cast<int64_t>(index));
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            finished[index] = true;
        } else if (WIFSIGNALED(status) && StopsTheSweep(WTERMSIG(status))) {
            // Ctrl-C reaches the whole process group, the children often first
            interrupted = interrupted != 0 ? interrupted : WTERMSIG(status);
        } else if (error.empty()) {
            ReadReasons(reasons[0], &said);
            error = "run " + std::to_string(id) + " failed: " +
                    (!said[id].empty()     ? said[id]
                     : WIFSIGNALED(status) ? std::string("signal ") + strsignal(WTERMSIG(status))
                                           : "exit status " + std::to_string(WEXITSTATUS(status)));
        }
        return true;
    };
    auto commitFinished = [&]() {
        while (error.empty() && dir.progress.done < static_cast<int64_t>(total) &&
               finished[static_cast<size_t>(dir.progress.done)]) {
            Commit(&dir, dir.RunAt(dir.progress.done), &error);
        }
    };
    Meter meter;
    meter.doneAtStart = dir.progress.done;
    for (;;) {
        while (reap(-1, WNOHANG)) {
        }
        commitFinished();
        meter.Show(dir, false);
        if (!error.empty() || interrupted || dir.progress.done == static_cast<int64_t>(total)) {
            break;
        }
        for (; next < total && static_cast<int>(running.size()) < jobs && error.empty(); next++) {
            if (finished[next]) {
                continue;
            }
            std::fflush(nullptr);
            pid_t pid = fork();
            if (pid == 0) {
                PlayInChild(dir, dir.RunAt(static_cast<int64_t>(next)), parentMask, reasons[1], parent);
            }
            if (pid < 0) {
                error = Reason("start a run", "(fork)");
            } else {
                running[pid] = next;
            }
        }
        // Woken by a child's end or a signal; the second keeps the meter going through long runs
        timespec wait = {1, 0};
        int signal = sigtimedwait(&watched, nullptr, &wait);
        interrupted = interrupted == 0 && StopsTheSweep(signal) ? signal : interrupted;
    }
    // Stopped short: the runs still playing are ended and the finished ones kept
    for (const auto& [pid, index] : running) {
        kill(pid, SIGTERM);
    }
    while (!running.empty()) {
        reap(running.begin()->first, 0);
    }
    commitFinished();
    close(reasons[0]);
    close(reasons[1]);
    sigprocmask(SIG_SETMASK, &parentMask, nullptr);
    meter.Show(dir, true);
    if (!error.empty()) {
        return Fail(error);
    }
    if (interrupted != 0) {
        std::fprintf(stderr, "tavrel-lab: sweep stopped by %s with %" PRId64 " of %zu runs done; %s\n",
                     strsignal(interrupted), dir.progress.done, total,
                     "the same command with --resume goes on");
        return 128 + interrupted;
    }
    if (!FinishDir(&dir, &error)) {
        return Fail(error);
    }
    return 0;
}
