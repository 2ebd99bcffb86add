// sweep_fixture.h -- what the sweep tests share: sweep files written to scratch, the lab's sweeps run, and
// directories compared file by file, to the byte.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/lab/lab_process.h"

using Args = std::vector<std::string>;

inline std::string Write(const ScratchDir& dir, const std::string& name, const std::string& text) {
    std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Every file of a directory, by name, with its bytes.
inline std::map<std::string, std::string> Contents(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir)) {
        files[entry.path().filename().string()] = ReadText(entry.path().string());
    }
    return files;
}

// A finished sweep's directory, and another holding the very same files.
inline void ExpectSameDirectory(const std::string& a, const std::string& b) {
    std::map<std::string, std::string> left = Contents(a), right = Contents(b);
    std::vector<std::string> names, others;
    for (const auto& [name, text] : left) {
        names.push_back(name);
    }
    for (const auto& [name, text] : right) {
        others.push_back(name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"cells.csv", "progress", "runs.csv", "samples.csv", "sweep.txt"}));
    ASSERT_EQ(names, others) << a << " and " << b;
    for (const auto& [name, text] : left) {
        EXPECT_TRUE(text == right[name]) << name << " differs between " << a << " and " << b;
    }
}

inline LabRun Sweep(const std::string& file, const std::string& out, Args more = {}) {
    Args args = {"--sweep", file, "--out", out};
    args.insert(args.end(), more.begin(), more.end());
    return RunLab(args);
}

// The runs a sweep's progress counts as done, or 0 before it has one.
inline int DoneOf(const std::string& dir) {
    std::string progress = ReadText(dir + "/progress");
    size_t at = progress.find("\ndone ");
    return at == std::string::npos ? 0 : std::atoi(progress.c_str() + at + 6);
}
