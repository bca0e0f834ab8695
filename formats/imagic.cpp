// Imagic pictures and film frames (.ic1 low, .ic2 medium, .ic3 high
// resolution):
//   0  "IMDC", resolution word (0 low, 1 medium, 2 high)
//   6  16 ST colour words
//  38  GEMDOS date and time words
//  42  the base picture's file name, 8 bytes, zeros when there is none
//  50  a word: the bytes from 64 to the end of the file
//  52  registration number (a long), 8 bytes kept free
//  64  0: the 32000-byte ST screen follows from 65 as the ST holds it.
//      Otherwise the screen is packed: byte 65 is 0xFF for the runs of a
//      picture of its own, anything else for the runs of a frame, which
//      can also take bytes from its base picture; 66 is the escape byte;
//      the runs follow from 67.
// The runs give the screen in columns: byte 0 of every 160-byte line from
// the top, then byte 1, and so on (a high-resolution line pair counts as
// one 160-byte line). A byte other than the escape is itself. After the
// escape:
//   the escape again             one escape byte
//   n (3 or more), b             b n + 1 times
//   o bytes 1 (o may be 0), 0, n, b   b 256 o + n + 1 times
//   2, 0                         the end of the picture
//   2, 2 and nine bytes          the program's mark; nothing on the screen
//   2, n (3 or more)             n + 1 bytes of the base picture
//   2, 1, o - 1 more bytes 1, 0, n   256 o + n + 1 bytes of the base picture
// In a picture of its own, 2, b is b three times. Without a base picture
// the screen starts all zeros, so what a frame takes from it stays colour
// 0; a picture whose runs stop short shows as far as they go.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "formats/format_table.h"
#include "formats/paint_formats.h"
#include "image/core_state.h"
#include "image/display_image.h"
#include "image/file_reader.h"
#include "image/platform.h"
#include "unpack/unpack.h"

enum {
    IMAGIC_NAME_AT = 42,
    IMAGIC_NAME_BYTES = 8,
    IMAGIC_PACKING_AT = 64,
    IMAGIC_STORED_AT = 65,
    IMAGIC_RUNS_AT = 67,
    IMAGIC_COLUMN_LINES = 200,
    IMAGIC_LINE_BYTES = 160,
    IMAGIC_MARK_BYTES = 9,
    // A frame's base may be a frame itself, as in a film where each frame
    // builds on the one before; a chain longer than this (a chain that
    // comes back to a picture on it too) is cut there.
    IMAGIC_MOST_BASES = 256,
};

static int ImagicResolution(const uint8_t* bytes, uint32_t size)
{
    if (size < 6 || memcmp(bytes, "IMDC", 4) != 0 || bytes[4] != 0 || bytes[5] > 2) return -1;
    return bytes[5];
}

const char* ImagicRefusal(const uint8_t* bytes, uint32_t size)
{
    if (ImagicResolution(bytes, size) < 0) return "Not an Imagic picture";
    if (size <= IMAGIC_PACKING_AT) return "The Imagic picture is cut short";
    uint32_t need = bytes[IMAGIC_PACKING_AT] ? (uint32_t)IMAGIC_RUNS_AT : IMAGIC_STORED_AT + (uint32_t)ST_SCREEN_BYTES;
    return size >= need ? nullptr : "The Imagic picture is cut short";
}

// The runs read through a cursor of their own: the literal loop keeps it
// in registers, where the reads of a ByteReader would go through memory.
struct RunBytes {
    const uint8_t* at;
    const uint8_t* end;
};

// Reads one byte into b; 0 at the end of the data.
static inline int Take(RunBytes* in, uint8_t* b)
{
    if (in->at == in->end) return 0;
    *b = *in->at++;
    return 1;
}

