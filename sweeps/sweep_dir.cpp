// sweep_dir.cpp -- a sweep's directory: the files it reads and makes there, its progress, the claim of a
// new sweep's directory and the resume of an interrupted one.
#include "sweeps/sweep_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "gfx/regular_file.h"
#include "study/lab_files.h"
#include "study/text_lines.h"
#include "sweeps/sweep_play.h"

namespace fs = std::filesystem;

using namespace sweepdir;

namespace {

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

}  // namespace

namespace sweepdir {

std::string Reason(const std::string& what, const std::string& path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

// Reads a file of the sweep's whole: a regular file only (a FIFO in its place would wait for a writer), of at
// most `most` bytes. `absent` (when given) tells a file that is not there from one that cannot be read.
bool ReadRegular(const std::string& path, size_t most, std::string* text, std::string* error, bool* absent) {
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

bool LineReader::Open(const std::string& name, std::string* error) {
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
bool LineReader::Next(std::string* line, std::string* error) {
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

void SetShard(SweepDir* dir, int32_t shard, int32_t shards) {
    dir->progress.shard = shard;
    dir->progress.shards = shards;
    int64_t total = SweepRunCount(dir->sweep);
    dir->count = total >= shard ? (total - shard) / shards + 1 : 0;
}

bool WriteProgress(SweepDir* dir) {
    return Replace(dir->File("progress"), ProgressText(dir->progress));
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

}  // namespace sweepdir
