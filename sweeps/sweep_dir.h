// sweep_dir.h -- what the sweep engine's files share: a sweep's directory as one process works in it, its
// progress, the files it reads and makes there, the checks of what it committed, and its cells. Only the
// engine's own files include it (sweep.h is the engine's face).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "study/limits.h"
#include "sweeps/sweep_file.h"

namespace sweepdir {

// No row the sweep writes comes near it: a longer line is no row of the sweep's
constexpr size_t kMostCsvLine = 65536;
constexpr size_t kMostProgressBytes = 4096;

// "cannot WHAT PATH: " and errno's reason.
std::string Reason(const std::string& what, const std::string& path);

// Reads a file of the sweep's whole: a regular file only (a FIFO in its place would wait for a writer), of at
// most `most` bytes. `absent` (when given) tells a file that is not there from one that cannot be read.
bool ReadRegular(const std::string& path, size_t most, std::string* text, std::string* error,
                 bool* absent = nullptr);
// A new file whole or not at all, written under PATH.tmp (a killed sweep's leftover unlinked first) and
// linked in, never over a file that is there (errno EEXIST then).
bool WriteNew(const std::string& path, const std::string& text);
// One of the sweep's own files, which it read or made, replaced whole.
bool Replace(const std::string& path, const std::string& text);
// After WriteNew failed: true when the file is there already with the very bytes it was to be written
// with (made so by this sweep before it was stopped); false with the reason otherwise.
bool FoundAsMade(const std::string& path, const std::string& text, std::string* error);

// The first cell of a CSV line as a run id, read whole; 0 when it is none.
inline int64_t RunIdOf(std::string_view line) {
    int64_t id = 0;
    return ParseWhole(line.substr(0, line.find(',')), 1, INT64_MAX, &id) ? id : 0;
}

inline size_t Commas(std::string_view line) {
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
    bool Open(const std::string& name, std::string* error);
    // The next line, newline included (a last line without one as it is); false at the end or, with the
    // reason, for a line longer than any of the sweep's or a file that cannot be read.
    bool Next(std::string* line, std::string* error);
};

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

std::string ProgressText(const Progress& p);
// False for any text but one ProgressText writes.
bool ParseProgress(const std::string& text, Progress* p);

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
void SetShard(SweepDir* dir, int32_t shard, int32_t shards);
bool WriteProgress(SweepDir* dir);

// Claims a directory for a new sweep (or a merge) before anything is written in it: made now, or found
// empty; sweep.txt made there with O_EXCL, so of two sweeps started at once exactly one has it, and locked.
// `madeDir` says whether the directory was made now.
bool ClaimDir(SweepDir* dir, bool merging, bool* madeDir, std::string* error);
// The start's files of a sweep whose sweep.txt is in place: the two headers and parts/, each made new or
// found as the start makes it, then `progress`; the two files opened for appending.
bool WriteStart(SweepDir* dir, std::string* error);
// An interrupted sweep's directory, checked and cut back to its committed runs, opened for appending; a
// start killed before its progress is started again.
bool ResumeDir(SweepDir* dir, std::string* error);
// The shard's runs after the committed ones whose parts are finished, from one listing of parts/; a part of
// a run counted already is let go.
std::vector<bool> FinishedParts(const SweepDir& dir);

// Reads back what the progress says the sweep committed: each file as long as it says (longer when
// `tails` allows a row being appended when the sweep stopped), its bytes with their digest, the sweep's
// header, runs.csv the shard's first runs in order and samples.csv rows of those runs alone, in order.
bool CheckCommitted(const SweepDir& dir, bool tails, std::string* error);
// A part as the child writes it: its rows, then "end DIGEST" over them.
std::string PartText(const std::string& rows);
// Whether `part` is the part run `id` wrote: its row and its samples, of the sweep's columns, whole, with
// its digest; where its row and its samples end.
bool IsPartOf(const Sweep& sweep, int64_t id, const std::string& part, size_t* rowEnd, size_t* endAt);

// The parts gone, the two files checked to be as long as the progress says, and cells.csv from runs.csv.
bool FinishDir(SweepDir* dir, std::string* error);

// Says `error` on stderr as the lab does; 1, the exit status.
int Fail(const std::string& error);

}  // namespace sweepdir