// The count of a long form after its first 1: more 1s, a 0, then the low
// byte n; 256 times the 1s + n + 1. Returns 0 when the data ends first or
// the 1s end in a byte other than 0.
static int LongCount(RunBytes* in, uint32_t* count)
{
    uint32_t ones = 1;
    uint8_t b, low;
    if (!Take(in, &b)) return 0;
    while (b == 1) {
        // More 1s than a screen's bytes need change nothing: the count is
        // held to a screen.
        if (ones < ST_SCREEN_BYTES) ones++;
        if (!Take(in, &b)) return 0;
    }
    if (b != 0 || !Take(in, &low)) return 0;
    *count = ones * 256 + low + 1;
    return 1;
}

// Unpacks the runs into columns, which holds the base picture's columns
// (or zeros) already: taking bytes from the base leaves them.
static void UnpackImagicRuns(RunBytes in, uint8_t escape, int frame, uint8_t* columns)
{
    uint8_t* out = columns;
    uint8_t* const last = columns + ST_SCREEN_BYTES;
    while (out < last) {
        // The literals up to the next escape, through locals that stay in
        // registers.
        const uint8_t* at = in.at;
        size_t most = (size_t)(in.end - at) < (size_t)(last - out) ? (size_t)(in.end - at) : (size_t)(last - out);
        const uint8_t* const stop = at + most;
        while (at != stop && *at != escape) *out++ = *at++;
        in.at = at;
        if (out == last || at == in.end) return;
        in.at++;
        uint8_t b, n;
        if (!Take(&in, &n)) return;
        uint32_t count = 1;
        int fromBase = 0;
        if (n == escape) {
            b = escape;
        } else if (n >= 3 || (n == 2 && !frame)) {
            count = (uint32_t)n + 1;
            if (!Take(&in, &b)) return;
        } else if (n == 2) {
            if (!Take(&in, &n) || n == 0) return;
            if (n == 2) {
                if (in.end - in.at < IMAGIC_MARK_BYTES) return;
                in.at += IMAGIC_MARK_BYTES;
                continue;
            }
            fromBase = 1;
            if (n >= 3) count = (uint32_t)n + 1;
            else if (!LongCount(&in, &count)) return;
        } else if (n == 1) {
            if (!LongCount(&in, &count) || !Take(&in, &b)) return;
        } else {
            if (!Take(&in, &n) || !Take(&in, &b)) return;
            count = (uint32_t)n + 1;
        }
        size_t room = (size_t)(last - out);
        if (count > room) count = (uint32_t)room;
        if (!fromBase) memset(out, b, count);
        out += count;
    }
}

static void ScreenToColumns(const uint8_t* screen, uint8_t* columns)
{
    for (int x = 0; x < IMAGIC_LINE_BYTES; x++)
        for (int y = 0; y < IMAGIC_COLUMN_LINES; y++) *columns++ = screen[y * IMAGIC_LINE_BYTES + x];
}

static void ColumnsToScreen(const uint8_t* columns, uint8_t* screen)
{
    for (int x = 0; x < IMAGIC_LINE_BYTES; x++) {
        uint8_t* out = screen + x;
        for (int y = 0; y < IMAGIC_COLUMN_LINES; y += 8, out += 8 * IMAGIC_LINE_BYTES, columns += 8)
            for (int k = 0; k < 8; k++) out[k * IMAGIC_LINE_BYTES] = columns[k];
    }
}

// The base picture's name as the header gives it: up to 8 characters,
// ending at the first 0 or space. Returns its length (0: no base).
static size_t BaseName(const uint8_t* bytes, uint32_t size, char name[IMAGIC_NAME_BYTES + 1])
{
    size_t length = 0;
    if (size >= IMAGIC_NAME_AT + IMAGIC_NAME_BYTES)
        while (length < IMAGIC_NAME_BYTES && bytes[IMAGIC_NAME_AT + length] > ' ' &&
               bytes[IMAGIC_NAME_AT + length] != '/' && bytes[IMAGIC_NAME_AT + length] != '\\' &&
               bytes[IMAGIC_NAME_AT + length] != ':') {
            name[length] = (char)bytes[IMAGIC_NAME_AT + length];
            length++;
        }
    name[length] = 0;
    return length;
}

