// Tiny pictures (.tn1-.tn3, .tny): a resolution byte (3 or more: 3 plus the
// resolution, followed by rotation limits, a signed rotation speed and two
// spare bytes), 16 ST colour words, the counts of control bytes and data
// words, then the control bytes and the data words. The screen's words come
// out column by column: for each of the 4 word sets, 20 columns of 200 rows.
#include <stdlib.h>
#include <string.h>

#include "formats/colour_cycle.h"
#include "formats/format_table.h"
#include "formats/formats.h"
#include "image/byte_reader.h"
#include "image/decode_memory.h"
#include "image/display_image.h"
#include "image/platform.h"
#include "res/resource.h"

enum {
    TINY_ROTATION_MODE = 3,   // first bytes from here on carry rotation parameters
    TINY_PLAIN_HEADER = 37,   // resolution, palette, two counts
    TINY_ROTATION_HEADER = 41,
    TINY_DATA_OFFSET = 128,
    TINY_SCREEN_WORDS = 16000,
    TINY_ROWS = 200,
    TINY_SETS = 4,  // words 0-3 of each group of a row
    TINY_COLUMNS = 20,
    TINY_ROW_WORDS = 80,
    TINY_WORK_BYTES = 32768,
};

static ColourCycle tinyCycle;

int TinyHeaderFits(const uint8_t* bytes, uint32_t size)
{
    ByteReader file = MakeReader(bytes, size);
    int first = Get8(&file);
    return !file.overrun && size >= (first >= TINY_ROTATION_MODE ? TINY_ROTATION_HEADER : TINY_PLAIN_HEADER);
}

// Appends count copies of the two bytes at word to the stream, cut to its room.
static void RepeatWord(uint8_t* stream, size_t* words, long count, const uint8_t word[2])
{
    size_t room = TINY_SCREEN_WORDS - *words;
    size_t n = count <= 0 ? 0 : (size_t)count < room ? (size_t)count : room;
    uint8_t* out = stream + 2 * *words;
    for (size_t i = 0; i < n; i++) out[2 * i] = word[0], out[2 * i + 1] = word[1];
    *words += n;
}

// Appends the next count data words to the stream, cut to its room and to
// the whole words the file still holds (running short ends the data).
static void CopyWords(uint8_t* stream, size_t* words, long count, ByteReader* data)
{
    if (count <= 0) return;
    size_t room = TINY_SCREEN_WORDS - *words;
    size_t n = (size_t)count < room ? (size_t)count : room;
    size_t held = Remaining(data) / 2;
    if (n > held) {
        n = held;
        data->overrun = 1;
    }
    CopyBytes(data, stream + 2 * *words, 2 * n);
    *words += n;
}

// Decompresses the control bytes and data words into at most 16000 words.
// It stops when the control bytes end, the screen is full, a count lies
// past the control bytes or the data words run out; returns the words made.
static size_t UnpackTinyStream(ByteReader* control, ByteReader* data, uint8_t* stream)
{
    size_t words = 0;
    while (!AtEnd(control) && words < TINY_SCREEN_WORDS && !data->overrun) {
        int c = (int8_t)Get8(control);
        uint8_t word[2];
        if (c < 0) {
            CopyWords(stream, &words, -c, data);
        } else if (c <= 1) {
            // A word count of 0 or 0x8000 and above makes no words.
            long n = (int16_t)Get16BE(control);
            if (control->overrun) break;
            if (c == 0) {
                CopyBytes(data, word, 2);
                if (data->overrun) break;
                RepeatWord(stream, &words, n, word);
            } else {
                CopyWords(stream, &words, n, data);
            }
        } else {
            CopyBytes(data, word, 2);
            if (data->overrun) break;
            RepeatWord(stream, &words, c, word);
        }
    }
    return words;
}

// Places the 16000 stream words in column order: stream word n goes to row
// n mod 200, word 4 * column + set of the row, column being
// (n div 200) mod 20 and set n div 4000. Words the stream did not reach
// (from words on) are placed as 0.
static void PlaceColumns(uint8_t* screen, uint8_t* stream, size_t words)
{
    memset(stream + 2 * words, 0, 2 * (TINY_SCREEN_WORDS - words));
    const uint8_t* in = stream;
    for (int set = 0; set < TINY_SETS; set++)
        for (int column = 0; column < TINY_COLUMNS; column++) {
            uint8_t* out = screen + 2 * (4 * column + set);
            for (int row = 0; row < TINY_ROWS; row++, in += 2, out += 2 * TINY_ROW_WORDS) memcpy(out, in, 2);
        }
}

