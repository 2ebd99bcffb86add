// sweep.cpp -- the sweep's directory, the pool of child processes that play its runs, the cells, merging
// shards and reopening a run.
//
// Index: files; the directory and its progress; the pool; the cells; merging; reopening.
#include "sweeps/sweep.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "inspect/lab_files.h"
#include "inspect/session.h"
#include "sweeps/sweep_file.h"
#include "sweeps/sweep_play.h"
#include "sweeps/sweep_rules.h"

namespace fs = std::filesystem;

namespace {

// --- Files -----------------------------------------------------------------------------------------------

bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream all;
    all << file.rdbuf();
    *text = all.str();
    return !file.bad();
}

// Written beside its place and renamed over it, so that the file is always whole.
bool WriteWhole(const std::string& path, const std::string& text) {
    std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string Reason(const std::string& what, const std::string& path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

// The first cell of a CSV line, as a run id; 0 when it is none.
int64_t RunIdOf(const std::string& line) {
    int64_t id = 0;
    std::from_chars(line.data(), line.data() + line.size(), id);
    return id;
}

// --- The directory and its progress ----------------------------------------------------------------------

constexpr const char* kProgressHeader = "tavrel-lab sweep progress 1";

struct Progress {
    int32_t shard = 1, shards = 1;
    int64_t done = 0;  // Runs of the shard in samples.csv and runs.csv, from its first
    uint64_t samplesBytes = 0, runsBytes = 0;
};

std::string ProgressText(const Progress& p) {
    return std::string(kProgressHeader) + "\nshard " + std::to_string(p.shard) + " " +
           std::to_string(p.shards) + "\ndone " + std::to_string(p.done) + "\nsamples.csv " +
           std::to_string(p.samplesBytes) + "\nruns.csv " + std::to_string(p.runsBytes) + "\n";
}

bool ParseProgress(const std::string& text, Progress* p) {
    long long shard = 0, shards = 0, done = 0;
    unsigned long long samples = 0, runs = 0;
    std::string header = std::string(kProgressHeader) + "\n";
    if (text.compare(0, header.size(), header) != 0 ||
        std::sscanf(text.c_str() + header.size(),
                    "shard %lld %lld\ndone %lld\nsamples.csv %llu\nruns.csv %llu", &shard, &shards, &done,
                    &samples, &runs) != 5 ||
        shards < 1 || shard < 1 || shard > shards || done < 0) {
        return false;
    }
    *p = Progress{static_cast<int32_t>(shard), static_cast<int32_t>(shards), done, samples, runs};
    return true;
}

// A sweep's directory as one process works in it.
struct SweepDir {
    std::string path;
    std::string sweepText;  // The sweep file, as sweep.txt holds it
    Sweep sweep;
    Progress progress;
    std::vector<int64_t> ids;  // The shard's runs, in order
    FILE* samples = nullptr;
    FILE* runs = nullptr;
    int lock = -1;  // sweep.txt, locked while this process (and its children) work in the directory

    SweepDir() = default;
    SweepDir(const SweepDir&) = delete;
    SweepDir& operator=(const SweepDir&) = delete;
    std::string File(const char* name) const { return path + "/" + name; }
    std::string Part(int64_t id) const { return path + "/parts/" + std::to_string(id) + ".part"; }
    ~SweepDir() {
        for (FILE* file : {samples, runs}) {
            if (file != nullptr) {
                std::fclose(file);
            }
        }
        if (lock >= 0) {
            close(lock);
        }
    }
};

std::vector<int64_t> ShardRuns(const Sweep& sweep, int32_t shard, int32_t shards) {
    std::vector<int64_t> ids;
    for (int64_t id = shard; id <= SweepRunCount(sweep); id += shards) {
        ids.push_back(id);
    }
    return ids;
}

// A directory a new sweep (or a merge) may write into: absent, made now, or empty.
bool ClaimEmptyDir(const std::string& path, std::string* error) {
    std::error_code failure;
    if (!fs::exists(path, failure)) {
        if (!fs::create_directory(path, failure)) {
            *error = "cannot make the directory " + path + ": " + failure.message();
            return false;
        }
        return true;
    }
    if (!fs::is_directory(path, failure)) {
        *error = path + " is not a directory";
        return false;
    }
    if (fs::exists(path + "/sweep.txt", failure)) {
        *error = path +
                 " holds a sweep already: --resume with the same sweep file continues it; or name a new "
                 "directory";
        return false;
    }
    if (!fs::is_empty(path, failure)) {
        *error = path + " holds other files: a sweep writes into a new or empty directory";
        return false;
    }
    return true;
}

// Two sweeps writing into one directory would interleave their rows: the second is turned away.
bool LockDir(SweepDir* dir, std::string* error) {
    dir->lock = open(dir->File("sweep.txt").c_str(), O_RDONLY | O_CLOEXEC);
    if (dir->lock < 0 || flock(dir->lock, LOCK_EX | LOCK_NB) != 0) {
        *error = dir->path + " is in use by another sweep (or its sweep.txt cannot be read)";
        return false;
    }
    return true;
}

bool WriteProgress(SweepDir* dir) {
    return WriteWhole(dir->File("progress"), ProgressText(dir->progress));
}

bool OpenForAppending(SweepDir* dir, std::string* error) {
    dir->samples = std::fopen(dir->File("samples.csv").c_str(), "ab");
    dir->runs = std::fopen(dir->File("runs.csv").c_str(), "ab");
    if (dir->samples == nullptr || dir->runs == nullptr) {
        *error = Reason("append to", dir->path + "/samples.csv or runs.csv");
        return false;
    }
    return true;
}

// A new sweep's files: the sweep as given, the two headers, no run done.
bool StartDir(SweepDir* dir, std::string* error) {
    if (!ClaimEmptyDir(dir->path, error)) {
        return false;
    }
    std::string samplesHeader = SamplesHeader(dir->sweep);
    std::string runsHeader = RunsHeader(dir->sweep);
    dir->progress.samplesBytes = samplesHeader.size();
    dir->progress.runsBytes = runsHeader.size();
    std::error_code failure;
    if (!WriteWhole(dir->File("sweep.txt"), dir->sweepText) ||
        !WriteWhole(dir->File("samples.csv"), samplesHeader) ||
        !WriteWhole(dir->File("runs.csv"), runsHeader) ||
        !fs::create_directory(dir->path + "/parts", failure) || !WriteProgress(dir)) {
        *error = Reason("write the sweep's files in", dir->path);
        return false;
    }
    return LockDir(dir, error) && OpenForAppending(dir, error);
}

// An interrupted sweep's files: the same sweep and shard, the two files cut back to the runs the progress
// counts (a run being appended when the sweep stopped is appended again), the finished parts kept.
bool ResumeDir(SweepDir* dir, std::string* error) {
    std::string had;
    std::string progressText;
    if (!ReadFile(dir->File("sweep.txt"), &had) || !ReadFile(dir->File("progress"), &progressText)) {
        *error = dir->path + " holds no sweep to resume (no sweep.txt and progress)";
        return false;
    }
    if (had != dir->sweepText) {
        *error = dir->path + " holds another sweep: its sweep.txt differs from the sweep file given";
        return false;
    }
    if (!LockDir(dir, error)) {
        return false;
    }
    Progress found;
    if (!ParseProgress(progressText, &found)) {
        *error = dir->path + "/progress is not a sweep's progress file";
        return false;
    }
    if (found.shard != dir->progress.shard || found.shards != dir->progress.shards) {
        *error = dir->path + " holds shard " + std::to_string(found.shard) + "/" +
                 std::to_string(found.shards) + " of the sweep, not " + std::to_string(dir->progress.shard) +
                 "/" + std::to_string(dir->progress.shards);
        return false;
    }
    if (found.done > static_cast<int64_t>(dir->ids.size())) {
        *error = dir->path + "/progress counts more runs than the shard has";
        return false;
    }
    struct Cut {
        std::string path;
        uint64_t bytes;
    };
    for (const Cut& cut :
         {Cut{dir->File("samples.csv"), found.samplesBytes}, Cut{dir->File("runs.csv"), found.runsBytes}}) {
        std::error_code failure;
        uintmax_t size = fs::file_size(cut.path, failure);
        if (failure || size < cut.bytes) {
            *error = cut.path + " is shorter than the sweep left it: changed outside the sweep";
            return false;
        }
        if (size > cut.bytes) {
            fs::resize_file(cut.path, cut.bytes, failure);
        }
        if (failure) {
            *error = "cannot cut " + cut.path + " back to its finished runs: " + failure.message();
            return false;
        }
    }
    dir->progress = found;
    std::error_code failure;
    fs::create_directories(dir->path + "/parts", failure);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir->path + "/parts", failure)) {
        // A part still being written when the sweep stopped
        if (entry.path().extension() == ".tmp") {
            fs::remove(entry.path(), failure);
        }
    }
    return OpenForAppending(dir, error);
}