// The path of the base picture named name, in the folder of the picture
// at path; a name without an extension takes that picture's. Returns 0
// when it does not fit out.
static int BasePath(const char* path, const char* name, char* out, size_t outSize)
{
    const char* file = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':') file = p + 1;
    const char* extension = strchr(name, '.') ? "" : strrchr(file, '.');
    if (!extension) extension = "";
    int written = snprintf(out, outSize, "%.*s%s%s", (int)(file - path), path, name, extension);
    return written > 0 && (size_t)written < outSize;
}

struct ImagicChain {
    const char* path;        // the picture whose folder holds the bases
    ByteReader* firstBase;   // the first base as already read, or null
    const char* missing;     // the first base that could not be had
    char missingName[IMAGIC_NAME_BYTES + 1];
    int tooDeep;             // 1: the chain was cut at IMAGIC_MOST_BASES
};

static void PictureColumns(ByteReader file, ImagicChain* chain, int depth, uint8_t* columns);

// Fills columns with the picture of the base of the picture in bytes, or
// zeros when it has none or it cannot be had (noted in chain).
static void BaseColumns(const uint8_t* bytes, uint32_t size, ImagicChain* chain, int depth, uint8_t* columns)
{
    memset(columns, 0, ST_SCREEN_BYTES);
    char name[IMAGIC_NAME_BYTES + 1];
    if (!BaseName(bytes, size, name)) return;
    if (depth == 0 && chain->firstBase) {
        PictureColumns(*chain->firstBase, chain, depth + 1, columns);
        return;
    }
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (depth >= IMAGIC_MOST_BASES) {
        chain->tooDeep = 1;
        return;
    }
    std::vector<char> path(strlen(chain->path) + IMAGIC_NAME_BYTES + 8);
    const PackerRow* packer = nullptr;
    int found = BasePath(chain->path, name, path.data(), path.size()) &&
                ReadWholeFileAnyCase(path.data(), &data, &length);
    if (found) {
        UnpackResult unpacked = UnpackInPlace(&data, &length, &packer);
        found = unpacked == UNPACK_DONE || unpacked == UNPACK_NOT_PACKED;
    }
    // Each base of a chain is held while the bases under it are read: only
    // what a picture can use is kept.
    if (found && length > IMAGIC_LARGEST_FILE) {
        uint8_t* kept = (uint8_t*)realloc(data, IMAGIC_LARGEST_FILE);
        if (kept) data = kept;
        length = IMAGIC_LARGEST_FILE;
    }
    if (found && !ImagicRefusal(data, length)) PictureColumns(MakeReader(data, length), chain, depth + 1, columns);
    else if (!chain->missing) {
        memcpy(chain->missingName, name, sizeof name);
        chain->missing = chain->missingName;
    }
    free(data);
}

// Fills columns with the picture of the Imagic file, a frame laid over
// its base.
static void PictureColumns(ByteReader file, ImagicChain* chain, int depth, uint8_t* columns)
{
    // The header, the stored screen and the runs are each read only where
    // the file holds them, whatever the refusal let through.
    ByteReader whole = SubReader(file, 0, file.length);
    const uint8_t* bytes = Peek(&whole, IMAGIC_RUNS_AT);
    if (!bytes || ImagicRefusal(file.base, (uint32_t)file.length)) {
        memset(columns, 0, ST_SCREEN_BYTES);
        return;
    }
    if (bytes[IMAGIC_PACKING_AT] == 0) {
        ByteReader stored = SubReader(file, IMAGIC_STORED_AT, ST_SCREEN_BYTES);
        const uint8_t* screen = Peek(&stored, ST_SCREEN_BYTES);
        if (screen) ScreenToColumns(screen, columns);
        else memset(columns, 0, ST_SCREEN_BYTES);
        return;
    }
    BaseColumns(bytes, (uint32_t)file.length, chain, depth, columns);
    ByteReader packed = SubReader(file, IMAGIC_RUNS_AT, file.length);
    const uint8_t* runsAt = Peek(&packed, Remaining(&packed));
    RunBytes runs = {runsAt, runsAt + Remaining(&packed)};
    UnpackImagicRuns(runs, bytes[IMAGIC_RUNS_AT - 1], bytes[IMAGIC_PACKING_AT + 1] != 0xFF, columns);
}

