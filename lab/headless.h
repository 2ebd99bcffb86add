// headless.h -- the lab's runs without a window or GL.
#pragma once

#include <cstdio>
#include <string>

#include "lab/options.h"
#include "study/intervention_script.h"
#include "study/record.h"

// Plays the frames the options ask for (or the replay) into the outputs already open, and returns the exit
// status: 0 when every frame played (and a replay matched its recording at each), 1 on a divergence or a
// write that failed (the run stops at the frame it failed in, and says which file and why), 3 when a replay
// of a recording cut short matched every frame it has. SIGINT, SIGTERM or SIGHUP stop it after the frame it
// is playing, its files finished and closed, and end it as the signal would.
// A run of 100,000 frames or more prints its progress on stderr at every tenth (every hundredth from 10
// million on); every run prints one summary line on stdout at the end:
//   frames N checksum HEX mosquitoes M life L spray S game-seconds G run-seconds R outcome O
//   outcome-frame F outcome-seconds T kills K bites B births N peak P end E
// with the life and spray as the gauges show them, G the game's clock and R the real time the run took; then
// how the game ended (RunOutcome, study/session.h), the run's counts, its largest crowd and what ended it:
// frames, a stop condition of --stop, crowd-ceiling, diverged or stopped. A run whose crowd met kCrowdCeiling
// ends at that frame, says so on stderr and adds ` stopped crowd-ceiling` to the line; its status is that of
// a run that played its frames, as is that of a run a stop condition ended.
// With a script (--interventions), its lines apply before their frames and the run's recording keeps them.
int RunHeadless(const LabOptions& options, const Recording* replay, InterventionScript* script = nullptr);

// Plays the run the options ask for with no outputs, as far as the script's last line, and so finds a line
// that cannot apply to the world it meets (no mosquito of that id then, no free puddle) before any file is
// written: false with "FILE:LINE: before frame N: reason". The lab is left as before a run.
bool TryScript(const LabOptions& options, InterventionScript* script, std::string* error);

// A moment of a replay (--at FRAME, --select ID): plays the recording to that frame with no outputs, each
// frame checked, and leaves the lab there; false with the reason when the recording holds fewer frames,
// leaves its world before it, or has no mosquito of that id at it.
bool PlayToMoment(const LabOptions& options, const Recording* replay, std::string* error);
// The moment as it stands, on `to`: "frame F checksum C", then the selected mosquito's state, since when,
// and every way out of it as the why-not read-out says them.
void WriteMoment(FILE* to, int32_t selected);
// Headless: the moment played to and written on standard output; the exit status.
int RunMoment(const LabOptions& options, const Recording* replay);
// Whatever the moment's run left, gone, so that the run itself starts as every lab run does.
void ForgetTrial();
