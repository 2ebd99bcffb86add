// memory_file.h -- an anonymous in-memory file the fuzzers write each input to, so that the readers that
// open a path read it as a file too, at no cost of disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline int MemoryFile() {
    static int fd = memfd_create("fuzz", 0);
    return fd;
}

// Makes the memory file hold exactly `data`; false when it could not.
inline bool WriteMemoryFile(const uint8_t* data, size_t size) {
    int fd = MemoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0) {
        return false;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t wrote = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// The memory file's path, for a reader that opens by name.
struct MemoryFilePath {
    char text[64];
};
inline MemoryFilePath MemoryFileName() {
    MemoryFilePath path;
    std::snprintf(path.text, sizeof path.text, "/proc/self/fd/%d", MemoryFile());
    return path;
}
