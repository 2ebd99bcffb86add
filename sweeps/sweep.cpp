// sweep.cpp -- running a sweep: its runs played by the pool of child processes (sweeps/child_pool.h), each
// run's part committed in run order, the meter, and what stopped it.
#include "sweeps/sweep.h"

#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "study/lab_files.h"
#include "sweeps/child_pool.h"
#include "sweeps/sweep_dir.h"
#include "sweeps/sweep_play.h"

using namespace sweepdir;

namespace {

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

// A run played in a child of the pool: its part written whole or not at all, since a part the sweep finds
// is a finished run; why it could not be goes to the parent, in a line
int PlayRunInChild(const SweepDir& dir, int64_t id, int said) {
    std::string samples;
    std::string rows = PlaySweepRun(dir.sweep, SweepRunOf(dir.sweep, id), &samples) + samples;
    if (WriteNew(dir.Part(id), PartText(rows))) {
        return 0;
    }
    std::string why = Reason("write", dir.Part(id)).substr(0, 400);
    ssize_t sent = write(said, why.data(), why.size());
    return sent >= 0 ? 1 : 2;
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

    size_t total = static_cast<size_t>(dir.count);
    // Run i of the shard is job i of the pool
    struct Runs {
        SweepDir* dir;
        std::vector<bool> finished;
        std::string error;
        Meter meter;
    } runs{&dir, FinishedParts(dir), std::string(), Meter()};
    runs.meter.doneAtStart = dir.progress.done;
    ChildPool pool;
    pool.count = static_cast<int64_t>(total);
    pool.jobs = options.jobs;
    pool.context = &runs;
    pool.skip = [](void* context, int64_t index) {
        Runs* r = static_cast<Runs*>(context);
        return index < r->dir->progress.done || r->finished[static_cast<size_t>(index)];
    };
    pool.play = [](void* context, int64_t index, int said) {
        const SweepDir& d = *static_cast<Runs*>(context)->dir;
        return PlayRunInChild(d, d.RunAt(index), said);
    };
    pool.ended = [](void* context, int64_t index, bool done, const std::string& said,
                    const std::string& how) {
        Runs* r = static_cast<Runs*>(context);
        if (done) {
            r->finished[static_cast<size_t>(index)] = true;
        } else if (r->error.empty()) {
            r->error =
                "run " + std::to_string(r->dir->RunAt(index)) + " failed: " + (!said.empty() ? said : how);
        }
    };
    // Finished runs are committed in run order, as soon as those before them are
    pool.between = [](void* context, bool last) {
        Runs* r = static_cast<Runs*>(context);
        SweepDir& d = *r->dir;
        while (r->error.empty() && d.progress.done < d.count &&
               r->finished[static_cast<size_t>(d.progress.done)]) {
            Commit(&d, d.RunAt(d.progress.done), &r->error);
        }
        r->meter.Show(d, last);
        return r->error.empty() && d.progress.done < d.count;
    };
    int interrupted = 0;  // The signal that stopped the sweep
    if (!RunChildPool(pool, &interrupted, &runs.error) && runs.error.empty()) {
        runs.error = "a run could not be started";
    }
    error = runs.error;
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