void DecodeImagicWithBase(ByteReader* file, ByteReader* base)
{
    if (!BeginDecode(file, IMAGIC_RUNS_AT)) return;
    const uint8_t* bytes = Peek(file, IMAGIC_RUNS_AT);
    if (!bytes || ImagicRefusal(file->base, (uint32_t)file->length)) return;
    int planes = StPlanesOfResolution(bytes[5]);
    ImagicChain chain = {coreState.currentPath.c_str(), base, nullptr, {0}, 0};
    uint8_t screen[ST_SCREEN_BYTES];
    if (bytes[IMAGIC_PACKING_AT] == 0) {
        ByteReader stored = SubReader(*file, IMAGIC_STORED_AT, ST_SCREEN_BYTES);
        CopyBytes(&stored, screen, ST_SCREEN_BYTES);
    } else {
        uint8_t columns[ST_SCREEN_BYTES];
        PictureColumns(*file, &chain, 0, columns);
        ColumnsToScreen(columns, screen);
    }
    if (!BeginStScreenImage(planes, IMAGIC_RUNS_AT)) return;
    if (planes == 2) displayImage.isMediumRes = 1;
    ByteReader palette = SubReader(*file, 6, 2 * ST_PALETTE_COLOURS);
    if (planes == 1) {
        // The monochrome monitor shows white on black where bit 0 of
        // colour 0 is clear, else black on white.
        int reversed = !(Get16BE(&palette) & 1);
        SetStPaletteEntry(0, reversed ? 0 : 0x777);
        SetStPaletteEntry(1, reversed ? 0x777 : 0);
    } else {
        ReadStPalette(&palette);
    }
    ByteReader pixels = MakeReader(screen, sizeof screen);
    StScreenToPixels(&pixels, planes);
    ShowDisplayImage();
    if (chain.missing) {
        // The reason outlives the decode: the loader hands it on.
        static char text[96];
        snprintf(text, sizeof text, "Base picture %s not found: what this frame takes from it is left blank",
                 chain.missing);
        ReportLoad(OUTCOME_CUT_SHORT, text);
    } else if (chain.tooDeep) {
        ReportLoad(OUTCOME_CUT_SHORT, "Too many base pictures: what the last takes from its base is left blank");
    }
}

LoadOutcome DecodeImagic(ByteReader* file, int)
{
    DecodeImagicWithBase(file, nullptr);
    return DecodeOutcome();
}

static const MagicMatch kImagicMagic[] = {{"string", 0, "IMDC"}};
static const FormatName kImagicNames[] = {
    {".ic1", 1 << 0, "image/x-ic1", "Imagic low resolution picture", Table(kImagicMagic)},
    {".ic2", 1 << 0, "image/x-ic2", "Imagic medium resolution picture", Table(kImagicMagic)},
    {".ic3", 1 << 0, "image/x-ic3", "Imagic high resolution picture", Table(kImagicMagic)},
};
static const FormatProbe kImagicProbes[] = {
    {.rule = 29, .size = {SIZE_ANY, 0}, .signatures = {{4, {'I', 'M', 'D', 'C'}}}, .fits = nullptr, .arg = 0,
     .statusText = "Not an Imagic picture"},
};

const FormatRow kImagicFormat = {
    .name = "Imagic",
    .kind = ANIMATION_NONE,
    .decode = DecodeImagic,
    .largestFile = IMAGIC_LARGEST_FILE,
    .refusal = ImagicRefusal,
    .names = Table(kImagicNames),
    .probes = Table(kImagicProbes),
    .dialogLabel = "Imagic",
};
