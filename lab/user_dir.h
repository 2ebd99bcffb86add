// user_dir.h -- where an installed lab's relative file names point. The installed command runs the lab from
// the game's data directory (where imagens/ lives) and names the directory the user started it from in
// TAVREL_LAB_USER_DIR; a relative --record, --replay, --trace, --events, --summary or --rules, or a sweep's
// file and directories (--sweep, --out, --merge, --sweep-run), then names a file there.
#pragma once

#include "lab/options.h"

// Points every relative file name of `options` into $TAVREL_LAB_USER_DIR, when that is set; absolute
// names, and all names when it is not set, stay as they are.
void ResolveUserPaths(LabOptions* options);
