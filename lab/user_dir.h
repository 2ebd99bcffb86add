// user_dir.h -- where an installed lab's relative file names point. The installed command runs the lab from
// the game's data directory (where imagens/ lives) and names the directory the user started it from in
// TAVREL_LAB_USER_DIR; a relative --record, --replay, --trace, --events, --summary or --rules, or a sweep's
// file and directories (--sweep, --out, --merge, --sweep-run), then names a file there.
#pragma once

#include "lab/options.h"

// Points every relative file name of `options` into $TAVREL_LAB_USER_DIR, when that is set; absolute
// names, and all names when it is not set, stay as they are.
void ResolveUserPaths(LabOptions* options);

// Whether the window opens with its first tour (lab/tour.h): TAVREL_LAB_TOUR=off never (the windows of the
// tests and the screenshots), on always, and else (unset, or first) until the tour has been seen once, which
// the lab remembers in the file lab-tour-seen of $XDG_CONFIG_HOME/tavrel (of ~/.config/tavrel without it).
bool TourAtOpening();
// The tour seen, to its end or skipped: remembered so, the file made if it is not there and read back. False
// when it could not be, and the tour then opens the next time too.
bool RememberTourSeen();
