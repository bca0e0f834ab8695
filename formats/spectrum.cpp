// Spectrum 512 pictures, 320 x 200, three palettes of 16 colours per line:
//   .spu  51104 bytes: line 0 (unused), lines 1-199 as an ST low-resolution
//         screen, then 199 sets of 48 colour words
//   .spc  "SP", spare word, L1, L2; L1 bytes of runs plane by plane, then
//         for every palette a mask word and the colour words it names
//   .sps  "SP", spare word, L1, L2; L1 bytes of runs in plane or column
//         order, then L2 bytes of a colour bit stream (flags, 9-bit colours)
#include "formats/spectrum.h"

#include <stdlib.h>
#include <string.h>

#include "formats/formats.h"
#include "image/display_image.h"
#include "image/platform.h"

SpectrumColour SpectrumColourTable[SPECTRUM_LINES][SPECTRUM_SET_COLOURS];

enum {
    SPECTRUM_WIDTH = 320,
    SPECTRUM_HEIGHT = 200,
    SPECTRUM_ROW_BYTES = 960,
    SPECTRUM_GROUPS = 20,        // 16-pixel groups per line
    SPECTRUM_PLANE_WORDS = 3980, // one plane of lines 1-199
    SPECTRUM_COLOURS_PER_PALETTE = 16,
    SPECTRUM_PIXEL_LINE_BYTES = 160,  // a line of 4-bit pixels
};

// A region of the file by 64-bit offset and length, cut to what it holds.
static ByteReader FileRegion(const ByteReader& file, uint64_t offset, uint64_t length)
{
    if (offset > file.length) offset = file.length;
    if (length > file.length - offset) length = file.length - offset;
    return SubReader(file, (size_t)offset, (size_t)length);
}

// Reads L1 and L2 of a packed header. Returns 1 when the header is whole.
static int ReadPackedLengths(const ByteReader& file, uint32_t* screenLength, uint32_t* colourLength)
{
    ByteReader header = FileRegion(file, 0, SPECTRUM_PACKED_OFFSET);
    Skip(&header, 4);
    *screenLength = Get32BE(&header);
    *colourLength = Get32BE(&header);
    return !header.overrun;
}

static int PackedFits(const uint8_t* bytes, uint32_t size, int smooshed)
{
    uint32_t screenLength, colourLength;
    if (!ReadPackedLengths(MakeReader(bytes, size), &screenLength, &colourLength)) return 0;
    // A smooshed file names its screen order in the last colour byte.
    if (smooshed && colourLength == 0) return 0;
    return (uint64_t)SPECTRUM_PACKED_OFFSET + screenLength + colourLength <= size;
}

int SpectrumCompressedFits(const uint8_t* bytes, uint32_t size)
{
    return PackedFits(bytes, size, 0);
}

int SpectrumSmooshedFits(const uint8_t* bytes, uint32_t size)
{
    return PackedFits(bytes, size, 1);
}

static void PutWordBE(uint8_t* out, uint16_t word)
{
    out[0] = (uint8_t)(word >> 8);
    out[1] = (uint8_t)word;
}

// The colour word of palette set line (0-198), palette, colour in a layout.
static uint8_t* SetColour(uint8_t* layout, int line, int palette, int colour)
{
    return layout + SPECTRUM_PALETTE_OFFSET + SPECTRUM_SET_BYTES * line + 32 * palette + 2 * colour;
}

// One plane of a compressed screen: its bytes land at 0, 1, 8, 9, 16, ...
// from the plane's first word, until k reaches the end of the screen.
struct PlaneCursor {
    uint8_t* base;
    size_t k;
};

static void PutPlaneByte(PlaneCursor* plane, uint8_t byte)
{
    if (plane->k >= SPECTRUM_SCREEN_BYTES) return;  // the rest of a run is dropped
    plane->base[plane->k] = byte;
    plane->k += (plane->k & 1) ? 7 : 1;
}

