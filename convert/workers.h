// Running the jobs of one run on worker processes.
//
// Each worker is a forked process with its own copy of the core's global
// records (the display image, AppState, the host window and clock, every
// format's ticker state), so no record is ever shared and a format added
// later with records of its own needs nothing here. Workers take the next
// job from a counter in shared memory and send each outcome back through
// one pipe; the parent only collects. A worker that dies fails the file it
// held, and another takes its place while jobs remain.
#pragma once

#include <vector>

#include "convert/convert_file.h"
#include "convert/jobs.h"
#include "convert/options.h"

// Called in the parent for each outcome as it arrives (in no fixed order),
// and with index -1 about ten times a second while work goes on.
typedef void (*OutcomeArrived)(int index, const ConvertOutcome& outcome, void* context);

// Converts every job on up to workers processes. Returns 1, or 0 when no
// worker could be started (every job is then reported failed).
int RunConvertJobs(const ConvertOptions& options, const std::vector<ConvertJob>& jobs, int workers,
                   OutcomeArrived arrived, void* context);
