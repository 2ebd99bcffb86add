// thread_count.h -- how many threads a process has, read from Linux's /proc, for the tests that hold the
// game to one thread of its own.
#pragma once

#include <dirent.h>

#include <string>

// The threads of the process `pid` ("self" for this one): the entries of its /proc/PID/task; -1 where that
// cannot be read, as once the process is gone.
inline int ThreadCount(const std::string& pid) {
    DIR* tasks = opendir(("/proc/" + pid + "/task").c_str());
    if (tasks == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(tasks);
    return count;
}
