// lab_process.cpp -- starting, watching and ending the real lab binary.
#include "tests/lab/lab_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/e2e/game_process.h"

// The process id keeps test programs running side by side apart, and the counter, which lives on
// between calls, keeps apart two paths made with the same tag.
std::string TempFile(const char* tag) {
    static int counter = 0;
    return ScratchRoot() + "/tavrel-lab-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) +
           "." + tag;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string WithChecksumEdited(std::string text, int frame) {
    // The newline before and the space after pin the number down, so that frame 1 is not found in
    // the line of frame 10 or 100.
    size_t at = text.find("\nf " + std::to_string(frame) + " ");
    if (at == std::string::npos) {
        return "";
    }
    // The search starts past the newline that opened the match, so it finds the one ending this
    // frame line; the character before it is the checksum's last digit.
    size_t digit = text.find('\n', at + 1) - 1;
    // A '0' turns into '1' and every other digit into '0', so the digit always changes and stays
    // valid lower-case hex: the edited file still parses.
    text[digit] = text[digit] == '0' ? '1' : '0';
    return text;
}

namespace {

// The cast comes before the shift because 4 << 30 is 4294967296, too large for a 32-bit int.
constexpr rlim_t kMostAddressSpace = rlim_t{4} << 30;  // bytes

// Returns the child's pid, or -1 when the pipe or the fork fails. The child never returns from
// here: it becomes the lab or leaves through _exit, which skips the exit handlers and unflushed
// output it copied from the test process.
int Spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err,
          LabStdout how = LAB_STDOUT_FILE) {
    int pipeFds[2] = {-1, -1};
    if (how == LAB_STDOUT_NO_READER && pipe(pipeFds) != 0) {
        return -1;
    }
    int pid = fork();
    if (pid != 0) {
        // The reader goes before the lab writes a byte
        if (how == LAB_STDOUT_NO_READER) {
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        return pid;
    }
    // A group of its own, so that a sweep's children end with it
    setpgid(0, 0);
    // A relative path in `args` is therefore read from the project root, wherever the tests were
    // started.
    if (chdir(TAVREL_SOURCE_DIR) != 0) {
        _exit(126);
    }
    // A sanitized lab reserves its shadow memory up front, far past any cap; it finds its own overruns
    if (std::getenv(kLabUnderTest) == nullptr) {
        rlimit cap = {kMostAddressSpace, kMostAddressSpace};
        setrlimit(RLIMIT_AS, &cap);
    }
    // Signals the test process ignores or blocks would be ignored by the lab too
    signal(SIGPIPE, SIG_DFL);
    int outFd = how == LAB_STDOUT_FILE ? open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : pipeFds[1];
    if (how == LAB_STDOUT_NO_READER) {
        close(pipeFds[0]);
    }
    int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Descriptors 1 and 2 stay open across execv, which is how the lab inherits its outputs.
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    std::vector<char*> argv;
    std::string binary = LabBinary();
    argv.push_back(binary.data());
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only when execv fails, so a status of 127 means the lab never started, and 126 that
    // its directory could not be entered.
    _exit(127);
}

// The exit status once the process ends within `seconds`; -1 otherwise.
int Reap(int pid, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // A plain exit gives its own status; a death by signal gives 128 plus the signal, so
            // SIGKILL (9) reads as 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

void KillNow(int pid) {
    // The negative pid addresses the whole group that the child made with setpgid; the wait after
    // it collects the child, so no zombie is left.
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

std::string LabBinary() {
    const char* other = std::getenv(kLabUnderTest);
    return other != nullptr && other[0] != '\0' ? other : TAVREL_LAB_BINARY;
}

LabRun RunLab(const std::vector<std::string>& args, double seconds, LabStdout how) {
    LabRun run;
    std::string out = TempFile("out");
    std::string err = TempFile("err");
    int pid = Spawn(args, out, err, how);
    run.status = Reap(pid, seconds);
    // The status stays -1 after the kill, and whatever the lab had written by then is still read
    // back below.
    if (run.status < 0) {
        KillNow(pid);
    }
    run.out = ReadText(out);
    run.err = ReadText(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

bool LabWindowProcess::Start(const std::vector<std::string>& args) {
    // The first tour opens in a test's window only when the test asks for it
    setenv("TAVREL_LAB_TOUR", "off", 0);
    outPath = TempFile("out");
    errPath = TempFile("err");
    pid = Spawn(args, outPath, errPath);
    return pid > 0;
}

bool LabWindowProcess::WaitForWindow(double seconds) {
    return WaitForWindowTitled("Tavrel FSM Demo lab", &pid, &window, seconds);
}

int LabWindowProcess::WaitForExit(double seconds) {
    if (pid < 0) {
        return -1;
    }
    int status = Reap(pid, seconds);
    // Once collected, the pid may be given to another process; forgetting it keeps SignalGroup and
    // the destructor from signalling a stranger.
    if (status >= 0) {
        pid = -1;
    }
    return status;
}

void LabWindowProcess::SignalGroup(int signal) const {
    if (pid > 0) {
        kill(-pid, signal);
    }
}

std::string LabWindowProcess::Stdout() const {
    return ReadText(outPath);
}
std::string LabWindowProcess::Stderr() const {
    return ReadText(errPath);
}

LabWindowProcess::~LabWindowProcess() {
    if (pid > 0) {
        KillNow(pid);
    }
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
}

int FramesRecorded(const std::string& path) {
    std::string text = ReadText(path);
    int frames = 0;
    // A line counts as soon as its "f " is in the file, so the last frame counted may still be
    // half written.
    for (size_t at = text.find("\nf "); at != std::string::npos; at = text.find("\nf ", at + 1)) {
        frames++;
    }
    return frames;
}