int UnpackSpectrumCompressed(const ByteReader& file, uint8_t* layout)
{
    uint32_t screenLength, colourLength;
    int whole = ReadPackedLengths(file, &screenLength, &colourLength);
    ByteReader runs = FileRegion(file, SPECTRUM_PACKED_OFFSET, screenLength);
    for (int p = 0; p < 4; p++) {
        PlaneCursor plane = {layout + SPECTRUM_SCREEN_OFFSET + 2 * p, 0};
        while (plane.k < SPECTRUM_SCREEN_BYTES) {
            if (AtEnd(&runs)) {
                whole = 0;
                break;
            }
            int control = (int8_t)Get8(&runs);
            if (control >= 0) {
                for (int n = 0; n <= control; n++) PutPlaneByte(&plane, Get8(&runs));
            } else {
                uint8_t byte = Get8(&runs);
                for (int n = 0; n < 2 - control; n++) PutPlaneByte(&plane, byte);
            }
        }
    }

    // The colour data runs from the end of the screen data; L2 is not needed.
    ByteReader colours = FileRegion(file, (uint64_t)SPECTRUM_PACKED_OFFSET + screenLength, UINT64_MAX);
    for (int line = 0; line < SPECTRUM_LINES && !colours.overrun; line++)
        for (int palette = 0; palette < 3; palette++) {
            uint16_t mask = Get16BE(&colours);
            // Colours 0 and 15 are always black: mask bits 0 and 15 mean nothing.
            for (int c = 1; c <= 14; c++)
                if ((mask >> c) & 1) PutWordBE(SetColour(layout, line, palette, c), Get16BE(&colours));
        }
    return whole && !runs.overrun && !colours.overrun;
}

// The colour bit stream of a smooshed file, most significant bit first.
struct BitStream {
    ByteReader* bytes;
    unsigned current;
    int left;
};

static unsigned GetBits(BitStream* stream, int count)
{
    unsigned value = 0;
    while (count--) {
        if (stream->left == 0) {
            stream->current = Get8(stream->bytes);
            stream->left = 8;
        }
        stream->left--;
        value = (value << 1) | ((stream->current >> stream->left) & 1);
    }
    return value;
}

// Places the 31840 unpacked bytes of a smooshed screen into the layout.
static void ArrangeSmooshedScreen(const uint8_t* sequence, uint8_t* screen, int planeOrder)
{
    if (planeOrder) {
        // Four planes one after another, each in screen order.
        for (int p = 0; p < 4; p++)
            for (int n = 0; n < SPECTRUM_PLANE_WORDS; n++) {
                const uint8_t* word = sequence + 2 * (SPECTRUM_PLANE_WORDS * p + n);
                screen[8 * n + 2 * p] = word[0];
                screen[8 * n + 2 * p + 1] = word[1];
            }
        return;
    }
    // Column order: each plane's 16-pixel columns, high bytes of a column
    // top to bottom, then its low bytes.
    size_t i = 0;
    for (int p = 0; p < 4; p++)
        for (int w = 0; w < SPECTRUM_GROUPS; w++)
            for (int b = 0; b < 2; b++)
                for (int n = 0; n < SPECTRUM_LINES; n++)
                    screen[ST_LINE_BYTES * n + 8 * w + 2 * p + b] = sequence[i++];
}

int UnpackSpectrumSmooshed(const ByteReader& file, uint8_t* layout)
{
    uint32_t screenLength, colourLength;
    int whole = ReadPackedLengths(file, &screenLength, &colourLength);
    ByteReader runs = FileRegion(file, SPECTRUM_PACKED_OFFSET, screenLength);
    ByteReader colours = FileRegion(file, (uint64_t)SPECTRUM_PACKED_OFFSET + screenLength, colourLength);

    uint8_t* sequence = (uint8_t*)calloc(SPECTRUM_SCREEN_BYTES, 1);
    if (!sequence) return 0;
    size_t n = 0;
    while (n < SPECTRUM_SCREEN_BYTES && !AtEnd(&runs)) {
        unsigned control = Get8(&runs);
        if (control < 128) {
            uint8_t byte = Get8(&runs);
            for (unsigned i = 0; i < control + 3; i++)
                if (n < SPECTRUM_SCREEN_BYTES) sequence[n++] = byte;
        } else {
            for (unsigned i = 0; i < control - 127; i++) {
                uint8_t byte = Get8(&runs);
                if (n < SPECTRUM_SCREEN_BYTES) sequence[n++] = byte;
            }
        }
    }
    if (n < SPECTRUM_SCREEN_BYTES || runs.overrun) whole = 0;

    // An odd last colour byte means plane order, an even one column order.
    // Without colour data the picture is black and plane order serves.
    int planeOrder = 1;
    if (colours.length > 0) {
        ByteReader last = colours;
        Seek(&last, colours.length - 1);
        planeOrder = Get8(&last) & 1;
    }
    ArrangeSmooshedScreen(sequence, layout + SPECTRUM_SCREEN_OFFSET, planeOrder);
    free(sequence);

    BitStream bits = {&colours, 0, 0};
    for (int line = 0; line < SPECTRUM_LINES && !colours.overrun; line++)
        for (int palette = 0; palette < 3; palette++) {
            unsigned flags = GetBits(&bits, 14);  // colour 1 in the top bit
            for (int c = 1; c <= 14; c++) {
                if (!((flags >> (14 - c)) & 1)) continue;
                unsigned red = GetBits(&bits, 3), green = GetBits(&bits, 3), blue = GetBits(&bits, 3);
                PutWordBE(SetColour(layout, line, palette, c), (uint16_t)(red << 8 | green << 4 | blue));
            }
        }
    return whole && !colours.overrun;
}

