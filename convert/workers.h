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

#include <stdint.h>

#include <vector>

#include "convert/convert_file.h"
#include "convert/jobs.h"
#include "convert/options.h"

// Called in the parent for each outcome as it arrives (in no fixed order),
// and with index -1 about ten times a second while work goes on.
typedef void (*OutcomeArrived)(int index, const ConvertOutcome& outcome, void* context);

// The most memory one worker takes for one picture, in MiB: the file, the
// display image of 16 million pixels at 24 bits, a whole copy of it at
// double size for the GIF and PPM writers, and the PNG writer's rows, their
// compressed copy and its sample.
enum { WORKER_MEMORY_MIB = 384 };

// The workers of a run that fit in available bytes of memory at
// WORKER_MEMORY_MIB each: at most workers, and at least one.
int WorkersThatFit(int workers, uint64_t available);

// The memory the system has free for new work, in bytes (its "available"
// figure), or 0 when it does not say.
uint64_t AvailableMemory();

// Converts every job on up to workers processes, fewer when the memory the
// system has free would not hold that many at their largest. Returns 1, or 0 when no
// worker could be started (every job is then reported failed).
int RunConvertJobs(const ConvertOptions& options, const std::vector<ConvertJob>& jobs, int workers,
                   OutcomeArrived arrived, void* context);
