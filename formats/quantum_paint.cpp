// QuantumPaint pictures (.pbx). A 128-byte header: three zero bytes, the
// mode byte (0 low resolution with 8 palettes of 16 colours, 1 medium with
// 8 palettes of 4, 0x80 low with 32 colours on every line, 0x81 the same
// with two sets of line colours shown in turn), and at 4 the word 0x8001
// when the rest is packed. Then the colours and a 32000-byte screen:
//   modes 0, 1   8 palette records of 48 bytes: 16 colour words, the first
//                line the palette shows on, a word not 0 when it is used,
//                colour cycling (first, last colour, speed, direction), two
//                spare words
//   mode 0x80    200 lines of 32 colour words
//   mode 0x81    two such sets
// Packed, colours and screen are one PackBits stream, and the screen comes
// out column by column: for each of the 4 word sets, 20 columns of 200 rows.
// A packed file cut short shows what its stream still gives (the rest 0)
// and says that it is cut short.
#include <stdlib.h>
#include <string.h>

#include "formats/colour_pictures.h"
#include "formats/format_table.h"
#include "image/decode_memory.h"
#include "image/display_image.h"
#include "image/plane_spread.h"
#include "image/platform.h"

enum {
    QPAINT_HEADER_BYTES = 128,
    QPAINT_PACKED = 0x8001,
    QPAINT_RECORDS = 8,
    QPAINT_RECORD_BYTES = 48,
    QPAINT_LINES = 200,
    QPAINT_LINE_COLOURS = 32,
    QPAINT_SET_BYTES = 2 * QPAINT_LINE_COLOURS * QPAINT_LINES,
};

// The bytes of colours before the screen for a mode, 0 for an unknown mode.
static size_t QuantumColourBytes(unsigned mode)
{
    switch (mode) {
    case 0x00:
    case 0x01: return QPAINT_RECORDS * QPAINT_RECORD_BYTES;
    case 0x80: return QPAINT_SET_BYTES;
    case 0x81: return 2 * QPAINT_SET_BYTES;
    default: return 0;
    }
}

const char* QuantumPaintRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size > QUANTUM_PAINT_LARGEST_FILE) return "The file is too large for a QuantumPaint picture";
    if (size < QPAINT_HEADER_BYTES) return "The QuantumPaint picture is cut short";
    ByteReader r = MakeReader(bytes, size);
    // Every QuantumPaint file starts with three zero bytes; one as it stands
    // has 16 ST colour words at 4 (bits 12-15 clear) where a packed one has
    // its 0x8001.
    int zeros = Get8(&r) == 0 && Get8(&r) == 0 && Get8(&r) == 0;
    size_t colourBytes = QuantumColourBytes(Get8(&r));
    int packed = Get16BE(&r) == QPAINT_PACKED;
    int colourWords = 1;
    for (int i = 0; i < 16; i++) colourWords &= (Get16BE(&r) & 0xF000) == 0;
    if (!zeros || !colourBytes || (!packed && !colourWords)) return "Not a QuantumPaint picture";
    if (!packed && (uint64_t)size < QPAINT_HEADER_BYTES + colourBytes + ST_SCREEN_BYTES)
        return "The QuantumPaint picture is cut short";
    return nullptr;
}

// PackBits: n below 128 copies the n + 1 bytes after it, 129-255 repeats
// the next byte 257 - n times, 128 is nothing. Stops when the input ends or
// out (size bytes) is full; returns 1 when out was filled from the input.
static int UnpackQuantumBits(ByteReader* in, uint8_t* out, size_t size)
{
    size_t n = 0;
    while (n < size && !AtEnd(in)) {
        unsigned control = Get8(in);
        if (control < 128) {
            size_t count = control + 1;
            if (count > size - n) count = size - n;
            CopyBytes(in, out + n, count);
            n += count;
        } else if (control > 128) {
            uint8_t byte = Get8(in);
            size_t count = 257 - control;
            if (count > size - n) count = size - n;
            memset(out + n, byte, count);
            n += count;
        }
    }
    return n == size && !in->overrun;
}

// Places a screen stored column by column back in screen order.
static void PlaceQuantumColumns(const uint8_t* columns, uint8_t* screen)
{
    size_t n = 0;
    for (int set = 0; set < 4; set++)
        for (int column = 0; column < 20; column++)
            for (int row = 0; row < QPAINT_LINES; row++, n += 2) {
                uint8_t* out = screen + ST_LINE_BYTES * row + 2 * (4 * column + set);
                out[0] = columns[n];
                out[1] = columns[n + 1];
            }
}

