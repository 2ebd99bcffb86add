// console.cpp -- standard output that never blocks, kills or corrupts the game: open descriptors, no
// SIGPIPE, and lines that cannot be written at once dropped.
#include "app/console.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Room for many F3 reports; each flush empties it, so printing never fills it and writes by itself
constexpr size_t kConsoleBuffer = 8192;  // bytes
static char consoleBuffer[kConsoleBuffer];

void GuardConsole() {
    // A process started with a standard descriptor closed would hand that number to the next file it
    // opens: the X connection, into which the console lines would then be written
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        if (fcntl(fd, F_GETFD) == -1) {
            int null = open("/dev/null", O_RDWR);
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
    }
    // A reader that has gone makes a write fail instead of ending the process
    signal(SIGPIPE, SIG_IGN);
    // Fully buffered even on a terminal, so only FlushConsole writes, and only when it cannot wait
    std::setvbuf(stdout, consoleBuffer, _IOFBF, sizeof consoleBuffer);
    std::atexit(FlushConsole);
}

void FlushConsole() {
    size_t pending = __fpending(stdout);
    if (pending > 0) {
        // Ready for writing means a write of up to PIPE_BUF bytes goes through whole without waiting; a pipe
        // with no reader reports an error instead
        pollfd out = {STDOUT_FILENO, POLLOUT, 0};
        bool ready = poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 &&
                     (out.revents & POLLOUT) != 0;
        if (ready && pending <= PIPE_BUF) {
            std::fflush(stdout);
        }
    }
    // What did not go out is dropped, so nothing waits for a later flush, or for the one at exit
    __fpurge(stdout);
    std::clearerr(stdout);
}
