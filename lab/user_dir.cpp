// user_dir.cpp -- the lab's file names taken relative to the directory the user started it from.
#include "lab/user_dir.h"

#include <cstdlib>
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
    std::vector<const char**> names = {&options->record,      &options->replay,    &options->trace,
                                       &options->events,      &options->summary,   &options->rulesFile,
                                       &options->sweep,       &options->out,       &options->sweepRunDir,
                                       &options->twins,       &options->sweepView, &options->sweepPage,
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
