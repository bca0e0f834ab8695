// One file through the core: loaded by the program's own loader into the
// display image, then written (or described) from it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "convert/jobs.h"
#include "convert/options.h"
#include "convert/picture.h"

enum ConvertStatus {
    CONVERT_DONE,     // written, or described with --info
    CONVERT_REFUSED,  // not a picture the program shows
    CONVERT_FAILED,   // could not be read or written
};

struct ConvertOutcome {
    ConvertStatus status;
    std::string text;  // the reason for a refusal or failure; the JSON fields for --info
};

// Sets up the core's records for converting: the start-up defaults, with
// colour cycling allowed so that cycles and animations start.
void StartConverterCore();

// Converts (or with --info describes) one file. Leaves no picture loaded.
ConvertOutcome ConvertFile(const ConvertOptions& options, const ConvertJob& job);

// Encoders of the still formats, from the display image as it is now.
// Each returns 1, or 0 with *error.
int EncodeStill(OutputFormat format, const PictureScale& scale, std::vector<uint8_t>* out, std::string* error);
// A binary PPM (P6) of picture.
void EncodePpm(const Picture& picture, std::vector<uint8_t>* out);
// The animated GIF of the picture loaded from path, one loop of it within
// limits. Returns 1, or 0 with *error.
int EncodeAnimatedGif(const std::string& path, const PictureScale& scale, int maxFrames, uint64_t maxMs,
                      std::vector<uint8_t>* out, std::string* error);

// Loads path through the loader into the display image, on a virtual clock
// at 0. Returns the loader's result; *refusal gets the reason of a refusal
// (the loader's status text where it gives one), *failure that of a file
// that could not be read.
int LoadForConverting(const std::string& path, std::string* refusal, std::string* failure);
// The --info line of path with the fields ConvertFile gave.
std::string InfoLine(const std::string& path, const std::string& fields);
// Unloads the picture and stops its timers.
void ReleaseConvertedPicture();