// Accepts any bytes. Words the stream does not reach stay 0: colour 0 in
// low and medium resolution, clear (entry 0) in high resolution.
LoadOutcome DecodeTiny(ByteReader* in, int)
{
    ByteReader file = *in;
    BeginDecode(&file, 0);
    int first = Get8(&file);
    int rotating = first >= TINY_ROTATION_MODE;
    uint8_t limits = 0, speed = 0;
    if (rotating) {
        limits = Get8(&file);
        speed = Get8(&file);
        Skip(&file, 2);
    }
    int planes = StPlanesOfResolution(rotating ? first - TINY_ROTATION_MODE : first);
    ByteReader palette = SubReader(file, file.position, 2 * ST_PALETTE_COLOURS);
    Skip(&file, 2 * ST_PALETTE_COLOURS);
    size_t controlBytes = Get16BE(&file);
    Skip(&file, 2);  // the data word count; the data runs to the end of the file
    ByteReader control = SubReader(file, file.position, controlBytes);
    ByteReader data = SubReader(file, file.position + controlBytes, file.length);

    // Every word of the screen is placed, so neither block needs clearing.
    uint8_t* stream = (uint8_t*)AllocateDecodeMemory(1, TINY_WORK_BYTES, 0, ALLOCATE_UNFILLED);
    uint8_t* screen = (uint8_t*)AllocateDecodeMemory(1, TINY_WORK_BYTES, 0, ALLOCATE_UNFILLED);
    if (!stream || !screen) {
        free(stream);
        free(screen);
        return ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
    }
    PlaceColumns(screen, stream, UnpackTinyStream(&control, &data, stream));

    if (BeginStScreenImage(planes, TINY_DATA_OFFSET)) {
        displayImage.header.biClrUsed = ST_PALETTE_COLOURS;
        displayImage.header.biClrImportant = ST_PALETTE_COLOURS;
        ReadStPalette(&palette);
        if (planes == 1) {
            // High resolution is always shown light on black, whatever the palette.
            SetStPaletteEntry(0, 0xFFFF);
            SetStPaletteEntry(1, 0);
        }
        ByteReader pixels = MakeReader(screen, ST_SCREEN_BYTES);
        StScreenToPixels(&pixels, planes);
        // The rotation runs also while cycling is held off: Tiny always rotates.
        if (rotating) StartColourCycle(&tinyCycle, limits, speed, IDT_TINY_CYCLE, ANIMATION_TINY_CYCLE);
        ShowDisplayImage();
    }
    free(stream);
    free(screen);
    return DecodeOutcome();
}

void TickTinyColourCycle(int stop)
{
    TickColourCycle(&tinyCycle, IDT_TINY_CYCLE, ANIMATION_TINY_CYCLE, stop);
}

// Tiny pictures of each resolution, and the rotating ones (".tn4" to
// ".tn6"), which the probe finds.
static const FormatName kTinyNames[] = {
    {".tn1", 0, "image/x-tn1", "Tiny low resolution picture"},
    {".tn2", 0, "image/x-tn2", "Tiny medium resolution picture"},
    {".tn3", 0, "image/x-tn3", "Tiny high resolution picture"},
    {".tn4", 1 << 0, "image/x-tn4", "Tiny picture"},
    {".tn5", 1 << 0, "image/x-tn5", "Tiny picture"},
    {".tn6", 1 << 0, "image/x-tn6", "Tiny picture"},
    {".tny", 0, "image/x-tny", "Tiny picture"},
};
static const FormatProbe kTinyProbes[] = {
    {.rule = 20, .size = {SIZE_ANY, 0}, .signatures = {}, .fits = TinyHeaderFits},
};

const FormatRow kTinyFormat = {
    .name = "Tiny",
    .kind = ANIMATION_TINY_CYCLE,
    .timerId = IDT_TINY_CYCLE,
    .decode = DecodeTiny,
    .accepts = TinyHeaderFits,
    .tick = TickTinyColourCycle,
    .largestFile = TINY_LARGEST_FILE,
    .names = Table(kTinyNames),
    .probes = Table(kTinyProbes),
    .dialogLabel = "Tiny",
};
