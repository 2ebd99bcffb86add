// regular_file.h -- why a path that opened is not the regular file a reader wants: reading a FIFO would wait
// for a writer, a device may never end. The picture reader and the lab's recording reader both say it so.
#pragma once

#include <sys/stat.h>

inline const char* NotARegularFile(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory, not a regular file";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO, not a regular file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device, not a regular file";
    }
    return "not a regular file";
}
