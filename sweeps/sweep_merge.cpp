// sweep_merge.cpp -- joining the directories of every shard of a sweep into one, as if it had run in one
// piece: each shard checked whole, then read a block at a time, past the open-file limit.
#include "sweeps/sweep.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>

#include "sweeps/sweep_dir.h"
#include "sweeps/sweep_play.h"

using namespace sweepdir;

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
