// lab_files.cpp -- opening the outputs without losing a file, their writes with their failures kept, and
// the stop signals.
//
// Index: opening the outputs (without truncating, then checked, then truncated); the streams that keep a
// write's failure; the stop signals.
#include "study/lab_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

bool Same(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

}  // namespace

// --- The outputs -----------------------------------------------------------------------------------------

namespace {

// An output's writes go through here, so that the first failure's reason is kept for the message
struct OutputStream {
    int fd = -1;
    int error = 0;  // errno of the first write that failed, or 0
};

struct Output {
    const char* option = "";
    const char* what = "";
    const char* path = nullptr;
    int fd = -1;
    bool created = false;  // This run made the file, so it may remove it again
    bool regular = false;
    FileIdentity identity;
    OutputStream stream;
    FILE* file = nullptr;
};

constexpr int kOutputs = 4;
Output outputs[kOutputs];

ssize_t WriteStream(void* cookie, const char* data, size_t size) {
    OutputStream* stream = static_cast<OutputStream*>(cookie);
    size_t done = 0;
    while (done < size && stream->error == 0) {
        ssize_t wrote = write(stream->fd, data + done, size - done);
        if (wrote > 0) {
            done += static_cast<size_t>(wrote);
        } else if (wrote < 0 && errno != EINTR) {
            stream->error = errno;
        } else if (wrote == 0) {
            stream->error = EIO;
        }
    }
    // Fewer bytes than asked marks the stdio stream as failed
    return static_cast<ssize_t>(done);
}

int CloseStream(void* cookie) {
    OutputStream* stream = static_cast<OutputStream*>(cookie);
    int closed = close(stream->fd);
    if (closed != 0 && stream->error == 0) {
        stream->error = errno;
    }
    stream->fd = -1;
    return closed;
}

// Why an output's path cannot be opened for writing, as a person would want it said.
std::string WhyNotWritable(const char* path, int error) {
    struct stat status {};
    if (error == ENXIO && stat(path, &status) == 0) {
        if (S_ISFIFO(status.st_mode)) {
            return "a FIFO that nothing reads yet: the lab would wait for a reader";
        }
        if (S_ISSOCK(status.st_mode)) {
            return "a socket, not a file";
        }
    }
    return std::strerror(error);
}

// Opens an output without truncating it and without waiting: created where there was nothing, else the
// file as it stands. -1 with errno otherwise.
int OpenWithoutTruncating(const char* path, bool* created) {
    // The name can change under us between the two tries; a second round settles it
    for (int round = 0; round < 2; round++) {
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            *created = true;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
        fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0 || errno != ENOENT) {
            return fd;
        }
    }
    return -1;
}

// Closes every output opened so far and removes the files this run created, and only while the name
// still leads to the file it made.
void AbandonOutputs() {
    for (Output& output : outputs) {
        if (output.fd < 0) {
            continue;
        }
        close(output.fd);
        output.fd = -1;
        struct stat status {};
        if (output.created && stat(output.path, &status) == 0 && Same(IdentityOf(status), output.identity)) {
            unlink(output.path);
        }
    }
}

// Opens one output; false with the reason.
bool OpenOutput(Output* output, std::string* error) {
    auto fail = [&](const std::string& reason) {
        *error = std::string("cannot write the ") + output->what + " to " + output->path + ": " + reason;
        return false;
    };
    output->fd = OpenWithoutTruncating(output->path, &output->created);
    if (output->fd < 0) {
        return fail(WhyNotWritable(output->path, errno));
    }
    struct stat status {};
    if (fstat(output->fd, &status) != 0) {
        return fail(std::strerror(errno));
    }
    output->identity = IdentityOf(status);
    output->regular = S_ISREG(status.st_mode);
    // A device that takes a stream (/dev/null, /dev/full, a terminal) or a pipe with its reader is written as
    // it comes; a disk's block device never
    if (!output->regular && !S_ISCHR(status.st_mode) && !S_ISFIFO(status.st_mode)) {
        return fail("a block device, not a file");
    }
    // From here on a slow reader makes the writes wait, as any program's output does
    int flags = fcntl(output->fd, F_GETFL);
    if (flags < 0 || fcntl(output->fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return fail(std::strerror(errno));
    }
    return true;
}

}  // namespace

