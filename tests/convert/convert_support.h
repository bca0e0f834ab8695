// Shared pieces of the converter's tests: running the program, reading
// back what it wrote with libpng and giflib, and test files.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "render/picture.h"
#include "tests/fixtures/st_files.h"
#include "tests/native/test_support.h"

struct RunResult {
    int status;  // exit status, or 128 + signal, or -1 when it timed out
    std::string out;
    std::string err;
};

// How to start the program under test.
struct RunSetup {
    long fileSizeLimit;  // > 0: RLIMIT_FSIZE in bytes, with SIGXFSZ ignored
    int asNobody;        // 1: drop to the unprivileged user when run as root
    int seconds;         // > 0: killed after this many seconds (default 120)
    const char* stdoutTo;  // null: captured; "-": closed; else a file to write it to
    long addressSpace;   // > 0: RLIMIT_AS in bytes; runs the converter built without sanitizers
};

// Runs the checked converter with args, in folder cwd, within 120 seconds
// (or setup.seconds; a run that takes longer is killed, status -1).
RunResult RunConvert(const std::vector<std::string>& args, const std::string& cwd = ".", RunSetup setup = {0, 0});

// A PNG read back through libpng: its header fields and its pixels as RGB;
// ok only when its chunks are also whole, of right CRCs, from IHDR to an
// IEND that ends the file.
struct PngImage {
    int ok;
    int width, height, bitDepth, colourType, paletteEntries;
    std::vector<uint8_t> rgb;
};
PngImage ReadPng(const std::string& path);

// A GIF read back through giflib, its frames drawn one over the other as a
// viewer shows them.
struct GifFrame {
    int delayCs;
    std::vector<uint8_t> palette;  // red, green, blue of each entry of the frame's table
    std::vector<uint8_t> rgb;      // the whole picture after this frame
};
struct GifImage {
    int ok;
    int width, height, loops;  // loops: 1 when it carries the NETSCAPE2.0 block
    int loopCount;             // the block's loop count (0: forever), -1 without the block
    std::vector<GifFrame> frames;
};
GifImage ReadGif(const std::string& path);

// The display image as RGB, scaled by across x down.
std::vector<uint8_t> DisplayRgbScaled(int across, int down);

// Files built for the tests (kTestPalette comes from the shared fixtures).
// A NeoChrome picture whose colour cycle runs over left..right with the
// signed speed byte (its period is 20 ms per unit); speedHigh 0 turns it off.
Bytes MakeCyclingNeo(int left, int right, int8_t speed, uint8_t speedHigh = 0x80);
// A Degas picture using only `colours` of its palette entries.
Bytes MakeDegasWithColours(int resolution, int colours);
// A 51104-byte Spectrum 512 picture of noise: thousands of colours.
Bytes MakeNoisySpectrum();
// A 51104-byte Spectrum 512 picture of stripes in `colours` (1 to 4) colours.
Bytes MakeFewColourSpectrum(int colours);

int FileExists(const std::string& path);
// The files below folder (not its folders), by their paths below it, sorted.
std::vector<std::string> ListTree(const std::string& folder);