// The entry of a line's 48 colours that colour number colour (0-15) takes
// at column x: palette 1 takes over at x1 and palette 2 at x1 + 160, the
// switch points of the even colours lying 6 pixels after those of the odd.
static constexpr int SpectrumEntry(int colour, int x)
{
    int x1 = (colour & 1) ? 10 * colour - 5 : 10 * colour + 1;
    return x >= x1 + 160 ? colour + 32 : x >= x1 ? colour + 16 : colour;
}

// SpectrumEntry for every column and colour number, for the render.
struct SpectrumEntries {
    uint8_t at[SPECTRUM_WIDTH][SPECTRUM_COLOURS_PER_PALETTE];
};

static constexpr SpectrumEntries MakeSpectrumEntries()
{
    SpectrumEntries table = {};
    for (int x = 0; x < SPECTRUM_WIDTH; x++)
        for (int c = 0; c < SPECTRUM_COLOURS_PER_PALETTE; c++) table.at[x][c] = (uint8_t)SpectrumEntry(c, x);
    return table;
}

static constexpr SpectrumEntries kSpectrumEntries = MakeSpectrumEntries();

static void PutColour(uint8_t* destination, const SpectrumColour& c)
{
    destination[0] = c.blue;
    destination[1] = c.green;
    destination[2] = c.red;
}

const uint8_t* SpectrumEntriesAt(int x)
{
    if (x < 0) x = 0;
    if (x >= SPECTRUM_WIDTH) x = SPECTRUM_WIDTH - 1;
    return kSpectrumEntries.at[x];
}

void PutSpectrumPixel(uint8_t* destination, int colour, int x, int row)
{
    if (row < 0 || row >= SPECTRUM_LINES) return;
    PutColour(destination, SpectrumColourTable[row][SpectrumEntry(colour & 15, x)]);
}

static uint8_t GunLevel(unsigned gun)
{
    return StGunLevel(gun);
}

// Draws one line of 4-bit pixels (160 bytes, left pixel in the high nibble)
// through the palette set colours into a 960-byte row.
static void DrawSpectrumLine(uint8_t* out, const uint8_t* pixels, const SpectrumColour* colours)
{
    for (int x = 0; x < SPECTRUM_WIDTH; x += 2, out += 6) {
        unsigned pair = pixels[x / 2];
        PutColour(out, colours[kSpectrumEntries.at[x][pair >> 4]]);
        PutColour(out + 3, colours[kSpectrumEntries.at[x + 1][pair & 15]]);
    }
}

