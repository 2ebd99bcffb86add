// user_dir.cpp -- the lab's file names taken relative to the directory the user started it from.
#include "lab/user_dir.h"

#include <cstdlib>
#include <iterator>
#include <string>

void ResolveUserPaths(LabOptions* options) {
    const char* userDir = std::getenv("TAVREL_LAB_USER_DIR");
    if (userDir == nullptr || userDir[0] == '\0') {
        return;
    }
    // The options point into argv; the resolved names live as long as the process
    static std::string resolved[4];
    const char** names[] = {&options->record, &options->replay, &options->trace, &options->events};
    for (size_t i = 0; i < std::size(names); i++) {
        const char*& name = *names[i];
        if (name != nullptr && name[0] != '/') {
            resolved[i] = std::string(userDir) + "/" + name;
            name = resolved[i].c_str();
        }
    }
}
