// lab_process.h -- runs the real tavrel-lab from the project root, to its end or as a window in the test's
// X server, with its standard output and error in files.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/game_process.h"

// The lab the tests run: this build's tavrel-lab, or the one this environment variable names (the same lab
// built with the sanitizers, for the tests of hostile files that run under both).
constexpr const char* kLabUnderTest = "TAVREL_LAB_UNDER_TEST";
std::string LabBinary();

struct LabRun {
    int status = -1;  // Exit status; -1 when it had to be killed
    std::string out, err;
};

// Where the lab's standard output goes.
enum LabStdout {
    LAB_STDOUT_FILE,       // A scratch file, read back into LabRun::out
    LAB_STDOUT_NO_READER,  // A pipe whose reader has gone, as after `| head -1`
};

// Runs the lab with `args` until it exits, killing it after `seconds`. Its address space is capped at
// 4 GB, so that a lab that reads without end fails fast instead of starving the machine.
LabRun RunLab(const std::vector<std::string>& args, double seconds = 120, LabStdout out = LAB_STDOUT_FILE);

// A lab that runs while the test drives or watches it: a window, or a long headless run or a sweep to be
// signalled. It leads a process group of its own, which ends with it.
struct LabWindowProcess {
    int pid = -1;
    std::string outPath, errPath;
    unsigned long window = 0;

    bool Start(const std::vector<std::string>& args);
    bool WaitForWindow(double seconds = 20);
    int
    WaitForExit(double seconds = 10);    // Exit status (128 + the signal that ended it), or -1 while it runs
    void SignalGroup(int signal) const;  // The lab and its children, as Ctrl-C reaches them
    std::string Stdout() const;
    std::string Stderr() const;
    ~LabWindowProcess();
};

// A recording's text with the last hex digit of frame `frame`'s checksum changed, as a hand edit would;
// empty when the text has no such frame.
std::string WithChecksumEdited(std::string text, int frame);

// The frames of a recording the lab is still writing (it flushes each frame line in the window), or of a
// finished one.
int FramesRecorded(const std::string& path);

// A fresh path among the tests' scratch files (tests/support/scratch.h); nothing is created there.
std::string TempFile(const char* tag);

// Scratch files made for a test, removed when it ends, pass or fail.
struct ScratchFiles {
    std::vector<std::string> paths;
    std::string Make(const char* tag) {  // A fresh path, nothing created
        paths.push_back(TempFile(tag));
        return paths.back();
    }
    std::string Write(const char* tag, const std::string& text) {  // A fresh file holding `text`
        std::string path = Make(tag);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    ~ScratchFiles() {
        for (const std::string& p : paths) {
            std::remove(p.c_str());
        }
    }
};
bool Exists(const std::string& path);