// --- The pool --------------------------------------------------------------------------------------------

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
    if (!ReadFile(path, &part) || RunIdOf(part) != id) {
        *error = "the rows of run " + std::to_string(id) + " are lost (" + path + ")";
        return false;
    }
    size_t rowEnd = part.find('\n') + 1;
    std::fwrite(part.data() + rowEnd, 1, part.size() - rowEnd, dir->samples);
    std::fwrite(part.data(), 1, rowEnd, dir->runs);
    if (std::fflush(dir->samples) != 0 || std::fflush(dir->runs) != 0 || std::ferror(dir->samples) ||
        std::ferror(dir->runs)) {
        *error = Reason("append to", dir->path + "/samples.csv or runs.csv");
        return false;
    }
    dir->progress.done++;
    dir->progress.samplesBytes += part.size() - rowEnd;
    dir->progress.runsBytes += rowEnd;
    if (!WriteProgress(dir)) {
        *error = Reason("write", dir->File("progress"));
        return false;
    }
    std::remove(path.c_str());
    return true;
}

// The child's whole life: play the run, write its part, leave without touching the parent's files.
[[noreturn]] void PlayInChild(const SweepDir& dir, int64_t id, const sigset_t& parentMask) {
    sigprocmask(SIG_SETMASK, &parentMask, nullptr);
    std::string samples;
    std::string row = PlaySweepRun(dir.sweep, SweepRunOf(dir.sweep, id), &samples);
    // Whole or not at all: a part the sweep finds is a finished run
    _exit(WriteWhole(dir.Part(id), row + samples) ? 0 : 1);
}

