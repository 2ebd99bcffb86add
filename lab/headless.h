// headless.h -- the lab's runs without a window or GL, and the output files every run opens first.
#pragma once

#include <string>

#include "lab/options.h"
#include "lab/record.h"

// Opens the recording, trace and event files the options name, before anything plays. False, with the
// reason, when one cannot be written; the files this call created are then removed again.
bool OpenLabOutputs(const LabOptions& options, std::string* error);

// Plays the frames the options ask for (or the replay) and returns the exit status: 0 when every frame
// played (and a replay matched its recording at each), 1 on a divergence or an output that failed.
// A run of 100,000 frames or more prints its progress on stderr at every tenth (every hundredth from 10
// million on); every run prints one summary line on stdout at the end.
int RunHeadless(const LabOptions& options, const Recording* replay);
