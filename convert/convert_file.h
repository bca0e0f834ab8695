// One file through the core: loaded by the program's own loader into the
// display image, then written (or described) from it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "convert/jobs.h"
#include "convert/options.h"
#include "render/picture.h"
#include "image/display_image.h"

enum ConvertStatus {
    CONVERT_DONE,     // written, or described with --info
    CONVERT_REFUSED,  // not a picture the program shows
    CONVERT_FAILED,   // could not be read or written
};

struct ConvertOutcome {
    ConvertStatus status;
    std::string text;     // the reason for a refusal or failure; the JSON fields for --info
    std::string warning;  // what the window's status bar said of a converted file, or empty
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
// A file loaded for converting, and what came of it.
struct ConvertLoad {
    std::string path;
    std::string lowerName;        // what the loader's rules test: the whole path, lowercased
    std::vector<uint8_t> bytes;   // the file, when kept for a second load
    std::string refusal;          // why the loader refused it
    std::string failure;          // why it could not be read (or memory ran out)
    std::string warning;          // the status text of a picture that loaded
    std::string formatName;       // the format the loader chose
    ColourScale colours = COLOURS_WINDOW;  // the levels the picture's colours are loaded at
};

// The animated GIF of the picture in load, one loop of it within limits:
// the loop is found by running the animation on, then played from a load
// of the kept bytes. Returns 1, or 0 with *error.
int EncodeAnimatedGif(ConvertLoad* load, const PictureScale& scale, int maxFrames, uint64_t maxMs,
                      std::vector<uint8_t>* out, std::string* error);

// Loads path through the loader into the display image, on a virtual clock
// at 0, reading the file once (and keeping its bytes in load with
// keepBytes). Returns 1 when a picture was shown; 0 with load->refusal or
// load->failure.
int LoadForConverting(const std::string& path, int keepBytes, ConvertLoad* load);
// Loads the bytes kept by LoadForConverting again, from the start.
int ReloadForConverting(ConvertLoad* load);
// The --info line of path with the fields ConvertFile gave: UTF-8 JSON,
// with "file_bytes" (the name's bytes in hexadecimal) after "file" when the
// name is not UTF-8.
std::string InfoLine(const std::string& path, const std::string& fields);
// text for a one-line message: control characters, bytes that are not
// UTF-8 and backslashes written as \xHH and \\.
std::string EscapeForMessage(const std::string& text);
