// Counts the instructions of one load of each file named on the command
// line under callgrind (scripts/instructions.sh runs it). The file is read
// and copied before the count starts; the count covers LoadImageData only:
// the rule table, the release of the previous picture, the decoder and the
// window calls of the host seam. A first load of the same file, not
// counted, warms the caches and resolves the dynamic symbols.
// The count goes to a callgrind dump named after the file; standard output
// gets a line per file: its lowercased path, the format row that took it
// (with the ST resolution shown), whether it showed, and a hash of the
// picture (header, colour table, pixels) to compare decodes between builds.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <valgrind/callgrind.h>

#include <string>

#include "app/app_state.h"
#include "formats/format_table.h"
#include "image/display_image.h"
#include "image/file_reader.h"
#include "image/loader.h"
#include "image/platform_host.h"

namespace {

uint64_t Fnv(uint64_t hash, const void* data, size_t size)
{
    const uint8_t* p = (const uint8_t*)data;
    for (size_t i = 0; i < size; i++) hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

uint64_t PictureHash()
{
    uint64_t hash = 14695981039346656037ull;
    hash = Fnv(hash, &displayImage.header, sizeof displayImage.header);
    int colours = displayImage.header.biBitCount == 4 ? 16 : displayImage.header.biBitCount == 1 ? 2 : 0;
    hash = Fnv(hash, displayImage.palette, colours * sizeof(RGBQUAD));
    if (displayImage.bits) hash = Fnv(hash, displayImage.bits, DisplayImageSize());
    return hash;
}

std::string Lowercase(const char* text)
{
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return lower;
}

// Loads a copy of data as the file named lowerPath; returns the loader's result.
int LoadCopy(const std::string& lowerPath, const uint8_t* data, uint32_t size, int counted)
{
    uint8_t* copy = (uint8_t*)malloc(size + 1);
    if (!copy) return 0;
    memcpy(copy, data, size);
    if (counted) {
        CALLGRIND_ZERO_STATS;
        CALLGRIND_START_INSTRUMENTATION;
    }
    int shown = LoadImageData(lowerPath.c_str(), copy, size);
    if (counted) {
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS_AT(lowerPath.c_str());
    }
    return shown;
}

}  // namespace

int main(int argc, char** argv)
{
    ResetHostWindow();
    memset(&appState, 0, sizeof appState);
    SetDefaultSettings();
    // Cycles and rotations start their timers as in the program.
    appState.cyclingAllowed = 1;
    for (int i = 1; i < argc; i++) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!ReadWholeFile(argv[i], &data, &size)) {
            printf("%s\tunreadable\n", argv[i]);
            continue;
        }
        std::string lower = Lowercase(argv[i]);
        LoadCopy(lower, data, size, 0);
        int shown = LoadCopy(lower, data, size, 1);
        LoadChoice choice = ChooseLoadRule(lower.c_str(), data, size);
        const char* resolution = "";
        if (shown && displayImage.header.biBitCount != 24)
            resolution = displayImage.stPlanes == 4 ? " low" : displayImage.stPlanes == 2 ? " medium" : " high";
        printf("%s\t%s%s\t%s\t%016llx\n", lower.c_str(), choice.format ? choice.format->name : "none", resolution,
               shown ? "shown" : "refused", shown ? (unsigned long long)PictureHash() : 0ull);
        free(data);
    }
    UnloadImage();
    ResetHostWindow();
    return 0;
}