int OpenLabOutputs(const LabOutputPaths& named, const std::vector<LabInput>& inputs, LabOutputs* opened,
                   std::string* error) {
    const char* paths[kOutputs] = {named.record, named.trace, named.events, named.summary};
    const char* names[kOutputs][2] = {
        {"--record", "recording"}, {"--trace", "trace"}, {"--events", "events"}, {"--summary", "summary"}};
    for (int i = 0; i < kOutputs; i++) {
        outputs[i].option = names[i][0];
        outputs[i].what = names[i][1];
        outputs[i].path = paths[i];
        if (outputs[i].path != nullptr && !OpenOutput(&outputs[i], error)) {
            AbandonOutputs();
            return 1;
        }
    }
    // Only now, with every output open, can names that lead to one file be told apart from two files
    for (int a = 0; a < kOutputs; a++) {
        if (outputs[a].fd < 0) {
            continue;
        }
        for (int b = a + 1; b < kOutputs; b++) {
            if (outputs[b].fd >= 0 && Same(outputs[a].identity, outputs[b].identity)) {
                *error = std::string(outputs[a].option) + " and " + outputs[b].option + " name the same file";
                AbandonOutputs();
                return 2;
            }
        }
        for (const LabInput& input : inputs) {
            if (Same(outputs[a].identity, input.identity)) {
                *error = std::string(outputs[a].option) + " would overwrite " + input.what;
                AbandonOutputs();
                return 2;
            }
        }
    }
    for (Output& output : outputs) {
        if (output.fd >= 0 && output.regular && !output.created && ftruncate(output.fd, 0) != 0) {
            *error = std::string("cannot write the ") + output.what + " to " + output.path + ": " +
                     std::strerror(errno);
            AbandonOutputs();
            return 1;
        }
    }
    for (Output& output : outputs) {
        if (output.fd < 0) {
            continue;
        }
        output.stream.fd = output.fd;
        output.file = fopencookie(&output.stream, "w", {nullptr, WriteStream, nullptr, CloseStream});
        if (output.file == nullptr) {
            *error = std::string("cannot write the ") + output.what + " to " + output.path + ": " +
                     std::strerror(errno);
            AbandonOutputs();
            return 1;
        }
        output.fd = -1;  // The stream owns it now
    }
    opened->record = outputs[0].file;
    opened->trace = outputs[1].file;
    opened->events = outputs[2].file;
    opened->summary = outputs[3].file;
    return 0;
}

bool OutputsWritten(std::string* error) {
    for (const Output& output : outputs) {
        if (output.stream.error != 0) {
            *error = std::string("cannot write the ") + output.what + " to " + output.path + ": " +
                     std::strerror(output.stream.error);
            return false;
        }
    }
    return true;
}

void CloseLabOutputs() {
    for (int i = 1; i < kOutputs; i++) {
        if (outputs[i].file != nullptr) {
            std::fclose(outputs[i].file);
            outputs[i].file = nullptr;
        }
    }
}

// --- Stop signals ----------------------------------------------------------------------------------------

namespace {

volatile sig_atomic_t stopSignal = 0;

void AskToStop(int signal) {
    stopSignal = signal;
}

}  // namespace

void CatchStopSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = AskToStop;
    sigemptyset(&action.sa_mask);
    // Restarted system calls keep the X connection and the writes whole; a second signal is not caught
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

int StopSignal() {
    return stopSignal;
}

void EndBySignal(int signal, int64_t frames) {
    std::fprintf(stderr, "tavrel-lab: stopped by %s after frame %" PRId64 ", with its files closed\n",
                 signal == SIGINT    ? "SIGINT"
                 : signal == SIGTERM ? "SIGTERM"
                                     : "SIGHUP",
                 frames);
    std::signal(signal, SIG_DFL);
    raise(signal);
    _exit(128 + signal);
}
