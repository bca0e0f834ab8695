// Counts the instructions of one load of each file named on the command
// line under callgrind (scripts/instructions.sh runs it). The file is read
// and copied before the count starts; the count covers LoadPicture only:
// the rule table, the release of the previous picture, the decoder and the
// window calls of the host seam. A first load of the same file, not
// counted, warms the caches and resolves the dynamic symbols.
// The count goes to a callgrind dump named after the file; standard output
// gets a line per file: its lowercased path, the format row that took it
// (with the ST resolution shown), whether it showed, and a hash of the
// picture (header, colour table, pixels) to compare decodes between builds.
// Formats that read a companion file find it beside the path as named.
//
// "pixmoor_instructions --write-built DIR" instead writes files built from
// the shared test fixtures into DIR, for formats the corpus lacks: a
// C.O.L.R. mural with its .pal palette and a NeoChrome animation with its
// .neo background. It prints the path of each file to count (the mural,
// the animation), one a line; the companions are read by those loads.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <valgrind/callgrind.h>

#include <string>

#include "formats/format_table.h"
#include "image/display_image.h"
#include "image/file_reader.h"
#include "formats/loader.h"
#include "image/platform_host.h"
#include "tests/fixtures/st_files.h"
#include "unpack/unpack.h"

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

// Loads a copy of data as the file named path (lowerPath in small letters,
// the dump's name); returns 1 when a decoder was called.
int LoadCopy(const std::string& path, const std::string& lowerPath, const uint8_t* data, uint32_t size, int counted)
{
    uint8_t* copy = (uint8_t*)malloc(size + 1);
    if (!copy) return 0;
    memcpy(copy, data, size);
    if (counted) {
        CALLGRIND_ZERO_STATS;
        CALLGRIND_START_INSTRUMENTATION;
    }
    // Cycles and rotations start their timers as in the program; the
    // companions are looked for beside the path as named.
    int shown = LoadPicture(path.c_str(), copy, size, DefaultLoadOptions()).decoderCalled;
    if (counted) {
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS_AT(lowerPath.c_str());
    }
    return shown;
}

// For a packed file, counts its unpacking alone and, beside it, a plain
// copy of as many bytes as it unpacks to (the dumps "unpack PATH" and
// "copy PATH"), and prints "#unpack PATH PACKER BYTES".
void CountUnpacking(const std::string& lowerPath, const uint8_t* data, uint32_t size)
{
    const PackerRow* packer = FindPacker(data, size);
    if (!packer) return;
    uint8_t* out = nullptr;
    uint32_t outSize = 0;
    std::string unpackName = "unpack " + lowerPath, copyName = "copy " + lowerPath;
    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
    UnpackResult result = UnpackFile(data, size, &out, &outSize, nullptr);
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT(unpackName.c_str());
    if (result != UNPACK_DONE) return;
    uint8_t* copy = (uint8_t*)malloc(outSize + 1);
    if (copy) {
        CALLGRIND_ZERO_STATS;
        CALLGRIND_START_INSTRUMENTATION;
        memcpy(copy, out, outSize);
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS_AT(copyName.c_str());
        printf("#unpack\t%s\t%s\t%u\n", lowerPath.c_str(), packer->name, outSize);
        free(copy);
    }
    free(out);
}

int Pattern(int x, int y) { return (x / 3 + y / 2 + (x ^ y) / 5) % 16; }
int Bands(int x, int y) { return y < 100 ? (x / 20) % 16 : (x + y) % 16; }
int FramePattern(int frame, int x, int y) { return (x + y + frame) % 16; }

// A mural's palette file: 16 VDI pens of red, green and blue intensities
// 0-1000, here the test palette's guns scaled from 0-7.
Bytes MuralPalette()
{
    Bytes out;
    for (int pen = 0; pen < 16; pen++)
        for (int shift : {8, 4, 0}) PutWordBE(out, ((kTestPalette[pen] >> shift) & 7) * 1000 / 7);
    return out;
}

int WriteBuilt(const std::string& dir)
{
    struct Built {
        const char* name;
        Bytes bytes;
        int counted;  // 1: its load is counted; 0: a companion of one
    };
    const Built built[] = {
        {"mural.mur", MakeStScreen(4, Pattern), 1},
        {"mural.pal", MuralPalette(), 0},
        {"walk.ani", MakeNeoAnimationFile(MakeAniFields(16, 32, 64, 40, 8, 4), FramePattern), 1},
        {"walk.neo", MakeNeoFile({0, 0, 0, 0, 0}, Bands), 0},
    };
    for (const Built& b : built) {
        std::string path = dir + "/" + b.name;
        if (!WriteFileBytes(path, b.bytes)) {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        if (b.counted) printf("%s\n", path.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "--write-built") == 0) return WriteBuilt(argv[2]);
    StartWindowlessCore();
    for (int i = 1; i < argc; i++) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!ReadWholeFile(argv[i], &data, &size)) {
            printf("%s\tunreadable\n", argv[i]);
            continue;
        }
        std::string lower = Lowercase(argv[i]);
        LoadCopy(argv[i], lower, data, size, 0);
        int shown = LoadCopy(argv[i], lower, data, size, 1);
        LoadChoice choice = ChooseLoadRule(lower.c_str(), data, size);
        uint8_t* unpacked = nullptr;
        uint32_t unpackedSize = 0, usedSize = 0;
        if (UnpackFile(data, size, &unpacked, &unpackedSize, nullptr) == UNPACK_DONE) {
            choice = ChooseUnpackedLoadRule(lower.c_str(), unpacked, unpackedSize, &usedSize);
            free(unpacked);
        }
        const char* resolution = "";
        if (shown && displayImage.header.biBitCount != 24)
            resolution = displayImage.stPlanes == 4 ? " low" : displayImage.stPlanes == 2 ? " medium" : " high";
        // The shown pixels, for the formats whose budget is per pixel.
        long long pixels = shown ? (long long)displayImage.header.biWidth *
                                       (displayImage.header.biHeight < 0 ? -displayImage.header.biHeight
                                                                         : displayImage.header.biHeight)
                                 : 0;
        const PackerRow* packer = FindPacker(data, size);
        std::string via = packer ? std::string(" via ") + packer->name : "";
        printf("%s\t%s%s%s\t%s\t%016llx\t%lld\n", lower.c_str(), choice.format ? choice.format->name : "none",
               resolution, via.c_str(), shown ? "shown" : "refused", shown ? (unsigned long long)PictureHash() : 0ull,
               pixels);
        CountUnpacking(lower, data, size);
        free(data);
    }
    UnloadImage();
    ResetHostWindow();
    return 0;
}