void RenderSpectrumScreen(uint8_t* bits, size_t room, const ByteReader& screen)
{
    ByteReader sets = SubReader(screen, SPECTRUM_SCREEN_BYTES, SPECTRUM_LINES * SPECTRUM_SET_BYTES);
    NoteStColourWords(sets, SPECTRUM_LINES * SPECTRUM_SET_COLOURS);
    for (int row = 0; row < SPECTRUM_LINES; row++)
        for (int e = 0; e < SPECTRUM_SET_COLOURS; e++) {
            uint16_t word = Get16BE(&sets);
            SpectrumColour& c = SpectrumColourTable[row][e];
            c.red = GunLevel(word >> 8);
            c.green = GunLevel(word >> 4);
            c.blue = GunLevel(word);
            c.spare = 0;
        }

    size_t rows = room / SPECTRUM_ROW_BYTES;
    if (rows > SPECTRUM_HEIGHT) rows = SPECTRUM_HEIGHT;
    if (rows == 0) return;
    memset(bits, 0, SPECTRUM_ROW_BYTES);  // line 0 is black
    // The lines become 4-bit pixels by the ST's own low-resolution
    // conversion, which reads a 32000-byte screen: 199 lines fill all but
    // the last 160 bytes, which read as zeros and are never drawn.
    uint8_t* pixels = (uint8_t*)malloc(ST_SCREEN_BYTES);
    if (!pixels) {
        memset(bits, 0, rows * SPECTRUM_ROW_BYTES);
        return;
    }
    ByteReader lines = SubReader(screen, 0, SPECTRUM_SCREEN_BYTES);
    PlanesToChunkyLow(pixels, ST_SCREEN_BYTES, &lines);
    for (size_t y = 1; y < rows; y++)
        DrawSpectrumLine(bits + SPECTRUM_ROW_BYTES * y, pixels + SPECTRUM_PIXEL_LINE_BYTES * (y - 1), SpectrumColourTable[y - 1]);
    free(pixels);
}

int BuildSpectrumImage(const ByteReader& file)
{
    int packing = displayImage.packing;
    if (!BeginDisplayImage(SPECTRUM_WIDTH, SPECTRUM_HEIGHT, 24, 4, displayImage.dataOffset)) return 0;
    displayImage.packing = packing;
    displayImage.header.biSizeImage = SPECTRUM_IMAGE_BYTES;

    int ok = 1;
    uint8_t* layout = nullptr;
    ByteReader screen = SubReader(file, SPECTRUM_SCREEN_OFFSET, SPECTRUM_FILE_BYTES);
    if (packing == SPECTRUM_COMPRESSED || packing == SPECTRUM_SMOOSHED) {
        layout = (uint8_t*)calloc(SPECTRUM_FILE_BYTES, 1);
        if (layout) {
            // Data that ends before line 199 leaves the rest of the picture black.
            if (packing == SPECTRUM_COMPRESSED) {
                UnpackSpectrumCompressed(file, layout);
            } else {
                UnpackSpectrumSmooshed(file, layout);
            }
            screen = SubReader(MakeReader(layout, SPECTRUM_FILE_BYTES), SPECTRUM_SCREEN_OFFSET, SPECTRUM_FILE_BYTES);
        } else {
            ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
            ok = 0;
        }
        displayImage.packing = SPECTRUM_UNCOMPRESSED;
        displayImage.dataOffset = SPECTRUM_SCREEN_OFFSET;
    }

    // The render draws every pixel; without work memory the picture is black.
    if (ok)
        RenderSpectrumScreen(displayImage.bits, DisplayImageSize(), screen);
    else
        memset(displayImage.bits, 0, DisplayImageSize());
    ShowDisplayImage();
    free(layout);
    return ok;
}

static void BeginSpectrum(int dataOffset, int packing)
{
    displayImage.stPlanes = 4;
    displayImage.hasBitmap = 1;
    displayImage.dataOffset = dataOffset;
    displayImage.packing = packing;
}

LoadOutcome DecodeSpectrumUncompressed(ByteReader* file, int)
{
    BeginSpectrum(SPECTRUM_SCREEN_OFFSET, SPECTRUM_UNCOMPRESSED);
    BuildSpectrumImage(*file);
    displayImage.animationKind = ANIMATION_NONE;
    return DecodeOutcome();
}

LoadOutcome DecodeSpectrumPacked(ByteReader* file, int smooshed)
{
    BeginSpectrum(SPECTRUM_PACKED_OFFSET, smooshed ? SPECTRUM_SMOOSHED : SPECTRUM_COMPRESSED);
    BuildSpectrumImage(*file);
    displayImage.animationKind = ANIMATION_NONE;
    return DecodeOutcome();
}