struct Meter {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown = start;
    int64_t doneAtStart = 0;
    bool terminal = isatty(STDERR_FILENO) != 0;

    void Show(const SweepDir& dir, bool last) {
        auto now = std::chrono::steady_clock::now();
        double since = std::chrono::duration<double>(now - shown).count();
        if (!last && since < (terminal ? 0.25 : 10.0)) {
            return;
        }
        shown = now;
        double seconds = std::chrono::duration<double>(now - start).count();
        int64_t total = static_cast<int64_t>(dir.ids.size());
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

// --- The cells -------------------------------------------------------------------------------------------

void AddMeanAndDeviation(CsvRow* row, const std::vector<double>& values) {
    if (values.empty()) {
        row->Empty();
        row->Empty();
        return;
    }
    double sum = 0.0;
    for (double v : values) {
        sum += v;
    }
    double mean = sum / static_cast<double>(values.size());
    row->Real(mean);
    if (values.size() < 2) {
        row->Empty();
        return;
    }
    double squares = 0.0;
    for (double v : values) {
        squares += (v - mean) * (v - mean);
    }
    row->Real(std::sqrt(squares / static_cast<double>(values.size() - 1)));
}

// cells.csv from runs.csv read back: per cell, its key, the runs, victories and games over, and each run
// figure's mean and standard deviation across the runs that have it.
bool WriteCells(const SweepDir& dir, std::string* error) {
    std::ifstream in(dir.File("runs.csv"), std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) {
        *error = Reason("read", dir.File("runs.csv"));
        return false;
    }
    std::vector<std::string> columns = CsvCells(line);
    size_t keyEnd = 1 + dir.sweep.rules.size();  // After the rules: seed, player
    auto column = [&](const std::string& name) {
        for (size_t c = 0; c < columns.size(); c++) {
            if (columns[c] == name) {
                return c;
            }
        }
        return columns.size();
    };
    std::vector<size_t> figures;
    for (const std::string& name : RunFigureNames()) {
        figures.push_back(column(name));
    }
    size_t outcome = column("outcome");

    std::string text;
    CsvRow header;
    for (size_t c = 1; c < keyEnd; c++) {
        header.Text(columns[c]);
    }
    for (const char* name : {"player", "runs", "victories", "game_overs"}) {
        header.Text(name);
    }
    for (const std::string& name : RunFigureNames()) {
        header.Text(name + "_mean");
        header.Text(name + "_sd");
    }
    text += header.End();

    std::vector<std::vector<std::string>> group;
    auto flush = [&]() {
        if (group.empty()) {
            return;
        }
        CsvRow row;
        for (size_t c = 1; c <= keyEnd; c++) {
            row.Text(group[0][c == keyEnd ? keyEnd + 1 : c]);
        }
        int64_t victories = 0, gamesOver = 0;
        for (const std::vector<std::string>& run : group) {
            victories += run[outcome] == "victory";
            gamesOver += run[outcome] == "game-over";
        }
        row.Int(static_cast<int64_t>(group.size()));
        row.Int(victories);
        row.Int(gamesOver);
        for (size_t f : figures) {
            std::vector<double> values;
            for (const std::vector<std::string>& run : group) {
                double value = 0.0;
                const std::string& cell = run[f];
                if (!cell.empty() &&
                    std::from_chars(cell.data(), cell.data() + cell.size(), value).ec == std::errc()) {
                    values.push_back(value);
                }
            }
            AddMeanAndDeviation(&row, values);
        }
        text += row.End();
        group.clear();
    };
    int64_t cell = -1;
    while (std::getline(in, line)) {
        std::vector<std::string> run = CsvCells(line);
        int64_t id = RunIdOf(line);
        if (run.size() != columns.size() || id < 1 || id > SweepRunCount(dir.sweep)) {
            *error = dir.File("runs.csv") + " holds a row the sweep did not write: " + line.substr(0, 80);
            return false;
        }
        int64_t runCell = SweepRunOf(dir.sweep, id).cell;
        if (runCell != cell) {
            flush();
            cell = runCell;
        }
        group.push_back(run);
    }
    flush();
    if (!WriteWhole(dir.File("cells.csv"), text)) {
        *error = Reason("write", dir.File("cells.csv"));
        return false;
    }
    return true;
}

bool AsLongAsItsProgress(const SweepDir& dir) {
    std::error_code failure;
    bool same = fs::file_size(dir.File("samples.csv"), failure) == dir.progress.samplesBytes && !failure;
    return same && fs::file_size(dir.File("runs.csv"), failure) == dir.progress.runsBytes && !failure;
}

// The parts gone, the two files checked to be as long as the progress says, and the cells from runs.csv.
// Every run is in the files by now: a part still there is one whose run was counted just before the sweep
// was killed (SIGKILL, between counting a part and letting it go), or one cut short then.
bool FinishDir(SweepDir* dir, std::string* error) {
    std::error_code failure;
    std::vector<fs::path> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir->path + "/parts", failure)) {
        if (entry.path().extension() == ".part" || entry.path().extension() == ".tmp") {
            left.push_back(entry.path());
        }
    }
    for (const fs::path& part : left) {
        fs::remove(part, failure);
    }
    fs::remove(dir->path + "/parts", failure);
    if (!AsLongAsItsProgress(*dir)) {
        *error = dir->path + ": samples.csv or runs.csv is not as long as the rows written to it";
        return false;
    }
    return WriteCells(*dir, error);
}

