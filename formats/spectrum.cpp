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

#include "formats/colour_pictures.h"
#include "formats/format_table.h"
#include "formats/formats.h"
#include "image/decode_memory.h"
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

// Runs of a compressed plane into out (size bytes): a control byte 0 to
// 127 copies the next control + 1 bytes, -128 to -1 repeats the next byte
// 2 - control times; what a run has past the end of the plane is dropped.
// Returns the bytes written.
static size_t UnpackCompressedPlane(ByteReader* runs, uint8_t* out, size_t size)
{
    size_t n = 0;
    while (n < size && !AtEnd(runs)) {
        int control = (int8_t)Get8(runs);
        if (control >= 0) {
            size_t count = (size_t)control + 1;
            size_t kept = count < size - n ? count : size - n;
            CopyBytes(runs, out + n, kept);
            Skip(runs, count - kept);
            n += kept;
        } else {
            uint8_t byte = Get8(runs);
            size_t count = (size_t)(2 - control);
            if (count > size - n) count = size - n;
            memset(out + n, byte, count);
            n += count;
        }
    }
    return n;
}

// Places four planes stored one after another, each 3980 words in screen
// order, into the interleaved screen: word n of plane p at 8n + 2p.
static void InterleavePlanes(const uint8_t* planes, uint8_t* screen)
{
    for (int p = 0; p < 4; p++) {
        const uint8_t* from = planes + 2 * SPECTRUM_PLANE_WORDS * p;
        uint8_t* to = screen + 2 * p;
        for (int n = 0; n < SPECTRUM_PLANE_WORDS; n++, from += 2, to += 8) memcpy(to, from, 2);
    }
}

