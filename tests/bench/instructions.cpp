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

// The floor a packed Degas Elite load (low or medium resolution) is held
// against: the file read once, each plane line unpacked by a bare loop into
// a line of its own, and the planes of each 16 pixels turned into 8 pixel
// bytes through one table. Returns the pixel bytes written (32000 low,
// 64000 medium), 0 for a file it does not take.
const uint8_t* MinimalUnpackLine(const uint8_t* p, const uint8_t* end, uint8_t* line, size_t want)
{
    size_t made = 0;
    while (made < want && p < end) {
        int c = (int8_t)*p++;
        if (c >= 0) {
            size_t n = (size_t)c + 1;
            if (n > (size_t)(end - p)) n = (size_t)(end - p);
            memcpy(line + made, p, n);
            p += n;
            made += n;
        } else if (p < end) {
            memset(line + made, *p++, (size_t)(1 - c));
            made += (size_t)(1 - c);
        } else {
            break;
        }
    }
    if (made < want) memset(line + made, 0, want - made);
    return p;
}

size_t MinimalDegasElite(const uint8_t* data, size_t size, uint8_t* pixels)
{
    if (size < 34 || (data[1] & 3) > 1) return 0;
    int planes = (data[1] & 3) == 0 ? 4 : 2;
    size_t planeBytes = 160 / planes;
    // Bit 7 - i of a plane byte is pixel i: the high nibble of byte i / 2
    // for even i, the low one for odd i.
    uint32_t spread[256];
    for (unsigned b = 0; b < 256; b++) {
        spread[b] = 0;
        for (int i = 0; i < 8; i++)
            if (b & (0x80 >> i)) spread[b] |= 1u << (8 * (i / 2) + (i % 2 ? 0 : 4));
    }
    const uint8_t* p = data + 34;
    const uint8_t* end = data + size;
    uint8_t lines[4][80 + 129];
    uint8_t* out = pixels;
    for (int y = 0; y < 200; y++) {
        for (int plane = 0; plane < planes; plane++) p = MinimalUnpackLine(p, end, lines[plane], planeBytes);
        for (size_t w = 0; w < planeBytes; w += 2, out += 8) {
            uint32_t left = 0, right = 0;
            for (int plane = 0; plane < planes; plane++) {
                left |= spread[lines[plane][w]] << plane;
                right |= spread[lines[plane][w + 1]] << plane;
            }
            memcpy(out, &left, 4);
            memcpy(out + 4, &right, 4);
        }
    }
    return (size_t)(out - pixels);
}

// Counts the minimal pass of a packed Degas Elite file (the dump "minimal
// PATH") and prints "#minimal PATH same" when it gives the pixels the load
// just showed, "#minimal PATH differ" when not.
void CountMinimalPass(const std::string& lowerPath, const uint8_t* data, uint32_t size)
{
    size_t n = lowerPath.size();
    // .pc1 and .pc2: low and medium resolution.
    if (n < 4 || lowerPath.compare(n - 4, 3, ".pc") != 0 || (lowerPath[n - 1] != '1' && lowerPath[n - 1] != '2') ||
        !displayImage.bits)
        return;
    static uint8_t pixels[64000];
    std::string name = "minimal " + lowerPath;
    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
    size_t made = MinimalDegasElite(data, size, pixels);
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT(name.c_str());
    if (!made) return;
    int same = made == DisplayImageSize() && memcmp(pixels, displayImage.bits, made) == 0;
    printf("#minimal\t%s\t%s\n", lowerPath.c_str(), same ? "same" : "differ");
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
        if (shown && !packer) CountMinimalPass(lower, data, size);
        CountUnpacking(lower, data, size);
        free(data);
    }
    UnloadImage();
    ResetHostWindow();
    return 0;
}