bool LoadSweep(SweepDir* dir, const std::string& sweepPath, std::string* error) {
    if (!ReadFile(sweepPath, &dir->sweepText)) {
        *error = Reason("read the sweep file", sweepPath);
        return false;
    }
    return ParseSweep(dir->sweepText, sweepPath.c_str(), &dir->sweep, error);
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
    return 1;
}

}  // namespace

int RunSweep(const SweepOptions& options) {
    SweepDir dir;
    std::string error;
    if (!LoadSweep(&dir, options.file, &error)) {
        return Fail(error);
    }
    dir.path = options.out;
    dir.progress.shard = options.shard;
    dir.progress.shards = options.shards;
    dir.ids = ShardRuns(dir.sweep, options.shard, options.shards);
    if (!(options.resume ? ResumeDir(&dir, &error) : StartDir(&dir, &error))) {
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

    int jobs = options.jobs > 0 ? options.jobs : CoresToUse();
    size_t total = dir.ids.size();
    std::vector<bool> finished(total, false);
    std::error_code failure;
    for (size_t i = static_cast<size_t>(dir.progress.done); i < total; i++) {
        finished[i] = fs::exists(dir.Part(dir.ids[i]), failure);
    }
    std::map<pid_t, size_t> running;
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
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            finished[index] = true;
        } else if (WIFSIGNALED(status) && StopsTheSweep(WTERMSIG(status))) {
            // Ctrl-C reaches the whole process group, the children often first
            interrupted = interrupted != 0 ? interrupted : WTERMSIG(status);
        } else if (error.empty()) {
            error = "run " + std::to_string(dir.ids[index]) + " failed (" +
                    (WIFSIGNALED(status) ? std::string("signal ") + strsignal(WTERMSIG(status))
                                         : "exit status " + std::to_string(WEXITSTATUS(status))) +
                    ")";
        }
        return true;
    };
    auto commitFinished = [&]() {
        while (error.empty() && dir.progress.done < static_cast<int64_t>(total) &&
               finished[static_cast<size_t>(dir.progress.done)]) {
            Commit(&dir, dir.ids[static_cast<size_t>(dir.progress.done)], &error);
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
                PlayInChild(dir, dir.ids[next], parentMask);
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

// --- Merging ---------------------------------------------------------------------------------------------

namespace {

// A finished shard's directory, checked whole before anything is merged.
bool LoadFinishedShard(const char* path, SweepDir* dir, std::string* error) {
    dir->path = path;
    std::string progressText;
    if (!ReadFile(dir->File("sweep.txt"), &dir->sweepText) ||
        !ReadFile(dir->File("progress"), &progressText) || !ParseProgress(progressText, &dir->progress)) {
        *error = std::string(path) + " holds no sweep (no sweep.txt and progress)";
        return false;
    }
    if (!ParseSweep(dir->sweepText, dir->File("sweep.txt").c_str(), &dir->sweep, error)) {
        return false;
    }
    dir->ids = ShardRuns(dir->sweep, dir->progress.shard, dir->progress.shards);
    if (dir->progress.done != static_cast<int64_t>(dir->ids.size())) {
        *error = std::string(path) + " holds " + std::to_string(dir->progress.done) + " of its " +
                 std::to_string(dir->ids.size()) + " runs: finish it with --resume first";
        return false;
    }
    if (!AsLongAsItsProgress(*dir)) {
        *error = std::string(path) + ": samples.csv or runs.csv is not as the sweep left it";
        return false;
    }
    return true;
}

struct ShardReader {
    std::ifstream samples, runs;
    std::string pending;  // The next sample row, read ahead
    bool more = false;
};

}  // namespace

int MergeSweeps(const std::vector<const char*>& paths, const char* out) {
    std::vector<SweepDir> shards(paths.size());
    std::string error;
    for (size_t i = 0; i < paths.size(); i++) {
        if (!LoadFinishedShard(paths[i], &shards[i], &error)) {
            return Fail(error);
        }
        if (shards[i].sweepText != shards[0].sweepText) {
            return Fail(std::string(paths[i]) + " holds another sweep than " + paths[0] +
                        ": their sweep.txt differ");
        }
        if (shards[i].progress.shards != shards[0].progress.shards) {
            return Fail(std::string(paths[i]) + " is a shard of " +
                        std::to_string(shards[i].progress.shards) + " parts, " + paths[0] + " of " +
                        std::to_string(shards[0].progress.shards));
        }
    }
    int32_t parts = shards[0].progress.shards;
    std::vector<int> ofShard(static_cast<size_t>(parts) + 1, -1);
    for (size_t i = 0; i < shards.size(); i++) {
        int& seen = ofShard[static_cast<size_t>(shards[i].progress.shard)];
        if (seen >= 0) {
            return Fail(std::string(paths[i]) + " and " + paths[seen] + " are both shard " +
                        std::to_string(shards[i].progress.shard) + "/" + std::to_string(parts));
        }
        seen = static_cast<int>(i);
    }
    for (int32_t k = 1; k <= parts; k++) {
        if (ofShard[static_cast<size_t>(k)] < 0) {
            return Fail("shard " + std::to_string(k) + "/" + std::to_string(parts) + " is missing");
        }
    }

    SweepDir merged;
    merged.path = out;
    merged.sweepText = shards[0].sweepText;
    merged.sweep = shards[0].sweep;
    merged.ids = ShardRuns(merged.sweep, 1, 1);
    bool madeNew = !fs::exists(out);
    if (!StartDir(&merged, &error)) {
        return Fail(error);
    }
    std::vector<ShardReader> readers(static_cast<size_t>(parts));
    std::string samplesHeader = SamplesHeader(merged.sweep), runsHeader = RunsHeader(merged.sweep);
    std::string line;
    for (int32_t k = 1; k <= parts && error.empty(); k++) {
        const SweepDir& shard = shards[static_cast<size_t>(ofShard[static_cast<size_t>(k)])];
        ShardReader& r = readers[static_cast<size_t>(k - 1)];
        r.samples.open(shard.File("samples.csv"), std::ios::binary);
        r.runs.open(shard.File("runs.csv"), std::ios::binary);
        std::string samplesFirst, runsFirst;
        std::getline(r.samples, samplesFirst);
        std::getline(r.runs, runsFirst);
        if (samplesFirst + "\n" != samplesHeader || runsFirst + "\n" != runsHeader) {
            error = shard.path + ": samples.csv or runs.csv has other columns than its sweep";
        }
        r.more = static_cast<bool>(std::getline(r.samples, r.pending));
    }
    for (int64_t id = 1; id <= SweepRunCount(merged.sweep) && error.empty(); id++) {
        ShardReader& r = readers[static_cast<size_t>((id - 1) % parts)];
        if (!std::getline(r.runs, line) || RunIdOf(line) != id) {
            error = "the shards' runs.csv do not hold run " + std::to_string(id) + " where it belongs";
            break;
        }
        std::fputs((line + "\n").c_str(), merged.runs);
        for (; r.more && RunIdOf(r.pending) == id;
             r.more = static_cast<bool>(std::getline(r.samples, r.pending))) {
            std::fputs((r.pending + "\n").c_str(), merged.samples);
        }
    }
    for (const ShardReader& r : readers) {
        if (error.empty() && r.more) {
            error =
                "the shards' samples.csv hold rows of no run, or out of order: " + r.pending.substr(0, 80);
        }
    }
    if (error.empty()) {
        merged.progress.done = SweepRunCount(merged.sweep);
        merged.progress.samplesBytes = static_cast<uint64_t>(std::ftell(merged.samples));
        merged.progress.runsBytes = static_cast<uint64_t>(std::ftell(merged.runs));
        if (std::fflush(merged.samples) != 0 || std::fflush(merged.runs) != 0 || !WriteProgress(&merged)) {
            error = Reason("write the merged sweep in", merged.path);
        }
    }
    if (error.empty() && !FinishDir(&merged, &error)) {
        // FinishDir has said why
    }
    if (!error.empty()) {
        // Only what this merge wrote goes: the directory was new or empty
        std::error_code failure;
        if (madeNew) {
            fs::remove_all(out, failure);
        } else {
            for (const fs::directory_entry& entry : fs::directory_iterator(out, failure)) {
                fs::remove_all(entry.path(), failure);
            }
        }
        return Fail(error);
    }
    return 0;
}

// --- Reopening -------------------------------------------------------------------------------------------

namespace {

// The sweep in `dir` and the row runs.csv holds for `run`.
bool FindRunRow(const char* path, int64_t run, SweepDir* dir, std::string* row, std::string* error) {
    dir->path = path;
    if (!LoadSweep(dir, dir->File("sweep.txt"), error)) {
        return false;
    }
    if (run < 1 || run > SweepRunCount(dir->sweep)) {
        *error = "the sweep in " + dir->path + " has runs 1 to " + std::to_string(SweepRunCount(dir->sweep)) +
                 ", not " + std::to_string(run);
        return false;
    }
    std::ifstream in(dir->File("runs.csv"), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (RunIdOf(line) == run) {
            *row = line + "\n";
            return true;
        }
    }
    *error = "run " + std::to_string(run) + " is not among the finished runs in " + dir->File("runs.csv");
    return false;
}

}  // namespace

int ReplaySweepRun(const char* path, int64_t run) {
    SweepDir dir;
    std::string recorded, error;
    if (!FindRunRow(path, run, &dir, &recorded, &error)) {
        return Fail(error);
    }
    std::string samples;
    std::string row = PlaySweepRun(dir.sweep, SweepRunOf(dir.sweep, run), &samples);
    bool finished = FinishLab();
    CloseLabOutputs();
    if (!OutputsWritten(&error)) {
        return Fail(error + "; the run stopped after frame " + std::to_string(lab.frame));
    }
    if (StopSignal() != 0) {
        EndBySignal(StopSignal(), lab.frame);
    }
    std::fputs(row.c_str(), stdout);
    if (row != recorded) {
        return Fail("run " + std::to_string(run) + " no longer plays as " + dir.File("runs.csv") +
                    " has it:\n  " + recorded + "  now " + row);
    }
    std::printf("run %" PRId64 " of %s: the same game, to the last frame's checksum\n", run, path);
    if (!finished || std::fflush(stdout) != 0) {
        return Fail("an output could not be written in full");
    }
    return 0;
}

bool RecordSweepRun(const char* path, int64_t run, Recording* recording, Rules* rules, std::string* error) {
    SweepDir dir;
    std::string recorded;
    if (!FindRunRow(path, run, &dir, &recorded, error)) {
        return false;
    }
    // The window replays the game from a world no game has touched, so this one is played in a child
    FILE* text = std::tmpfile();
    if (text == nullptr) {
        *error = Reason("make a temporary file for", "the run's recording");
        return false;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        lab.record.file = text;
        std::string samples;
        std::string row = PlaySweepRun(dir.sweep, SweepRunOf(dir.sweep, run), &samples);
        _exit(!FinishRecord(&lab.record, lab.frame) ? 1 : row != recorded ? 3 : 0);
    }
    int status = -1;
    bool played = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    std::string all;
    if (played && WEXITSTATUS(status) == 0) {
        std::rewind(text);
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, text)) > 0;) {
            all.append(buffer, n);
        }
    }
    std::fclose(text);
    if (!played || WEXITSTATUS(status) != 0) {
        *error = played && WEXITSTATUS(status) == 3 ? "run " + std::to_string(run) + " no longer plays as " +
                                                          dir.File("runs.csv") + " has it"
                                                    : "run " + std::to_string(run) + " could not be played";
        return false;
    }
    *rules = RunRules(dir.sweep, SweepRunOf(dir.sweep, run));
    return ParseRecording(all, "the run's recording", recording, error);
}