int UnpackSpectrumCompressed(const ByteReader& file, uint8_t* layout)
{
    uint32_t screenLength, colourLength;
    int whole = ReadPackedLengths(file, &screenLength, &colourLength);
    ByteReader runs = FileRegion(file, SPECTRUM_PACKED_OFFSET, screenLength);
    // Each plane lands at 0, 1, 8, 9, 16, ... from its first word: unpacked
    // whole, then spread out.
    uint8_t* planes = (uint8_t*)AllocateDecodeMemory(1, SPECTRUM_SCREEN_BYTES, 0, ALLOCATE_ZEROED);
    if (!planes) return 0;
    const size_t planeBytes = 2 * SPECTRUM_PLANE_WORDS;
    for (int p = 0; p < 4; p++)
        if (UnpackCompressedPlane(&runs, planes + planeBytes * p, planeBytes) < planeBytes) whole = 0;
    InterleavePlanes(planes, layout + SPECTRUM_SCREEN_OFFSET);
    free(planes);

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

// The colour bit stream of a smooshed file, most significant bit first,
// taken from a 64-bit buffer that holds its next bits at the top.
struct BitStream {
    ByteReader* bytes;
    uint64_t buffer;
    int left;  // bits in the buffer
};

// Takes count bits (1 to 32); past the end of the data they read as 0.
static unsigned GetBits(BitStream* stream, int count)
{
    while (stream->left < count) {
        // Past the end Get8 gives 0 and marks the stream's reader.
        stream->buffer |= (uint64_t)Get8(stream->bytes) << (56 - stream->left);
        stream->left += 8;
    }
    unsigned value = (unsigned)(stream->buffer >> (64 - count));
    stream->buffer <<= count;
    stream->left -= count;
    return value;
}

// Places the 31840 unpacked bytes of a smooshed screen into the layout.
static void ArrangeSmooshedScreen(const uint8_t* sequence, uint8_t* screen, int planeOrder)
{
    if (planeOrder) {
        // Four planes one after another, each in screen order.
        InterleavePlanes(sequence, screen);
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

    uint8_t* sequence = (uint8_t*)AllocateDecodeMemory(1, SPECTRUM_SCREEN_BYTES, 0, ALLOCATE_ZEROED);
    if (!sequence) return 0;
    size_t n = 0;
    while (n < SPECTRUM_SCREEN_BYTES && !AtEnd(&runs)) {
        unsigned control = Get8(&runs);
        size_t room = SPECTRUM_SCREEN_BYTES - n;
        if (control < 128) {
            uint8_t byte = Get8(&runs);
            size_t count = control + 3;
            if (count > room) count = room;
            memset(sequence + n, byte, count);
            n += count;
        } else {
            size_t count = control - 127;
            size_t kept = count < room ? count : room;
            CopyBytes(&runs, sequence + n, kept);
            Skip(&runs, count - kept);
            n += kept;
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
                unsigned rgb = GetBits(&bits, 9);  // 3 bits each of red, green, blue
                PutWordBE(SetColour(layout, line, palette, c), (uint16_t)((rgb >> 6) << 8 | ((rgb >> 3) & 7) << 4 | (rgb & 7)));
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

// Draws one line (160 bytes of plane words) through its 48 colours, each
// as blue, green, red in one word, into a 960-byte row: four bytes a
// pixel, the fourth the next one's first; the last pixel takes three.
static void DrawSpectrumLine(uint8_t* out, const uint8_t* line, const uint32_t* set)
{
    uint8_t pixels[SPECTRUM_WIDTH];
    LowLineToColours(line, pixels);
    const uint8_t* at = kSpectrumEntries.at[0];
    int x = 0;
    for (; x + 4 < SPECTRUM_WIDTH; x += 4, out += 12, at += 64) {
        memcpy(out, &set[at[pixels[x]]], 4);
        memcpy(out + 3, &set[at[16 + pixels[x + 1]]], 4);
        memcpy(out + 6, &set[at[32 + pixels[x + 2]]], 4);
        memcpy(out + 9, &set[at[48 + pixels[x + 3]]], 4);
    }
    for (; x < SPECTRUM_WIDTH - 1; x++, out += 3, at += 16) memcpy(out, &set[at[pixels[x]]], 4);
    uint32_t last = set[at[pixels[SPECTRUM_WIDTH - 1]]];
    out[0] = (uint8_t)last;
    out[1] = (uint8_t)(last >> 8);
    out[2] = (uint8_t)(last >> 16);
}

void RenderSpectrumScreen(uint8_t* bits, size_t room, const ByteReader& screen)
{
    enum { SCREEN_AND_SETS = SPECTRUM_SCREEN_BYTES + SPECTRUM_LINES * SPECTRUM_SET_BYTES };
    // A layout cut short is read from a zeroed copy: what it lacks is black.
    uint8_t* copy = nullptr;
    const uint8_t* layout = Peek(&screen, SCREEN_AND_SETS);
    if (!layout) {
        copy = (uint8_t*)AllocateDecodeMemory(1, SCREEN_AND_SETS, 0, ALLOCATE_ZEROED);
        if (!copy) {
            memset(bits, 0, room);
            return;
        }
        ByteReader from = screen;
        CopyBytes(&from, copy, SCREEN_AND_SETS);
        layout = copy;
    }
    const uint8_t* sets = layout + SPECTRUM_SCREEN_BYTES;
    NoteColourBytes(sets, SPECTRUM_LINES * SPECTRUM_SET_BYTES);
    PackedBgrTable table;
    MakePackedBgrTable(&table);

    size_t rows = room / SPECTRUM_ROW_BYTES;
    if (rows > SPECTRUM_HEIGHT) rows = SPECTRUM_HEIGHT;
    if (rows > 0) memset(bits, 0, SPECTRUM_ROW_BYTES);  // line 0 is black
    for (int row = 0; row < SPECTRUM_LINES; row++) {
        const uint8_t* words = sets + SPECTRUM_SET_BYTES * row;
        uint32_t set[SPECTRUM_SET_COLOURS];
        for (int e = 0; e < SPECTRUM_SET_COLOURS; e++) {
            uint32_t bgr = PackedBgr(table, (unsigned)words[2 * e] << 8 | words[2 * e + 1]);
            set[e] = bgr;
            SpectrumColour& c = SpectrumColourTable[row][e];
            c.red = (uint8_t)(bgr >> 16);
            c.green = (uint8_t)(bgr >> 8);
            c.blue = (uint8_t)bgr;
            c.spare = 0;
        }
        if ((size_t)row + 1 < rows)
            DrawSpectrumLine(bits + SPECTRUM_ROW_BYTES * (row + 1), layout + ST_LINE_BYTES * row, set);
    }
    free(copy);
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
        layout = (uint8_t*)AllocateDecodeMemory(1, SPECTRUM_FILE_BYTES, 0, ALLOCATE_ZEROED);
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

static const MagicMatch kSpectrumMagic[] = {{"string", 0, "SP"}};
static const FormatName kSpectrumUncompressedNames[] = {
    {".spu", 0, "image/x-spu", "Spectrum 512 picture"},
};
static const FormatName kSpectrumCompressedNames[] = {
    {".spc", 0, "image/x-spc", "Spectrum 512 compressed picture", Table(kSpectrumMagic)},
};
static const FormatName kSpectrumSmooshedNames[] = {
    {".sps", 0, "image/x-sps", "Spectrum 512 smooshed picture", Table(kSpectrumMagic)},
};

const FormatRow kSpectrumUncompressedFormat = {
    .name = "Spectrum 512",
    .kind = ANIMATION_NONE,
    .decode = DecodeSpectrumUncompressed,
    .names = Table(kSpectrumUncompressedNames),
};

const FormatRow kSpectrumCompressedFormat = {
    .name = "Spectrum 512 (compressed)",
    .kind = ANIMATION_NONE,
    .decode = DecodeSpectrumPacked,
    .accepts = SpectrumCompressedFits,
    .names = Table(kSpectrumCompressedNames),
};

const FormatRow kSpectrumSmooshedFormat = {
    .name = "Spectrum 512 (smooshed)",
    .kind = ANIMATION_NONE,
    .decode = DecodeSpectrumPacked,
    .accepts = SpectrumSmooshedFits,
    .names = Table(kSpectrumSmooshedNames),
};