static uint16_t WordAt(const uint8_t* p)
{
    return (uint16_t)(p[0] << 8 | p[1]);
}

// Writes width pixels of colour numbers through colours (blue, green, red
// in one word) as three bytes each: four bytes a pixel, the fourth the
// next one's first; the last pixel takes three.
static void PutPackedRow(uint8_t* out, const uint8_t* pixels, int width, const uint32_t* colours)
{
    int x = 0;
    for (; x < width - 1; x++, out += 3) memcpy(out, &colours[pixels[x]], 4);
    uint32_t last = colours[pixels[width - 1]];
    out[0] = (uint8_t)last;
    out[1] = (uint8_t)(last >> 8);
    out[2] = (uint8_t)(last >> 16);
}

// Modes 0 and 1: line y shows the palette of the used record with the
// highest first line at or above y (record 0 from the top).
static void DrawQuantumPalettes(const uint8_t* records, const uint8_t* screen, int medium)
{
    uint8_t* bits = displayImage.bits;
    int width = medium ? 640 : 320;
    size_t rowBytes = 3 * (size_t)width;
    size_t rows = DisplayImageSize() / rowBytes;
    PackedBgrTable table;
    MakePackedBgrTable(&table);
    for (size_t y = 0; y < rows && y < QPAINT_LINES; y++) {
        const uint8_t* chosen = records;
        int chosenLine = -1;
        for (int r = 0; r < QPAINT_RECORDS; r++) {
            const uint8_t* record = records + QPAINT_RECORD_BYTES * r;
            int first = WordAt(record + 32), used = WordAt(record + 34) != 0 || r == 0;
            if (used && first <= (int)y && first > chosenLine) {
                chosen = record;
                chosenLine = first;
            }
        }
        uint32_t colours[16];
        for (int c = 0; c < 16; c++) colours[c] = PackedBgr(table, WordAt(chosen + 2 * c));
        const uint8_t* line = screen + ST_LINE_BYTES * y;
        uint8_t pixels[640];
        if (!medium) {
            LowLineToColours(line, pixels);
        } else {
            // Two plane words a group of 16: each byte spread to eight pixels.
            for (int i = 0; i < 80; i++) {
                const uint8_t* group = line + 4 * (i / 2) + (i & 1);
                uint64_t eight = kPlaneSpread.bytes[group[0]] | kPlaneSpread.bytes[group[2]] << 1;
                memcpy(pixels + 8 * i, &eight, 8);
            }
        }
        PutPackedRow(bits + rowBytes * y, pixels, width, colours);
    }
}

// Modes 0x80 and 0x81: a line's colour c shows its first colour word from
// the left edge and its second (c + 16) from column 88 + 10c (82 + 10c for
// an odd c), as the palette is rewritten one colour after another while
// the line is drawn.
static constexpr int QuantumSwitch(int c)
{
    return 88 + 10 * c - 6 * (c & 1);
}

struct QuantumEntries {
    uint8_t at[320][16];
};

static constexpr QuantumEntries MakeQuantumEntries()
{
    QuantumEntries table = {};
    for (int x = 0; x < 320; x++)
        for (int c = 0; c < 16; c++) table.at[x][c] = (uint8_t)(x >= QuantumSwitch(c) ? c + 16 : c);
    return table;
}

static constexpr QuantumEntries kQuantumEntries = MakeQuantumEntries();

