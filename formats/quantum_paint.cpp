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
#include "image/display_image.h"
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
    Skip(&r, 3);
    size_t colourBytes = QuantumColourBytes(Get8(&r));
    int packed = Get16BE(&r) == QPAINT_PACKED;
    if (!colourBytes) return "Not a QuantumPaint picture";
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

static void PutBgr(uint8_t* out, BgrColour c)
{
    out[0] = c.blue;
    out[1] = c.green;
    out[2] = c.red;
}

static uint16_t WordAt(const uint8_t* p)
{
    return (uint16_t)(p[0] << 8 | p[1]);
}

// Modes 0 and 1: line y shows the palette of the used record with the
// highest first line at or above y (record 0 from the top).
static void DrawQuantumPalettes(const uint8_t* records, const uint8_t* screen, int medium)
{
    uint8_t* bits = displayImage.bits;
    int width = medium ? 640 : 320;
    size_t rowBytes = 3 * (size_t)width;
    size_t rows = DisplayImageSize() / rowBytes;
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
        BgrColour colours[16];
        uint16_t words[16];
        for (int c = 0; c < 16; c++) words[c] = WordAt(chosen + 2 * c);
        StWordsToBgr(words, 16, colours);
        const uint8_t* line = screen + ST_LINE_BYTES * y;
        uint8_t* out = bits + rowBytes * y;
        if (!medium) {
            uint8_t pixels[320];
            LowLineToColours(line, pixels);
            for (int x = 0; x < 320; x++, out += 3) PutBgr(out, colours[pixels[x]]);
            continue;
        }
        for (int group = 0; group < 40; group++) {
            unsigned p0 = WordAt(line + 4 * group), p1 = WordAt(line + 4 * group + 2);
            for (int bit = 15; bit >= 0; bit--, out += 3)
                PutBgr(out, colours[((p0 >> bit) & 1) | (((p1 >> bit) & 1) << 1)]);
        }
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

static void DrawQuantumLines(const uint8_t* sets, int setCount, const uint8_t* screen)
{
    size_t rowBytes = 3 * 320;
    size_t rows = DisplayImageSize() / rowBytes;
    for (size_t y = 0; y < rows && y < QPAINT_LINES; y++) {
        BgrColour colours[QPAINT_LINE_COLOURS], other[QPAINT_LINE_COLOURS];
        uint16_t words[QPAINT_LINE_COLOURS];
        for (int c = 0; c < QPAINT_LINE_COLOURS; c++) words[c] = WordAt(sets + 2 * (QPAINT_LINE_COLOURS * y + c));
        StWordsToBgr(words, QPAINT_LINE_COLOURS, colours);
        if (setCount == 2) {
            for (int c = 0; c < QPAINT_LINE_COLOURS; c++)
                words[c] = WordAt(sets + QPAINT_SET_BYTES + 2 * (QPAINT_LINE_COLOURS * y + c));
            StWordsToBgr(words, QPAINT_LINE_COLOURS, other);
            for (int c = 0; c < QPAINT_LINE_COLOURS; c++) colours[c] = MixColours(colours[c], other[c]);
        }
        uint8_t pixels[320];
        LowLineToColours(screen + ST_LINE_BYTES * y, pixels);
        uint8_t* out = displayImage.bits + rowBytes * y;
        for (int x = 0; x < 320; x++, out += 3) PutBgr(out, colours[kQuantumEntries.at[x][pixels[x]]]);
    }
}

// Notes the colour words of the records or of the line sets.
static void NoteQuantumColours(const uint8_t* data, unsigned mode)
{
    uint16_t words[16];
    if (mode & 0x80) {
        size_t count = QuantumColourBytes(mode) / 2;
        for (size_t i = 0; i < count; i += 16) {
            for (int c = 0; c < 16; c++) words[c] = WordAt(data + 2 * (i + c));
            NoteColourWords(words, 16);
        }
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
    uint8_t* data = (uint8_t*)calloc(total, 1);
    uint8_t* screen = (uint8_t*)calloc(ST_SCREEN_BYTES, 1);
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
