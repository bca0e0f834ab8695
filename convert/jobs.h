// The files of one run: the inputs found on the command line and in its
// folders, each with the name of its output.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "convert/options.h"

struct ConvertJob {
    std::string input;
    std::string output;  // empty with --info
    int named;           // 1: named on the command line, so a refusal fails it
    std::string failure; // non-empty: the job fails with this before any reading
    int identified;      // 1: device and inode name the input file
    uint64_t device;
    uint64_t inode;
};

// Lists the jobs for options' inputs in a stable order: FILE arguments as
// given, the files of a DIR sorted by name (its folders' files too with -r;
// links to folders are not followed; pipes and devices are passed over;
// regular files named like outputs, .png, .gif, .bmp and .ppm, and the
// converter's own temporary files are left out). A FILE that is no regular
// file, and an entry that cannot be looked at, is a job that fails. One
// file reached twice (by device and inode) is one job. Output names: the
// input's name with the format's extension in place of its own, beside the
// input or under outDir at the path below the DIR argument. Inputs whose
// outputs would share a name keep their extension in it ("pic_neo.png");
// outputs that would still coincide (by folder and name, however spelled)
// fail all but the first, and an output that is an input of the run fails.
// A container's files go to a folder named after it; a name whose stem is
// only dots ("...zip") is spelled with '_' for its dots ("___zip"), and an
// output that would still leave its folder fails.
void CollectConvertJobs(const ConvertOptions& options, std::vector<ConvertJob>* jobs);

// Why an entry of this st_mode is not converted ("a named pipe, not a
// regular file").
std::string NotRegularReason(unsigned mode);
