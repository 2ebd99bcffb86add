// user_dir.cpp -- the lab's file names taken relative to the directory the user started it from.
#include "lab/user_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

void ResolveUserPaths(LabOptions* options) {
    const char* userDir = std::getenv("TAVREL_LAB_USER_DIR");
    if (userDir == nullptr || userDir[0] == '\0') {
        return;
    }
    // The options point into argv; the resolved names live as long as the process (a deque never moves them)
    static std::deque<std::string> resolved;
    std::vector<const char**> names = {&options->record,         &options->replay,    &options->trace,
                                       &options->events,         &options->summary,   &options->rulesFile,
                                       &options->sweep,          &options->out,       &options->sweepRunDir,
                                       &options->twins,          &options->sweepView, &options->sweepPage,
                                       &options->compareCellsDir};
    for (const char*& dir : options->merge) {
        names.push_back(&dir);
    }
    for (const char** name : names) {
        if (*name != nullptr && (*name)[0] != '/') {
            resolved.push_back(std::string(userDir) + "/" + *name);
            *name = resolved.back().c_str();
        }
    }
}

namespace {

constexpr char kTourSeen[] = "seen\n";

// The tour's file, or "" when there is no directory to keep it in
std::string TourFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string dir;
    if (config != nullptr && config[0] == '/') {
        dir = config;
    } else if (home != nullptr && home[0] == '/') {
        dir = std::string(home) + "/.config";
    } else {
        return "";
    }
    return dir + "/tavrel/lab-tour-seen";
}

bool HoldsSeen(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char text[sizeof kTourSeen] = "";
    size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    return n == sizeof kTourSeen - 1 && std::memcmp(text, kTourSeen, n) == 0;
}

}  // namespace

bool TourAtOpening() {
    const char* asked = std::getenv("TAVREL_LAB_TOUR");
    std::string how = asked != nullptr ? asked : "";
    if (how == "off" || how == "on") {
        return how == "on";
    }
    std::string path = TourFile();
    struct stat there {};
    return !path.empty() && stat(path.c_str(), &there) != 0;
}

bool RememberTourSeen() {
    std::string path = TourFile();
    if (path.empty()) {
        return false;
    }
    struct stat there {};
    if (stat(path.c_str(), &there) == 0) {
        return true;
    }
    // Each directory up to it, made where it is missing
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string dir = path.substr(0, slash);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    // Made new, never over another file
    FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fputs(kTourSeen, file) >= 0;
    written = std::fclose(file) == 0 && written;
    return written && HoldsSeen(path);
}