// The mean of two colours of one word each, byte by byte, rounded up:
// (a + b + 1) / 2 of each gun, as MixColours gives.
static inline uint32_t MixPacked(uint32_t a, uint32_t b)
{
    return (a | b) - (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

static void DrawQuantumLines(const uint8_t* sets, int setCount, const uint8_t* screen)
{
    size_t rowBytes = 3 * 320;
    size_t rows = DisplayImageSize() / rowBytes;
    PackedBgrTable table;
    MakePackedBgrTable(&table);
    for (size_t y = 0; y < rows && y < QPAINT_LINES; y++) {
        uint32_t colours[QPAINT_LINE_COLOURS];
        const uint8_t* words = sets + 2 * QPAINT_LINE_COLOURS * y;
        for (int c = 0; c < QPAINT_LINE_COLOURS; c++) colours[c] = PackedBgr(table, WordAt(words + 2 * c));
        if (setCount == 2) {
            const uint8_t* others = words + QPAINT_SET_BYTES;
            for (int c = 0; c < QPAINT_LINE_COLOURS; c++)
                colours[c] = MixPacked(colours[c], PackedBgr(table, WordAt(others + 2 * c)));
        }
        uint8_t pixels[320];
        LowLineToColours(screen + ST_LINE_BYTES * y, pixels);
        uint8_t* out = displayImage.bits + rowBytes * y;
        const uint8_t* at = kQuantumEntries.at[0];
        int x = 0;
        for (; x < 319; x++, out += 3, at += 16) memcpy(out, &colours[at[pixels[x]]], 4);
        uint32_t last = colours[at[pixels[319]]];
        out[0] = (uint8_t)last;
        out[1] = (uint8_t)(last >> 8);
        out[2] = (uint8_t)(last >> 16);
    }
}

// Notes the colour words of the records or of the line sets.
static void NoteQuantumColours(const uint8_t* data, unsigned mode)
{
    uint16_t words[16];
    if (mode & 0x80) {
        NoteColourBytes(data, QuantumColourBytes(mode));
        return;
    }
    for (int r = 0; r < QPAINT_RECORDS; r++) {
        for (int c = 0; c < 16; c++) words[c] = WordAt(data + QPAINT_RECORD_BYTES * r + 2 * c);
        NoteColourWords(words, 16);
    }
}

LoadOutcome DecodeQuantumPaint(ByteReader* in, int)
{
    ByteReader file = *in;
    if (!BeginDecode(&file, QPAINT_HEADER_BYTES)) return DecodeOutcome();
    Skip(&file, 3);
    unsigned mode = Get8(&file);
    int packed = Get16BE(&file) == QPAINT_PACKED;
    size_t colourBytes = QuantumColourBytes(mode);
    if (!colourBytes) return DecodeOutcome();

    size_t total = colourBytes + ST_SCREEN_BYTES;
    uint8_t* data = (uint8_t*)AllocateDecodeMemory(1, total, 0, ALLOCATE_ZEROED);
    uint8_t* screen = (uint8_t*)AllocateDecodeMemory(1, ST_SCREEN_BYTES, 0, ALLOCATE_ZEROED);
    if (!data || !screen) {
        ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
        free(data);
        free(screen);
        return DecodeOutcome();
    }
    ByteReader body = SubReader(*in, QPAINT_HEADER_BYTES, in->length);
    int cutShort = 0;
    if (packed) {
        cutShort = !UnpackQuantumBits(&body, data, total);
        PlaceQuantumColumns(data + colourBytes, screen);
    } else {
        CopyBytes(&body, data, total);
        memcpy(screen, data + colourBytes, ST_SCREEN_BYTES);
    }

    int medium = mode == 0x01;
    if (BeginDisplayImage(medium ? 640 : 320, QPAINT_LINES, 24, medium ? 2 : 4, QPAINT_HEADER_BYTES)) {
        displayImage.isMediumRes = medium;
        NoteQuantumColours(data, mode);
        if (mode & 0x80) DrawQuantumLines(data, mode == 0x81 ? 2 : 1, screen);
        else DrawQuantumPalettes(data, screen, medium);
        ShowDisplayImage();
        if (cutShort) ReportLoad(OUTCOME_CUT_SHORT, "The QuantumPaint picture is cut short");
    }
    free(data);
    free(screen);
    return DecodeOutcome();
}

static const FormatName kQuantumPaintNames[] = {
    {".pbx", 1 << 0, "image/x-pbx", "QuantumPaint picture"},
};
// Any file of the name: the format's refusal says what is wrong with one
// it cannot show.
static const FormatProbe kQuantumPaintProbes[] = {
    {.rule = 42, .size = {SIZE_ANY, 0}, .signatures = {}, .fits = nullptr},
};

const FormatRow kQuantumPaintFormat = {
    .name = "QuantumPaint",
    .kind = ANIMATION_NONE,
    .decode = DecodeQuantumPaint,
    .largestFile = QUANTUM_PAINT_LARGEST_FILE,
    .refusal = QuantumPaintRefusal,
    .names = Table(kQuantumPaintNames),
    .probes = Table(kQuantumPaintProbes),
    .dialogLabel = "QuantumPaint",
};
