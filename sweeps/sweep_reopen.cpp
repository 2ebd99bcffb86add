// sweep_reopen.cpp -- reopening a sweep's run: its row found, the run played again headless or recorded for
// the window, and the outputs it may not write, inside the sweep's directory.
#include "sweeps/sweep.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "study/session.h"
#include "sweeps/sweep_dir.h"
#include "sweeps/sweep_play.h"
#include "sweeps/sweep_rules.h"

using namespace sweepdir;

namespace fs = std::filesystem;

namespace {

// The sweep in `dir` and the row runs.csv holds for `run`.
bool FindRunRow(const char* path, int64_t run, SweepDir* dir, std::string* row, std::string* error) {
    dir->path = path;
    if (!ReadSweepFile(dir->File("sweep.txt").c_str(), &dir->sweepText, &dir->sweep, error)) {
        return false;
    }
    // Runs are numbered from 1, so a sweep of 12 runs takes 1 to 12 and refuses 0 and 13.
    if (run < 1 || run > SweepRunCount(dir->sweep)) {
        *error = "the sweep in " + dir->path + " has runs 1 to " + std::to_string(SweepRunCount(dir->sweep)) +
                 ", not " + std::to_string(run);
        return false;
    }
    LineReader in;
    // Emptied so that the text left after the loop tells two cases apart: still empty means the
    // rows ended without this run, anything else is the reader's own message and is kept.
    error->clear();
    if (!in.Open(dir->File("runs.csv"), error)) {
        return false;
    }
    for (std::string line; in.Next(&line, error);) {
        // A last line without its newline gets one, because callers compare the row whole with the
        // one PlaySweepRun returns.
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
    // The bound ends a chain of links that leads back to itself.
    for (int hop = 0; hop < 40; hop++) {
        struct stat status {};
        char link[4096];
        ssize_t n = 0;
        // lstat looks at the link itself, not at what it leads to. readlink cuts a long target
        // without saying so, so a result that fills the buffer counts as unreadable and the walk
        // stops there.
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode) ||
            (n = readlink(target.c_str(), link, sizeof link)) <= 0 || static_cast<size_t>(n) >= sizeof link) {
            break;
        }
        std::string to(link, static_cast<size_t>(n));
        size_t slash = target.rfind('/');
        target = to[0] == '/' || slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
    }
    size_t slash = target.rfind('/');
    // The parent of a.csv is ".", of /a.csv is "/", and of out/a.csv is out.
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    struct stat status {};
    if (stat(parent.c_str(), &status) != 0) {
        return false;
    }
    *identity = IdentityOf(status);
    return true;
}

}  // namespace

// Gathers the identities of the sweep's directory, its parts and the files in them, then refuses
// the first output whose directory is one of these. Comparing identities instead of names catches
// the same directory under another spelling or through a link. The files go to `inputs` for the
// caller, also when the check returns false.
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
        // An output with no path, or whose directory cannot be found, is passed over here.
        if (output.path == nullptr || !DirectoryOf(output.path, &in)) {
            continue;
        }
        // Inode numbers are unique only within one device, so both must match.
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

// Plays the run in this very process, so no game may have been played here before. The new row
// must equal the recorded one, character for character.
int ReplaySweepRun(const char* path, int64_t run) {
    SweepDir dir;
    std::string recorded, error;
    if (!FindRunRow(path, run, &dir, &recorded, &error)) {
        return Fail(error);
    }
    std::string samples;
    std::string row = PlaySweepRun(dir.sweep, SweepRunOf(dir.sweep, run), &samples);
    // The result is held to the end, so a row that differs is reported before an output cut short.
    bool finished = FinishLab();
    CloseLabOutputs();
    if (!OutputsWritten(&error)) {
        return Fail(error + "; the run stopped after frame " + std::to_string(lab.frame));
    }
    // This comes before the comparison, since a run stopped early can give a different row.
    if (StopSignal() != 0) {
        EndBySignal(StopSignal(), lab.frame);
    }
    std::fputs(row.c_str(), stdout);
    if (row != recorded) {
        return Fail("run " + std::to_string(run) + " no longer plays as " + dir.File("runs.csv") +
                    " has it:\n  " + recorded + "  now " + row);
    }
    std::printf("run %" PRId64 " of %s: the same game, to the last frame's checksum\n", run, path);
    // Buffered text may fail to be written only at the flush, so success needs it too.
    if (!finished || std::fflush(stdout) != 0) {
        return Fail("an output could not be written in full");
    }
    return 0;
}

// The child records into a temporary file that both processes hold open, and its exit status tells
// the parent whether to read it.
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
    // Text still buffered at the fork would exist in both processes and could come out twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        lab.record.file = text;
        std::string samples;
        std::string row = PlaySweepRun(dir.sweep, SweepRunOf(dir.sweep, run), &samples);
        // Status 1 is a recording not finished, 3 a row that differs, 0 the same game. _exit skips
        // the exit handlers inherited from the parent.
        _exit(!FinishRecord(&lab.record, lab.frame) ? 1 : row != recorded ? 3 : 0);
    }
    int status = -1;
    // The pid is tested first because waitpid given -1, a failed fork's result, would wait for any
    // child. A child ended by a signal has no exit status and counts as not played.
    bool played = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    std::string all;
    if (played && WEXITSTATUS(status) == 0) {
        // The file position is shared across the fork, so the child's writing has moved it.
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
    // The rules are already set by now, even if the parse fails.
    return ParseRecording(all, "the run's recording", recording, error);
}
