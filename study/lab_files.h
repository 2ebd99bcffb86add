// lab_files.h -- the lab's files, handled so that no run loses one: the outputs checked before any is
// truncated and against the replay (which ReadRecording opens only as a regular file), writes checked as
// they go, and the signals that end a run letting it close its files first.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Which file a descriptor holds, whatever names lead to it (symbolic links, hard links, "./").
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
};

inline FileIdentity IdentityOf(const struct stat& status) {
    FileIdentity identity;
    identity.device = static_cast<uint64_t>(status.st_dev);
    identity.inode = static_cast<uint64_t>(status.st_ino);
    return identity;
}

// The outputs' streams, each null when its option is not given.
struct LabOutputs {
    FILE* record = nullptr;
    FILE* trace = nullptr;
    FILE* events = nullptr;
    FILE* summary = nullptr;
};

// A file the run reads, which no output may be: the replay, or the sweep file and runs.csv of a reopened run.
struct LabInput {
    FileIdentity identity;
    std::string what;  // As the refusal names it: "the file being replayed"
};

// The outputs' paths as the command line names them (--record, --trace, --events, --summary), each null
// when not given.
struct LabOutputPaths {
    const char* record = nullptr;
    const char* trace = nullptr;
    const char* events = nullptr;
    const char* summary = nullptr;
};

// Opens the recording, trace, event and summary files `paths` name, before anything plays. Nothing is
// truncated until every one has opened and none is another's file or one of the inputs; a file that is not
// there is created, and only files this call created are removed again when it fails. An output may be a
// regular file, or a device or pipe that takes a stream as it comes
// (/dev/null, /dev/full, a terminal, a pipe whose reader is there); a FIFO that nobody reads is refused at
// once. Returns 0, 1 (an output that cannot be written, with the reason) or 2 (two outputs in one file, or
// one over an input: the options' fault).
int OpenLabOutputs(const LabOutputPaths& paths, const std::vector<LabInput>& inputs, LabOutputs* opened,
                   std::string* error);

// False once a write to an output has failed, with "cannot write the trace to PATH: reason". The runs check
// it after every frame and stop at the first failure.
bool OutputsWritten(std::string* error);

// Closes the trace and the events once the session has finished them (FinishRecord closes the recording);
// the streams are not to be used after.
void CloseLabOutputs();

// SIGINT, SIGTERM and SIGHUP ask the run to stop after its current frame; a second one ends it at once.
// SIGPIPE is ignored, as the game does: a write to a pipe whose reader has gone fails instead.
void CatchStopSignals();
// The signal that asked the run to stop, or 0.
int StopSignal();
// Says which signal stopped the run after which frame, then ends the process as that signal would (status
// 128 + its number in the shell: 130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP).
[[noreturn]] void EndBySignal(int signal, int64_t frames);
