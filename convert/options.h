// The converter's command line.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

enum OutputFormat { OUTPUT_PNG, OUTPUT_BMP, OUTPUT_PPM, OUTPUT_GIF };

struct ConvertOptions {
    OutputFormat format;
    int zoom;         // 1 or 2
    int aspect;       // 1: medium resolution at double height
    int frames;       // --frames: at most this many frames of a loop, 0: default
    uint64_t maxMs;   // --seconds as milliseconds, 0: default
    int recursive;
    int force;        // 1: an existing output is replaced
    int jobs;         // worker processes
    int info;         // 1: print facts, write nothing
    int hardwareColours;  // --colours hardware: the machine's levels, not the window's
    int progress;     // -1 when stderr is a terminal, 0 never, 1 always
    int help;
    int list;         // --list: print the files inside each disk image or archive, convert nothing
    int unpack;       // --unpack: write packed files' unpacked bytes, convert nothing
    int version;      // -V, --version
    int quiet;        // -q: errors only (no refusals of files found in folders, no warnings, no summary)
    int verbose;      // -v: a line for each file written as well
    std::string outDir;  // empty: beside each input
    std::string outFile; // one output file for one input, "-" for standard output; empty: outDir
    std::string stdinName;  // --name: the name standard input ("-") is known by
    std::vector<std::string> inputs;
};

// The extension of an output format, without the dot ("png").
const char* OutputExtension(OutputFormat format);

// Reads argv into options, starting from the defaults (PNG, zoom 1, one
// worker per core). Returns 1, or 0 with *error saying what is wrong.
int ParseConvertOptions(int argc, char** argv, ConvertOptions* options, std::string* error);

// The text of --help.
const char* ConvertUsage();

// The extension of path ("png" of "out.PNG") as an output format: 1 with
// *format set, or 0 when it names none.
int OutputFormatOfName(const std::string& path, OutputFormat* format);
