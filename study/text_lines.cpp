// text_lines.cpp -- lines from a regular file or from memory.
#include "study/text_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gfx/regular_file.h"

// Opens a regular file and cuts it into lines through one fixed block. NextLine hands out slices
// of `pending` and refills the block when no newline is waiting; text in memory takes the same
// path without the refill. A refill overwrites the block, so a line from a file must be used or
// copied before the next call.
int OpenRegularFile(const char* path, FileIdentity* identity, std::string* reason) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return -1;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *reason = S_ISREG(status.st_mode) ? std::strerror(errno) : NotARegularFile(status.st_mode);
        close(fd);
        return -1;
    }
    *identity = IdentityOf(status);
    return fd;
}

LineKind NextLine(TextLines* lines, std::string_view* line) {
    for (;;) {
        size_t newline = lines->pending.find('\n');
        if (newline != std::string_view::npos) {
            *line = lines->pending.substr(0, newline);
            lines->pending.remove_prefix(newline + 1);
            if (!line->empty() && line->back() == '\r') {
                line->remove_suffix(1);
            }
            return line->size() > kMaxTextLine ? LINE_TOO_LONG : LINE_WHOLE;
        }
        // The extra character allows for a carriage return whose newline is not read yet. This
        // also limits what a refill keeps to 201 bytes, so the read has room and a result of 0
        // means the end of the file.
        if (lines->pending.size() > kMaxTextLine + 1) {
            return LINE_TOO_LONG;
        }
        if (lines->fd < 0 || lines->atEnd) {
            *line = lines->pending;
            lines->pending = {};
            return line->empty() ? LINE_NONE : LINE_CUT;
        }
        // What is left of the block goes to its start, and the rest of the block is filled from the file
        size_t kept = lines->pending.size();
        if (kept > 0) {
            std::memmove(lines->block, lines->pending.data(), kept);
        }
        ssize_t got = read(lines->fd, lines->block + kept, kTextBlock - kept);
        // An interrupted read adds nothing and is tried again; `atEnd` stays false.
        if (got < 0 && errno == EINTR) {
            got = 0;
        } else if (got < 0) {
            lines->error = errno;
            return LINE_UNREADABLE;
        } else if (got == 0) {
            lines->atEnd = true;
        }
        lines->pending = std::string_view(lines->block, kept + static_cast<size_t>(got));
    }
}
