// scratch.h -- where tests put the files they make, and an owner that removes them, pass or fail.
// make test points TMPDIR at one directory of its own and checks it is empty once every test has run.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// The directory for scratch files: $TMPDIR when set, /tmp otherwise.
inline std::string ScratchRoot() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] != '\0' ? std::string(dir) : std::string("/tmp");
}

// A fresh directory under ScratchRoot(), removed with everything in it when its owner goes. A forked
// child (a death test) that exits runs the destructor too; only the process that made it removes it.
struct ScratchDir {
    std::string path;  // Empty when the directory could not be made
    pid_t maker = getpid();

    explicit ScratchDir(const std::string& tag) {
        std::string pattern = ScratchRoot() + "/tavrel-" + tag + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~ScratchDir() {
        if (!path.empty() && getpid() == maker) {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The path of `name` inside the directory.
    std::string File(const std::string& name) const { return path + "/" + name; }
};
