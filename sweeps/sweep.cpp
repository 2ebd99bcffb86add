// sweep.cpp -- the sweep's directory, the pool of child processes that play its runs, the cells, merging
// shards and reopening a run.
//
// Index: files; the directory and its progress; the pool; the cells; merging; reopening.
#include "sweeps/sweep.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>

#include "gfx/regular_file.h"
#include "inspect/lab_files.h"
#include "inspect/limits.h"
#include "inspect/session.h"
#include "inspect/text_lines.h"
#include "sweeps/sweep_file.h"
#include "sweeps/sweep_play.h"
#include "sweeps/sweep_rules.h"

namespace fs = std::filesystem;

namespace {

// --- Files -----------------------------------------------------------------------------------------------

// No row the sweep writes comes near it: a longer line is no row of the sweep's
constexpr size_t kMostCsvLine = 65536;
constexpr size_t kMostProgressBytes = 4096;

std::string Reason(const std::string& what, const std::string& path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

// Reads a file of the sweep's whole: a regular file only (a FIFO in its place would wait for a writer), of at
// most `most` bytes. `absent` (when given) tells a file that is not there from one that cannot be read.
bool ReadRegular(const std::string& path, size_t most, std::string* text, std::string* error,
                 bool* absent = nullptr) {
    std::string reason;
    FileIdentity identity;
    int fd = OpenRegularFile(path.c_str(), &identity, &reason);
    if (absent != nullptr) {
        *absent = fd < 0 && errno == ENOENT;
    }
    if (fd < 0) {
        *error = "cannot read " + path + ": " + reason;
        return false;
    }
    std::string read;
    char block[kTextBlock];
    for (ssize_t got; read.size() <= most && (got = ::read(fd, block, sizeof block)) != 0;) {
        if (got < 0 && errno != EINTR) {
            *error = Reason("read", path);
            close(fd);
            return false;
        }
        read.append(block, got > 0 ? static_cast<size_t>(got) : 0);
    }
    close(fd);
    if (read.size() > most) {
        *error = path + " is longer than any the sweep writes: changed outside the sweep";
        return false;
    }
    *text = std::move(read);
    return true;
}

// Writes `text` to PATH.tmp, a file made new: a leftover of a sweep killed while writing it is let go first
// (its name only; an unlinked name loses no other name's bytes), so that no existing file is ever written.
bool WriteTemporary(const std::string& path, const std::string& text, std::string* temporary) {
    *temporary = path + ".tmp";
    unlink(temporary->c_str());
    int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            errno = wrote < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    int saved = errno;
    if (close(fd) != 0 && done == text.size()) {
        saved = errno;
        done = 0;
    }
    if (done != text.size()) {
        unlink(temporary->c_str());
        errno = saved;
        return false;
    }
    return true;
}

// A new file whole or not at all, never over one that is there (errno EEXIST then).
bool WriteNew(const std::string& path, const std::string& text) {
    std::string temporary;
    if (!WriteTemporary(path, text, &temporary)) {
        return false;
    }
    // link() refuses an existing name, on every filesystem with links; renameat2 where there are none
    int linked = link(temporary.c_str(), path.c_str());
    if (linked != 0 && errno != EEXIST) {
        linked = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    }
    int saved = errno;
    unlink(temporary.c_str());
    errno = saved;
    return linked == 0;
}

// One of the sweep's own files, which it read or made, replaced whole.
bool Replace(const std::string& path, const std::string& text) {
    std::string temporary;
    if (!WriteTemporary(path, text, &temporary)) {
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        int saved = errno;
        unlink(temporary.c_str());
        errno = saved;
        return false;
    }
    return true;
}

// After WriteNew failed: true when the file is there already with the very bytes it was to be written
// with (made so by this sweep before it was stopped); false with the reason otherwise.
bool FoundAsMade(const std::string& path, const std::string& text, std::string* error) {
    if (errno != EEXIST) {
        *error = Reason("write", path);
        return false;
    }
    std::string had, unread;
    if (ReadRegular(path, text.size(), &had, &unread) && had == text) {
        return true;
    }
    *error = path + " is there already, and not as this sweep makes it: changed outside the sweep";
    return false;
}

// The first cell of a CSV line as a run id, read whole; 0 when it is none.
int64_t RunIdOf(std::string_view line) {
    int64_t id = 0;
    return ParseWhole(line.substr(0, line.find(',')), 1, INT64_MAX, &id) ? id : 0;
}

size_t Commas(std::string_view line) {
    return static_cast<size_t>(std::count(line.begin(), line.end(), ','));
}

// A 64-bit FNV-1a digest of the bytes the sweep has written to a file, so that a change made outside it is
// told from the sweep's own rows (a digest, not a defence against someone who means to forge one).
struct Digest {
    uint64_t value = 14695981039346656037ull;

    void Add(std::string_view bytes) {
        for (char c : bytes) {
            value = (value ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
    }
    std::string Hex() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016" PRIx64, value);
        return text;
    }
};

// A sweep's CSV file read a line at a time from a regular file, each line with its newline.
struct LineReader {
    FILE* file = nullptr;
    std::string path;
    uint64_t offset = 0;  // Bytes read so far

    LineReader() = default;
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    bool Open(const std::string& name, std::string* error) {
        path = name;
        std::string reason;
        FileIdentity identity;
        int fd = OpenRegularFile(path.c_str(), &identity, &reason);
        file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
        if (file == nullptr) {
            *error = "cannot read " + path + ": " + (fd >= 0 ? std::strerror(errno) : reason);
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
        return true;
    }
    // The next line, newline included (a last line without one as it is); false at the end or, with the
    // reason, for a line longer than any of the sweep's or a file that cannot be read.
    bool Next(std::string* line, std::string* error) {
        line->clear();
        for (int c; (c = getc_unlocked(file)) != EOF;) {
            line->push_back(static_cast<char>(c));
            if (c == '\n') {
                break;
            }
            if (line->size() > kMostCsvLine) {
                *error = path + " holds a line longer than any the sweep writes: changed outside the sweep";
                return false;
            }
        }
        if (std::ferror(file)) {
            *error = Reason("read", path);
            return false;
        }
        offset += line->size();
        return !line->empty();
    }
};

// --- The directory and its progress ----------------------------------------------------------------------

constexpr const char* kProgressHeader = "tavrel-lab sweep progress 2";

// What the sweep has committed of one of its two files: its length and the digest of its bytes.
struct Committed {
    uint64_t bytes = 0;
    Digest digest;
    void Add(std::string_view text) {
        bytes += text.size();
        digest.Add(text);
    }
};

struct Progress {
    int32_t shard = 1, shards = 1;
    int64_t done = 0;  // Runs of the shard in samples.csv and runs.csv, from its first
    Committed samples, runs;
};

std::string ProgressText(const Progress& p) {
    return std::string(kProgressHeader) + "\nshard " + std::to_string(p.shard) + " " +
           std::to_string(p.shards) + "\ndone " + std::to_string(p.done) + "\nsamples.csv " +
           std::to_string(p.samples.bytes) + " " + p.samples.digest.Hex() + "\nruns.csv " +
           std::to_string(p.runs.bytes) + " " + p.runs.digest.Hex() + "\n";
}

bool ParseProgress(const std::string& text, Progress* p) {
    long long shard = 0, shards = 0, done = 0;
    unsigned long long samples = 0, runs = 0;
    char samplesDigest[17] = "", runsDigest[17] = "";
    std::string header = std::string(kProgressHeader) + "\n";
    if (text.compare(0, header.size(), header) != 0 ||
        std::sscanf(text.c_str() + header.size(),
                    "shard %lld %lld\ndone %lld\nsamples.csv %llu %16[0-9a-f]\nruns.csv %llu %16[0-9a-f]",
                    &shard, &shards, &done, &samples, samplesDigest, &runs, runsDigest) != 7 ||
        shards < 1 || shards > kMostShards || shard < 1 || shard > shards || done < 0) {
        return false;
    }
    Progress read{static_cast<int32_t>(shard), static_cast<int32_t>(shards), done, {}, {}};
    read.samples.bytes = samples;
    read.runs.bytes = runs;
    read.samples.digest.value = std::strtoull(samplesDigest, nullptr, 16);
    read.runs.digest.value = std::strtoull(runsDigest, nullptr, 16);
    // Written by this lab, to the byte
    if (ProgressText(read) != text) {
        return false;
    }
    *p = read;
    return true;
}

// A sweep's directory as one process works in it.
struct SweepDir {
    std::string path;
    std::string sweepText;  // The sweep file, as sweep.txt holds it
    Sweep sweep;
    Progress progress;
    int64_t count = 0;  // Runs of the shard
    FILE* samples = nullptr;
    FILE* runs = nullptr;
    int lock = -1;  // sweep.txt, locked while this process (and its children) work in the directory
    std::vector<std::string>
        made;  // The files this process made in it, by name, which a failed merge removes

    SweepDir() = default;
    SweepDir(const SweepDir&) = delete;
    SweepDir& operator=(const SweepDir&) = delete;
    std::string File(const char* name) const { return path + "/" + name; }
    std::string Part(int64_t id) const { return path + "/parts/" + std::to_string(id) + ".part"; }
    // The shard's i-th run, from 0
    int64_t RunAt(int64_t i) const { return progress.shard + i * progress.shards; }
    void Close() {
        for (FILE** file : {&samples, &runs}) {
            if (*file != nullptr) {
                std::fclose(*file);
                *file = nullptr;
            }
        }
        if (lock >= 0) {
            close(lock);
            lock = -1;
        }
    }
    ~SweepDir() { Close(); }
};

// The shard's runs: K, K + N, ... up to the sweep's last.
void SetShard(SweepDir* dir, int32_t shard, int32_t shards) {
    dir->progress.shard = shard;
    dir->progress.shards = shards;
    int64_t total = SweepRunCount(dir->sweep);
    dir->count = total >= shard ? (total - shard) / shards + 1 : 0;
}

bool WriteProgress(SweepDir* dir) {
    return Replace(dir->File("progress"), ProgressText(dir->progress));
}

bool OpenForAppending(SweepDir* dir, std::string* error) {
    for (auto [file, name] : {std::pair{&dir->samples, "samples.csv"}, std::pair{&dir->runs, "runs.csv"}}) {
        int fd = open(dir->File(name).c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        *file = fd >= 0 ? fdopen(fd, "ab") : nullptr;
        if (*file == nullptr) {
            *error = Reason("append to", dir->File(name));
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
    }
    return true;
}

// The start's files of a sweep whose sweep.txt is in place: the two headers and parts/, each made new or
// found as the start makes it (a start cut short by a kill), then `progress`, which says the start is whole.
bool WriteStart(SweepDir* dir, std::string* error) {
    for (auto [name, header] : {std::pair{"samples.csv", SamplesHeader(dir->sweep)},
                                std::pair{"runs.csv", RunsHeader(dir->sweep)}}) {
        if (WriteNew(dir->File(name), header)) {
            dir->made.push_back(name);
        } else if (!FoundAsMade(dir->File(name), header, error)) {
            return false;
        }
    }
    if (mkdir(dir->File("parts").c_str(), 0777) == 0) {
        dir->made.push_back("parts");
    } else if (errno != EEXIST) {
        *error = Reason("make the directory", dir->File("parts"));
        return false;
    }
    bool hadProgress = access(dir->File("progress").c_str(), F_OK) == 0;
    dir->progress.done = 0;
    dir->progress.samples = {};
    dir->progress.samples.Add(SamplesHeader(dir->sweep));
    dir->progress.runs = {};
    dir->progress.runs.Add(RunsHeader(dir->sweep));
    if (!WriteProgress(dir)) {
        *error = Reason("write", dir->File("progress"));
        return false;
    }
    if (!hadProgress) {
        dir->made.push_back("progress");
    }
    return OpenForAppending(dir, error);
}

// What a directory holding sweep.txt says to one who would start a new sweep (or merge) in it.
std::string HoldsASweep(const SweepDir& dir, bool merging) {
    bool started = access(dir.File("progress").c_str(), F_OK) == 0;
    std::string retry = merging ? "name a new directory for the merge"
                                : "--resume with the same sweep file " +
                                      std::string(started ? "continues it" : "starts it again") +
                                      "; or name a new directory";
    return dir.path + (started ? " holds a sweep already: " : " holds a sweep whose start was cut short: ") +
           retry;
}

// Claims a directory for a new sweep (or a merge) before anything is written in it: made now, or found
// empty; sweep.txt made there with O_EXCL, so of two sweeps started at once exactly one has it, and locked.
bool ClaimDir(SweepDir* dir, bool merging, bool* madeDir, std::string* error) {
    *madeDir = mkdir(dir->path.c_str(), 0777) == 0;
    struct stat status {};
    if (!*madeDir && errno != EEXIST) {
        *error = Reason("make the directory", dir->path);
        return false;
    }
    if (!*madeDir && stat(dir->path.c_str(), &status) != 0) {
        *error = dir->path + " is a symbolic link to nothing: make the directory it names, or name another";
        return false;
    }
    if (!*madeDir && !S_ISDIR(status.st_mode)) {
        *error = dir->path + " is not a directory";
        return false;
    }
    std::string sweepFile = dir->File("sweep.txt");
    dir->lock = open(sweepFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (dir->lock < 0) {
        *error = errno == EEXIST ? HoldsASweep(*dir, merging) : Reason("write", sweepFile);
        return false;
    }
    // A --resume may have opened the new sweep.txt between its making and this lock, and gone on with it
    if (flock(dir->lock, LOCK_EX | LOCK_NB) != 0 || fstat(dir->lock, &status) != 0 || status.st_size != 0) {
        *error = dir->path + " is in use by another sweep";
        return false;
    }
    std::error_code failure;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir->path, failure)) {
        if (entry.path().filename() != "sweep.txt") {
            unlink(sweepFile.c_str());
            *error = dir->path + " holds other files: a sweep writes into a new or empty directory";
            return false;
        }
    }
    if (failure) {
        unlink(sweepFile.c_str());
        *error = "cannot list " + dir->path + ": " + failure.message();
        return false;
    }
    size_t done = 0;
    while (done < dir->sweepText.size()) {
        ssize_t wrote = write(dir->lock, dir->sweepText.data() + done, dir->sweepText.size() - done);
        if (wrote <= 0 && errno != EINTR) {
            *error = Reason("write", sweepFile);
            return false;
        }
        done += wrote > 0 ? static_cast<size_t>(wrote) : 0;
    }
    dir->made.push_back("sweep.txt");
    return true;
}

// A new sweep's files: the sweep as given, the two headers, no run done.
bool StartDir(SweepDir* dir, bool merging, bool* madeDir, std::string* error) {
    return ClaimDir(dir, merging, madeDir, error) && WriteStart(dir, error);
}

// Reads back what the progress says the sweep committed: each file as long as it says (longer when
// `tails` allows a row being appended when the sweep stopped), its bytes with their digest, the sweep's
// header, runs.csv the shard's first runs in order and samples.csv rows of those runs alone, in order.
bool CheckCommitted(const SweepDir& dir, bool tails, std::string* error) {
    const Progress& p = dir.progress;
    error->clear();
    for (bool runs : {true, false}) {
        std::string path = dir.File(runs ? "runs.csv" : "samples.csv");
        const Committed& want = runs ? p.runs : p.samples;
        std::string header = runs ? RunsHeader(dir.sweep) : SamplesHeader(dir.sweep);
        auto changed = [&](const std::string& how) {
            *error = path + " is not as the sweep left it (" + how + "): changed outside the sweep";
            return false;
        };
        LineReader in;
        std::string line;
        if (!in.Open(path, error)) {
            return false;
        }
        if (!in.Next(&line, error) || line != header) {
            return error->empty() ? changed("its header is not the sweep's columns") : false;
        }
        Committed read;
        read.Add(line);
        size_t commas = Commas(header);
        int64_t row = 0;  // runs.csv: rows read; samples.csv: the index of the run of the last row
        while (read.bytes < want.bytes) {
            if (!in.Next(&line, error)) {
                return error->empty() ? changed("shorter than its progress says") : false;
            }
            read.Add(line);
            int64_t id = RunIdOf(line);
            if (line.back() != '\n' || Commas(line) != commas || read.bytes > want.bytes) {
                return changed("a row cut, or of other columns, at byte " + std::to_string(in.offset));
            }
            if (runs && (row >= p.done || id != dir.RunAt(row))) {
                return changed("row " + std::to_string(row + 1) + " is not the shard's run " +
                               std::to_string(dir.RunAt(row)));
            }
            while (!runs && row < p.done && id != dir.RunAt(row)) {
                row++;
            }
            if (!runs && row >= p.done) {
                return changed("a sample of no finished run, or out of order, at byte " +
                               std::to_string(in.offset));
            }
            row += runs;
        }
        if (runs && row != p.done) {
            return changed("it holds " + std::to_string(row) + " runs where the progress counts " +
                           std::to_string(p.done));
        }
        if (read.digest.value != want.digest.value) {
            return changed("its bytes are not those the sweep wrote");
        }
        if (!tails && in.Next(&line, error)) {
            return changed("longer than its progress says");
        }
        if (!error->empty()) {
            return false;
        }
    }
    return true;
}

// A sweep.txt found cut short, with no progress yet: the start was killed while writing it, and this one
// writes the rest.
bool CompleteSweepFile(SweepDir* dir, const std::string& had, std::string* error) {
    int fd = open(dir->File("sweep.txt").c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    std::string rest = dir->sweepText.substr(had.size());
    bool written = fd >= 0 && write(fd, rest.data(), rest.size()) == static_cast<ssize_t>(rest.size());
    if (!written) {
        *error = Reason("write", dir->File("sweep.txt"));
    }
    if (fd >= 0) {
        close(fd);
    }
    return written;
}

// An interrupted sweep's files: the same sweep and shard, the two files checked to the byte up to the runs
// the progress counts and cut back to them (a run being appended when the sweep stopped is appended again),
// the finished parts kept. A sweep killed in its start, before its progress, is started again here.
bool ResumeDir(SweepDir* dir, std::string* error) {
    std::string sweepFile = dir->File("sweep.txt");
    dir->lock = open(sweepFile.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (dir->lock < 0) {
        *error = errno == ENOENT || errno == ENOTDIR ? dir->path + " holds no sweep to resume (no sweep.txt)"
                                                     : Reason("read", sweepFile);
        return false;
    }
    if (fstat(dir->lock, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = sweepFile + " is " + NotARegularFile(status.st_mode) + ": no sweep's";
        return false;
    }
    // The children of a sweep killed a moment ago hold its lock until they have died too (they die with
    // their parent): a second is given them, never a wait on a sweep that is running
    bool locked = false;
    for (int round = 0; round < 50 && !(locked = flock(dir->lock, LOCK_EX | LOCK_NB) == 0); round++) {
        usleep(20000);
    }
    if (!locked) {
        *error = dir->path + " is in use by another sweep (or its sweep.txt cannot be read)";
        return false;
    }
    std::string had, progressText;
    if (!ReadRegular(sweepFile, dir->sweepText.size(), &had, error)) {
        *error = dir->path + " holds another sweep: its sweep.txt differs from the sweep file given";
        return false;
    }
    bool noProgress = false;
    bool readProgress =
        ReadRegular(dir->File("progress"), kMostProgressBytes, &progressText, error, &noProgress);
    bool cutShort = noProgress && dir->sweepText.compare(0, had.size(), had) == 0;
    if (noProgress) {
        error->clear();
    }
    if (had != dir->sweepText && !cutShort) {
        *error = dir->path + " holds another sweep: its sweep.txt differs from the sweep file given";
        return false;
    }
    if (noProgress) {
        return (had == dir->sweepText || CompleteSweepFile(dir, had, error)) && WriteStart(dir, error);
    }
    Progress found;
    if (!readProgress || !ParseProgress(progressText, &found)) {
        *error = dir->path + "/progress is not a sweep's progress file (of this lab's)";
        return false;
    }
    if (found.shard != dir->progress.shard || found.shards != dir->progress.shards) {
        *error = dir->path + " holds shard " + std::to_string(found.shard) + "/" +
                 std::to_string(found.shards) + " of the sweep, not " + std::to_string(dir->progress.shard) +
                 "/" + std::to_string(dir->progress.shards);
        return false;
    }
    if (found.done > dir->count) {
        *error = dir->path + "/progress counts more runs than the shard has";
        return false;
    }
    dir->progress = found;
    if (!CheckCommitted(*dir, true, error)) {
        return false;
    }
    for (auto [name, bytes] :
         {std::pair{"samples.csv", found.samples.bytes}, std::pair{"runs.csv", found.runs.bytes}}) {
        if (truncate(dir->File(name).c_str(), static_cast<off_t>(bytes)) != 0) {
            *error = Reason("cut back to its finished runs", dir->File(name));
            return false;
        }
    }
    if (mkdir(dir->File("parts").c_str(), 0777) != 0 && errno != EEXIST) {
        *error = Reason("make the directory", dir->File("parts"));
        return false;
    }
    return OpenForAppending(dir, error);
}

// The runs of the shard after the committed ones whose parts are finished, read off parts/ in one listing
// (not a look for each run's: a sweep of millions would spend its first seconds on them). A part of a run
// counted already (the sweep killed between counting it and letting it go) is let go now.
std::vector<bool> FinishedParts(const SweepDir& dir) {
    std::vector<bool> finished(static_cast<size_t>(dir.count), false);
    std::error_code failure;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path + "/parts", failure)) {
        std::string name = entry.path().filename().string();
        int64_t id = 0;
        if (name.size() < 6 || name.compare(name.size() - 5, 5, ".part") != 0 ||
            !ParseWhole(std::string_view(name).substr(0, name.size() - 5), 1, INT64_MAX, &id) ||
            (id - dir.progress.shard) % dir.progress.shards != 0 || id < dir.progress.shard) {
            continue;
        }
        int64_t index = (id - dir.progress.shard) / dir.progress.shards;
        if (index < dir.progress.done) {
            unlink(entry.path().c_str());
        } else if (index < dir.count) {
            finished[static_cast<size_t>(index)] = true;
        }
    }
    return finished;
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

// A part as the child writes it: the run's row, its samples, then "end DIGEST" over the bytes before it.
constexpr const char* kPartEnd = "end ";

std::string PartText(const std::string& rows) {
    Digest digest;
    digest.Add(rows);
    return rows + kPartEnd + digest.Hex() + "\n";
}

// Whether `part` is the part run `id` wrote: its row and its samples, of the sweep's columns, whole, with
// its digest; where its row and its samples end.
bool IsPartOf(const Sweep& sweep, int64_t id, const std::string& part, size_t* rowEnd, size_t* endAt) {
    *endAt = part.rfind(kPartEnd);
    *rowEnd = part.find('\n') + 1;
    if (*endAt == std::string::npos || *rowEnd == 0 || *rowEnd > *endAt ||
        part.compare(*endAt, std::string::npos, PartText(part.substr(0, *endAt)).substr(*endAt)) != 0 ||
        RunIdOf(part) != id || Commas(part.substr(0, *rowEnd)) != Commas(RunsHeader(sweep))) {
        return false;
    }
    size_t sampleCommas = Commas(SamplesHeader(sweep));
    for (size_t at = *rowEnd; at < *endAt;) {
        size_t next = part.find('\n', at) + 1;
        std::string_view line = std::string_view(part).substr(at, next - at);
        if (RunIdOf(line) != id || Commas(line) != sampleCommas) {
            return false;
        }
        at = next;
    }
    return true;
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
// figure's mean and standard deviation across the runs that have it. runs.csv has the sweep's columns (a
// resume and a merge check its header), and each row is checked to have as many.
bool WriteCells(SweepDir& dir, std::string* error) {
    error->clear();
    LineReader in;
    std::string line;
    if (!in.Open(dir.File("runs.csv"), error) || !in.Next(&line, error)) {
        *error = error->empty() ? dir.File("runs.csv") + " is empty" : *error;
        return false;
    }
    std::string expected = RunsHeader(dir.sweep);
    std::vector<std::string> columns = CsvCells(expected.substr(0, expected.size() - 1));
    if (line != expected) {
        *error = dir.File("runs.csv") + " has other columns than its sweep: changed outside the sweep";
        return false;
    }
    size_t keyEnd = 1 + dir.sweep.rules.size();  // After the rules: seed, player
    auto column = [&](const std::string& name) {
        return static_cast<size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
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
    while (in.Next(&line, error)) {
        if (line.back() == '\n') {
            line.pop_back();
        }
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
    if (!error->empty()) {
        return false;
    }
    flush();
    // Made new, or found as this sweep made it before it was stopped; never over another file
    if (WriteNew(dir.File("cells.csv"), text)) {
        dir.made.push_back("cells.csv");
        return true;
    }
    return FoundAsMade(dir.File("cells.csv"), text, error);
}

bool AsLongAsItsProgress(const SweepDir& dir) {
    struct stat samples {
    }, runs{};
    return stat(dir.File("samples.csv").c_str(), &samples) == 0 &&
           stat(dir.File("runs.csv").c_str(), &runs) == 0 &&
           static_cast<uint64_t>(samples.st_size) == dir.progress.samples.bytes &&
           static_cast<uint64_t>(runs.st_size) == dir.progress.runs.bytes;
}

// The parts gone, the two files checked to be as long as the progress says, and the cells from runs.csv.
// Every run is in the files by now: a part still there is one whose run was counted just before the sweep
// was killed (between counting a part and letting it go), which FinishedParts let go, or a leftover .tmp.
bool FinishDir(SweepDir* dir, std::string* error) {
    std::error_code failure;
    std::vector<fs::path> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir->path + "/parts", failure)) {
        if (entry.path().extension() == ".tmp") {
            left.push_back(entry.path());
        }
    }
    for (const fs::path& part : left) {
        unlink(part.c_str());
    }
    rmdir(dir->File("parts").c_str());
    if (!AsLongAsItsProgress(*dir)) {
        *error = dir->path + ": samples.csv or runs.csv is not as long as the rows written to it";
        return false;
    }
    return WriteCells(*dir, error);
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
    return 1;
}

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
    if (!(options.resume ? ResumeDir(&dir, &error) : StartDir(&dir, false, &madeDir, &error))) {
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

// --- Merging ---------------------------------------------------------------------------------------------

namespace {

// A finished shard's directory, checked whole before anything is merged.
bool LoadFinishedShard(const char* path, SweepDir* dir, std::string* error) {
    dir->path = path;
    std::string progressText;
    bool absent = false;
    if (!ReadRegular(dir->File("progress"), kMostProgressBytes, &progressText, error, &absent) ||
        !ParseProgress(progressText, &dir->progress)) {
        *error = absent ? std::string(path) + " holds no sweep (no progress)"
                        : dir->File("progress") + " is not a sweep's progress file (of this lab's)";
        return false;
    }
    if (!ReadSweepFile(dir->File("sweep.txt").c_str(), &dir->sweepText, &dir->sweep, error)) {
        return false;
    }
    int64_t done = dir->progress.done;
    SetShard(dir, dir->progress.shard, dir->progress.shards);
    if (done != dir->count) {
        *error = std::string(path) + " holds " + std::to_string(done) + " of its " +
                 std::to_string(dir->count) + " runs: finish it with --resume first";
        return false;
    }
    return CheckCommitted(*dir, false, error);
}

// One of a shard's two files, read a block at a time from where the merge left it: through a descriptor
// kept open while the process has descriptors to spare, else opened again for each block, so that a merge
// of more shards than files may be open at once goes through all the same.
struct ShardFile {
    std::string path;
    int fd = -1;
    bool keep = false;  // The descriptor stays open between blocks
    uint64_t offset = 0;
    size_t blockSize = 65536;
    std::string block;
    size_t at = 0;

    ShardFile() = default;
    ShardFile(const ShardFile&) = delete;
    ShardFile& operator=(const ShardFile&) = delete;
    ~ShardFile() {
        if (fd >= 0) {
            close(fd);
        }
    }
    // The next line with its newline; false at the end of the file or, with the reason, when it cannot be
    // read.
    bool Next(std::string* line, std::string* error) {
        for (;;) {
            size_t newline = block.find('\n', at);
            if (newline != std::string::npos) {
                line->assign(block, at, newline + 1 - at);
                at = newline + 1;
                return true;
            }
            block.erase(0, at);
            at = 0;
            if (fd < 0 && (fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
                *error = Reason("read", path);
                return false;
            }
            size_t had = block.size();
            block.resize(had + blockSize);
            ssize_t got = pread(fd, block.data() + had, blockSize, static_cast<off_t>(offset));
            block.resize(had + static_cast<size_t>(std::max<ssize_t>(got, 0)));
            if (!keep) {
                close(fd);
                fd = -1;
            }
            if (got < 0) {
                *error = Reason("read", path);
                return false;
            }
            offset += static_cast<uint64_t>(got);
            if (got == 0) {
                // Every file was checked whole: a line without its newline is no line of the sweep's
                return false;
            }
        }
    }
};

struct ShardReader {
    ShardFile samples, runs;
    std::string pending;  // The next sample row, read ahead
    bool more = false;
};

// The files a merge made, by name, which it removes again when it fails, and the directory if it made it.
void RemoveMerged(SweepDir* merged, bool madeDir) {
    merged->Close();
    for (auto name = merged->made.rbegin(); name != merged->made.rend(); ++name) {
        std::string path = merged->File(name->c_str());
        (*name == "parts" ? rmdir(path.c_str()) : unlink(path.c_str()));
    }
    if (madeDir) {
        rmdir(merged->path.c_str());
    }
}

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
    SetShard(&merged, 1, 1);
    bool madeDir = false;
    if (!ClaimDir(&merged, true, &madeDir, &error)) {
        if (madeDir) {
            rmdir(out);
        }
        return Fail(error);
    }
    if (!WriteStart(&merged, &error)) {
        RemoveMerged(&merged, madeDir);
        return Fail(error);
    }
    // Half the descriptors the process may open, less those it holds, for the shards; the rest are read a
    // block at a time, in blocks that hold every shard's read-ahead in a bounded memory
    rlimit files{};
    uint64_t spare =
        getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY ? files.rlim_cur / 2 : 512;
    spare = spare > 32 ? spare - 32 : 0;
    size_t blockSize = std::clamp<size_t>((64u << 20) / (2 * static_cast<size_t>(parts)), 512, 65536);
    std::vector<ShardReader> readers(static_cast<size_t>(parts));
    std::string line;
    for (int32_t k = 1; k <= parts && error.empty(); k++) {
        const SweepDir& shard = shards[static_cast<size_t>(ofShard[static_cast<size_t>(k)])];
        ShardReader& r = readers[static_cast<size_t>(k - 1)];
        for (auto [file, name, n] :
             {std::tuple{&r.samples, "samples.csv", 0}, std::tuple{&r.runs, "runs.csv", 1}}) {
            file->path = shard.File(name);
            file->keep = static_cast<uint64_t>(2 * (k - 1) + n) < spare;
            file->blockSize = blockSize;
            // Past the header, which is the sweep's (checked with the rest)
            file->Next(&line, &error);
        }
        r.more = r.samples.Next(&r.pending, &error);
    }
    for (int64_t id = 1; id <= SweepRunCount(merged.sweep) && error.empty(); id++) {
        ShardReader& r = readers[static_cast<size_t>((id - 1) % parts)];
        if (!r.runs.Next(&line, &error) || RunIdOf(line) != id) {
            error = error.empty()
                        ? "the shards' runs.csv do not hold run " + std::to_string(id) + " where it belongs"
                        : error;
            break;
        }
        std::fputs(line.c_str(), merged.runs);
        merged.progress.runs.Add(line);
        for (; r.more && RunIdOf(r.pending) == id; r.more = r.samples.Next(&r.pending, &error)) {
            std::fputs(r.pending.c_str(), merged.samples);
            merged.progress.samples.Add(r.pending);
        }
    }
    for (const ShardReader& r : readers) {
        if (error.empty() && r.more) {
            error =
                "the shards' samples.csv hold rows of no run, or out of order: " + r.pending.substr(0, 80);
        }
    }
    readers.clear();
    if (error.empty()) {
        merged.progress.done = SweepRunCount(merged.sweep);
        if (std::fflush(merged.samples) != 0 || std::fflush(merged.runs) != 0 ||
            std::ferror(merged.samples) || std::ferror(merged.runs) || !WriteProgress(&merged)) {
            error = Reason("write the merged sweep in", merged.path);
        }
    }
    if (error.empty() && !FinishDir(&merged, &error)) {
        // FinishDir has said why
    }
    if (!error.empty()) {
        RemoveMerged(&merged, madeDir);
        return Fail(error);
    }
    return 0;
}

// --- Reopening -------------------------------------------------------------------------------------------

namespace {

// The sweep in `dir` and the row runs.csv holds for `run`.
bool FindRunRow(const char* path, int64_t run, SweepDir* dir, std::string* row, std::string* error) {
    dir->path = path;
    if (!ReadSweepFile(dir->File("sweep.txt").c_str(), &dir->sweepText, &dir->sweep, error)) {
        return false;
    }
    if (run < 1 || run > SweepRunCount(dir->sweep)) {
        *error = "the sweep in " + dir->path + " has runs 1 to " + std::to_string(SweepRunCount(dir->sweep)) +
                 ", not " + std::to_string(run);
        return false;
    }
    LineReader in;
    error->clear();
    if (!in.Open(dir->File("runs.csv"), error)) {
        return false;
    }
    for (std::string line; in.Next(&line, error);) {
        if (RunIdOf(line) == run) {
            *row = line.back() == '\n' ? line : line + "\n";
            return true;
        }
    }
    *error = error->empty() ? "run " + std::to_string(run) + " is not among the finished runs in " +
                                  dir->File("runs.csv")
                            : *error;
    return false;
}

// The directory a file named `path` is in, or would be made in: its symbolic links followed to the end,
// also one that leads to nothing yet.
bool DirectoryOf(const std::string& path, FileIdentity* identity) {
    std::string target = path;
    for (int hop = 0; hop < 40; hop++) {
        struct stat status {};
        char link[4096];
        ssize_t n = 0;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode) ||
            (n = readlink(target.c_str(), link, sizeof link)) <= 0 || static_cast<size_t>(n) >= sizeof link) {
            break;
        }
        std::string to(link, static_cast<size_t>(n));
        size_t slash = target.rfind('/');
        target = to[0] == '/' || slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
    }
    size_t slash = target.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    struct stat status {};
    if (stat(parent.c_str(), &status) != 0) {
        return false;
    }
    *identity = IdentityOf(status);
    return true;
}

}  // namespace

bool CheckSweepRunOutputs(const char* path, const std::vector<SweepRunOutput>& outputs,
                          std::vector<LabInput>* inputs, std::string* error) {
    std::string dir = path;
    std::vector<FileIdentity> dirs;
    for (const std::string& sub : {dir, dir + "/parts"}) {
        struct stat status {};
        if (stat(sub.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            continue;
        }
        dirs.push_back(IdentityOf(status));
        std::error_code failure;
        for (const fs::directory_entry& entry : fs::directory_iterator(sub, failure)) {
            struct stat file {};
            if (stat(entry.path().c_str(), &file) == 0) {
                inputs->push_back(
                    LabInput{IdentityOf(file),
                             entry.path().string() + ", a file of the sweep the run is reopened from"});
            }
        }
    }
    for (const SweepRunOutput& output : outputs) {
        FileIdentity in;
        if (output.path == nullptr || !DirectoryOf(output.path, &in)) {
            continue;
        }
        for (const FileIdentity& sweepDir : dirs) {
            if (in.device == sweepDir.device && in.inode == sweepDir.inode) {
                *error = std::string(output.option) + " would write into " + dir +
                         ", the directory of the sweep the run is reopened from";
                return false;
            }
        }
    }
    return true;
}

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
