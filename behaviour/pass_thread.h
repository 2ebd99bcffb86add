// pass_thread.h -- one thread beside the frame's, which runs a large mosquito pass's updates so that the
// frame's thread can draw each mosquito while the later ones update. The web build has none.
#pragma once

#include <cstdint>

// Hands `job` to the pass thread, started the first time, and returns at once; false, with nothing run,
// where this build or machine has no thread for it or it could not be started. One job at a time: the
// caller awaits each before handing the next.
bool StartOnPassThread(void (*job)(void* context), void* context);

// Returns once the job handed last has returned; everything it wrote is then the caller's to read.
void AwaitPassThread();

// Jobs handed to the pass thread since the process started; a test checks with it which way a pass went.
int64_t PassThreadJobs();
