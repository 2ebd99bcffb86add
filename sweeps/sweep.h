// sweep.h -- running a sweep into a directory on every core, resuming it, one shard of it, merging shards,
// and reopening any of its runs.
//
// The directory holds the sweep file as it was given (sweep.txt), samples.csv and runs.csv with the runs in
// order, cells.csv once every run is done, and `progress`: the shard, the runs done and the two files'
// lengths and digests after them. A new sweep claims the directory by making sweep.txt (O_EXCL) and locking
// it before anything else is written, and makes each file new, never over one that is there. Each run is
// played by a child process of its own, forked from a parent that never plays: the game's world is one
// global record, and a fresh process is exactly the world a lone headless run starts from. A child writes
// its rows to parts/RUN.part with their digest; the parent checks them, appends finished runs to the two
// files in run order and then records the progress, so that a sweep stopped at any moment resumes to the
// very bytes of one run straight through, and a resume or a merge reads back every committed byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study/lab_files.h"
#include "study/record.h"
#include "world/rules.h"

struct SweepOptions {
    const char* file = nullptr;
    const char* out = nullptr;
    int32_t jobs = 0;  // 0: every core this process may use
    bool resume = false;
    int32_t shard = 1, shards = 1;
};

// Runs (or resumes) the sweep; the exit status: 0 when every run of the shard is done, 1 on bad input or a
// failed run or output, 128 + the signal when SIGINT, SIGTERM or SIGHUP stopped it (130 for Ctrl-C), with
// every finished run kept.
int RunSweep(const SweepOptions& options);

// Joins the directories of every shard of one sweep into `out`, as if it had run in one piece; 0 or 1.
int MergeSweeps(const std::vector<const char*>& dirs, const char* out);

// Replays run `run` of the sweep in `dir` headless and compares its row with the one the sweep wrote: 0 when
// they are the same to the byte, 1 otherwise. The lab's outputs (--trace, --events), open already,
// are written; a signal stops it as it stops a headless run.
int ReplaySweepRun(const char* dir, int64_t run);

// Plays run `run` in a child process, recording it, for the window to replay by `rules`, the run's; false
// with the reason when the run is not in `dir` or does not reach the row the sweep wrote.
bool RecordSweepRun(const char* dir, int64_t run, Recording* recording, Rules* rules, std::string* error);

// An output of a reopened run, as its option names it.
struct SweepRunOutput {
    const char* option;
    const char* path;  // Null when not given
};

// A reopened run reads its sweep's directory, which a running sweep may still be writing: no output may be
// written into it (or parts/), whatever links lead there, and every file in it joins `inputs`, so that an
// output that is one of them under another name is refused when it opens. False with the reason.
bool CheckSweepRunOutputs(const char* dir, const std::vector<SweepRunOutput>& outputs,
                          std::vector<LabInput>* inputs, std::string* error);
