// MultiPalette pictures (.mpp): low-resolution screens whose palette is
// rewritten many times along every line, drawn at 24 bits.
//   0   "MPP", the mode byte, the flags byte, three spare bytes
//   8   the length of the extra header (32 bits), which follows: tagged
//       texts such as the title and the converter's name
// Then each screen: the colours of all its lines as one bit stream (most
// significant bit first, padded to a whole number of words), then the
// bitmap, four plane words for every 16 pixels.
// Flags: bit 0 STE colours (4 bits a gun, the fourth bit the lowest, as the
// STE's colour registers hold them), else ST colours (3 bits a gun); bit 1
// one more bit a gun, which raises that gun by a step on every other frame;
// bit 2 two screens shown in turn. A colour's bits are the extra bits (red,
// green, blue) when there are any, then red, green and blue.
// The modes:
//   1  320 x 199, 46 colours a line, rewritten at even steps
//   2  320 x 199, 54 colours a line, written by the STE's blitter
//   3  416 x 273 (overscan), 48 colours a line
// Mode 0 (320 x 199, 54 colours at uneven steps) is not shown.
#include <stdlib.h>
#include <string.h>

#include "formats/colour_pictures.h"
#include "formats/format_table.h"
#include "image/decode_memory.h"
#include "image/display_image.h"
#include "image/platform.h"

enum {
    MPP_HEADER_BYTES = 12,
    MPP_MAX_WIDTH = 416,
    MPP_MAX_STORED = 54,
    MPP_MAX_WRITES = 64,
    MPP_TWO_SCREENS = 4,
};

// Where a line's colours go: at column x, colour register reg takes stored
// colour slot (slot == the line's stored count: black).
struct MppWrite {
    uint16_t x;
    uint8_t reg, slot;
};

// A mode's geometry and its writes, in the order of their columns. The
// registers keep their colours from one line to the next: modes 1 and 2
// set all 16 before every line, mode 3 only 10.
struct MppMode {
    int width, height, stored;
    int writeCount;
    MppWrite writes[MPP_MAX_WRITES];
};

// Mode 1: colour 0 is black and colours 1-15 take slots 0-14 when the line
// starts. The palette is then rewritten twice: colour c at column
// 160p + 20(c / 2) + 10 (+4 for an odd c), from slot 15 + c on the first
// pass, and on the second from slot 30 + c (colour 0 goes black again).
static constexpr MppMode MakeMode1()
{
    MppMode m = {320, 199, 46, 0, {}};
    for (int c = 1; c < 16; c++) m.writes[m.writeCount++] = {0, (uint8_t)c, (uint8_t)(c - 1)};
    m.writes[m.writeCount++] = {0, 0, 46};
    for (int pass = 0; pass < 2; pass++)
        for (int c = 0; c < 16; c++) {
            int slot = pass == 0 ? 15 + c : c == 0 ? 46 : 30 + c;
            m.writes[m.writeCount++] = {(uint16_t)(160 * pass + 20 * (c >> 1) + 10 + 4 * (c & 1)), (uint8_t)c,
                                        (uint8_t)slot};
        }
    return m;
}

// Mode 2: colours as in mode 1 when the line starts; then the blitter writes
// one colour every 8 pixels from column 5, to colours 0, 1, ... 15, 0, ...
// in turn: 40 writes, slots 15-46, then black for colour 0 at column 261,
// then slots 47-53.
static constexpr MppMode MakeMode2()
{
    MppMode m = {320, 199, 54, 0, {}};
    for (int c = 1; c < 16; c++) m.writes[m.writeCount++] = {0, (uint8_t)c, (uint8_t)(c - 1)};
    m.writes[m.writeCount++] = {0, 0, 54};
    for (int j = 0; j < 40; j++) {
        int slot = j < 32 ? 15 + j : j == 32 ? 54 : 14 + j;
        m.writes[m.writeCount++] = {(uint16_t)(5 + 8 * j), (uint8_t)(j & 15), (uint8_t)slot};
    }
    return m;
}

// Mode 3: slot k goes to colour (k + 6) mod 16: slots 0-9 (colours 6-15)
// before the line starts, slots 10-25 every 4 pixels from column 70, slots
// 26-41 from column 242 and slots 42-47 (colours 0-5) from column 314.
// Colours 0-5 thus start each line with the last line's slots 42-47.
static constexpr MppMode MakeMode3()
{
    MppMode m = {416, 273, 48, 0, {}};
    for (int k = 0; k < 48; k++) {
        int x = k < 10 ? 0 : k < 26 ? 70 + 4 * (k - 10) : k < 42 ? 242 + 4 * (k - 26) : 314 + 4 * (k - 42);
        m.writes[m.writeCount++] = {(uint16_t)x, (uint8_t)((k + 6) & 15), (uint8_t)k};
    }
    return m;
}

static constexpr MppMode kMppModes[3] = {MakeMode1(), MakeMode2(), MakeMode3()};

static const MppMode* MppModeOf(unsigned mode)
{
    return mode >= 1 && mode <= 3 ? &kMppModes[mode - 1] : nullptr;
}

// The layout a header gives.
struct MppLayout {
    const MppMode* mode;
    int colourBits;    // bits of one colour: 9, 12 or 15
    int extra;         // 1 with the extra bit a gun
    int ste;           // 1 with STE colours
    int screens;       // 1 or 2
    uint64_t firstScreen;  // offset of the first screen
    size_t colourBytes;  // of one screen, padded to a word
    size_t screenBytes;  // colours and bitmap of one screen
};

// Reads a header that starts "MPP" with a mode that is shown (size at
// least MPP_HEADER_BYTES).
static void ReadMppLayout(const uint8_t* bytes, MppLayout* layout)
{
    layout->mode = MppModeOf(bytes[3]);
    unsigned flags = bytes[4];
    layout->ste = flags & 1;
    layout->extra = (flags >> 1) & 1;
    layout->colourBits = (layout->ste ? 12 : 9) + 3 * layout->extra;
    layout->screens = flags & MPP_TWO_SCREENS ? 2 : 1;
    uint32_t extraHeader = (uint32_t)bytes[8] << 24 | (uint32_t)bytes[9] << 16 | (uint32_t)bytes[10] << 8 | bytes[11];
    layout->firstScreen = MPP_HEADER_BYTES + (uint64_t)extraHeader;
    const MppMode& m = *layout->mode;
    size_t bits = (size_t)m.height * m.stored * layout->colourBits;
    layout->colourBytes = ((bits + 15) / 16) * 2;
    layout->screenBytes = layout->colourBytes + (size_t)m.height * m.width / 2;
}

const char* MultiPaletteRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size > MULTIPALETTE_LARGEST_FILE) return "The file is too large for a MultiPalette picture";
    if (size < 3 || memcmp(bytes, "MPP", 3) != 0) return "Not a MultiPalette picture";
    if (size < MPP_HEADER_BYTES) return "The MultiPalette picture is cut short";
    if (bytes[3] > 3) return "Not a MultiPalette picture";
    if (!MppModeOf(bytes[3])) return "MultiPalette pictures are not shown";
    MppLayout layout;
    ReadMppLayout(bytes, &layout);
    if (layout.firstScreen + (uint64_t)layout.screens * layout.screenBytes > size)
        return "The MultiPalette picture is cut short";
    return nullptr;
}

// The count bits (at most 25) at bit position at, most significant first;
// the four bytes from at / 8 must be readable.
static unsigned BitField(const uint8_t* bits, size_t at, int count)
{
    const uint8_t* p = bits + (at >> 3);
    uint32_t window = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    return (unsigned)((window << (at & 7)) >> (32 - count));
}

// A gun as a colour register holds it, raised one step.
static unsigned RaisedGun(unsigned gun, int ste)
{
    if (!ste) return gun < 7 ? gun + 1 : 7;
    unsigned level = (gun & 7) << 1 | gun >> 3;
    if (level < 15) level++;
    return level >> 1 | (level & 1) << 3;
}

// The colour words of one screen's lines from its colour bits (with four
// readable bytes past them): for every stored colour the word of the first
// frame, then that of the second (the same where no gun is raised).
static void ReadMppWords(const uint8_t* bits, const MppLayout& layout, uint16_t* words)
{
    const MppMode& m = *layout.mode;
    size_t count = (size_t)m.height * m.stored;
    if (layout.ste && !layout.extra) {
        // Two STE colours in every three bytes (a line holds an even number).
        for (size_t i = 0; i + 1 < count; i += 2, bits += 3) {
            words[2 * i] = words[2 * i + 1] = (uint16_t)(bits[0] << 4 | bits[1] >> 4);
            words[2 * i + 2] = words[2 * i + 3] = (uint16_t)((bits[1] & 15) << 8 | bits[2]);
        }
        return;
    }
    int width = layout.colourBits, baseBits = layout.ste ? 12 : 9;
    // The bits that raising a gun changes.
    uint16_t change[16];
    for (unsigned g = 0; g < 16; g++) change[g] = (uint16_t)(RaisedGun(g, layout.ste) ^ g);
    for (size_t i = 0, at = 0; i < count; i++, at += width) {
        unsigned value = BitField(bits, at, width);
        unsigned base = value & ((1u << baseBits) - 1), raise = value >> baseBits;
        unsigned first = layout.ste ? base : (base >> 6) << 8 | ((base >> 3) & 7) << 4 | (base & 7);
        unsigned flips = 0;
        if (raise)
            flips = (change[first & 15] & -(raise & 1)) | (change[(first >> 4) & 15] << 4 & -((raise >> 1) & 1)) |
                    (change[first >> 8] << 8 & -((raise >> 2) & 1));
        words[2 * i] = (uint16_t)first;
        words[2 * i + 1] = (uint16_t)(first ^ flips);
    }
}

// A colour as blue, green and red in the low three bytes, and the mean of
// two such colours, each byte rounded up.
static inline uint32_t MeanColour(uint32_t a, uint32_t b)
{
    return (a | b) - (((a ^ b) & 0xFEFEFEu) >> 1);
}

// Every colour word (12 bits) as a packed colour at the current scale.
struct MppColours {
    uint32_t of[4096];
};

static void MakeMppColours(MppColours* colours)
{
    uint32_t level[16];
    for (unsigned g = 0; g < 16; g++) level[g] = StGunLevel(g);
    for (unsigned w = 0; w < 4096; w++) colours->of[w] = level[w >> 8] << 16 | level[(w >> 4) & 15] << 8 | level[w & 15];
}

// One screen read from the file: its colour words, its bitmap and the
// colour registers while it is drawn.
struct MppScreen {
    uint16_t* words;
    uint8_t* bitmap;
    int raised;  // 1 when a gun may be raised on the second frame
    uint32_t registers[16];
};

// How a drawn line leaves: as packed colours in line, or as blue, green,
// red bytes at out, alone or mixed with the colours line holds.
enum MppSink { MPP_TO_LINE, MPP_TO_OUT, MPP_MIXED_TO_OUT };

// Draws line y of a screen, changing the registers where the mode writes
// them. groups: 320 bytes whose last 112 are 0.
template <MppSink SINK>
static void DrawMppLine(MppScreen* screen, const MppMode& m, const MppColours& colours, int y, uint8_t* groups,
                        uint32_t* line, uint8_t* out)
{
    const int width = m.width, stored = m.stored, writeCount = m.writeCount;
    uint32_t slots[MPP_MAX_STORED + 1];
    const uint16_t* words = screen->words + 2 * (size_t)stored * y;
    if (screen->raised) {
        for (int k = 0; k < stored; k++) slots[k] = MeanColour(colours.of[words[2 * k]], colours.of[words[2 * k + 1]]);
    } else {
        for (int k = 0; k < stored; k++) slots[k] = colours.of[words[2 * k]];
    }
    slots[stored] = 0;

    // The 26 groups of an overscan line go through two calls of 20.
    uint8_t pixels[2 * 320];
    size_t lineBytes = (size_t)width / 2;
    const uint8_t* bitmap = screen->bitmap + lineBytes * y;
    if (width > 320) {
        memcpy(groups, bitmap, lineBytes);
        LowLineToColours(groups, pixels);
        LowLineToColours(groups + ST_LINE_BYTES, pixels + 320);
    } else {
        LowLineToColours(bitmap, pixels);
    }

    // Bytes go out four at a time, the next pixel overwriting the fourth;
    // the last pixel of the line is written alone.
    uint32_t reg[16];
    memcpy(reg, screen->registers, sizeof reg);
    const int last = SINK == MPP_TO_LINE ? width : width - 1;
    int x = 0;
    auto draw = [&](int until) {
        for (; x < until; x++) {
            uint32_t c = reg[pixels[x]];
            if (SINK == MPP_TO_LINE) {
                line[x] = c;
                continue;
            }
            if (SINK == MPP_MIXED_TO_OUT) c = MeanColour(line[x], c);
            memcpy(out + 3 * x, &c, 4);
        }
    };
    for (const MppWrite* write = m.writes; write < m.writes + writeCount; write++) {
        draw(write->x < last ? write->x : last);
        reg[write->reg] = slots[write->slot];
    }
    draw(last);
    if (SINK != MPP_TO_LINE) {
        uint32_t c = reg[pixels[last]];
        if (SINK == MPP_MIXED_TO_OUT) c = MeanColour(line[last], c);
        out[3 * last] = (uint8_t)c, out[3 * last + 1] = (uint8_t)(c >> 8), out[3 * last + 2] = (uint8_t)(c >> 16);
    }
    memcpy(screen->registers, reg, sizeof reg);
}

LoadOutcome DecodeMultiPalette(ByteReader* in, int)
{
    ByteReader file = *in;
    if (!BeginDecode(&file, MPP_HEADER_BYTES)) return DecodeOutcome();
    ByteReader head = SubReader(*in, 0, MPP_HEADER_BYTES);
    const uint8_t* header = Peek(&head, MPP_HEADER_BYTES);
    if (!header || memcmp(header, "MPP", 3) != 0 || !MppModeOf(header[3])) return DecodeOutcome();
    MppLayout layout;
    ReadMppLayout(header, &layout);
    const MppMode& m = *layout.mode;

    size_t wordCount = 2 * (size_t)m.height * m.stored;
    size_t bitmapBytes = layout.screenBytes - layout.colourBytes;
    MppScreen screen[2] = {};
    uint8_t* colourBits = (uint8_t*)AllocateDecodeMemory(1, layout.colourBytes, 4, ALLOCATE_ZEROED);
    int ok = colourBits != nullptr;
    for (int s = 0; s < layout.screens && ok; s++) {
        screen[s].words = (uint16_t*)AllocateDecodeMemory(wordCount, sizeof(uint16_t), 0, ALLOCATE_UNFILLED);
        screen[s].bitmap = (uint8_t*)AllocateDecodeMemory(1, bitmapBytes, 0, ALLOCATE_UNFILLED);
        ok = screen[s].words && screen[s].bitmap;
        if (!ok) break;
        // What the file lacks reads as 0.
        uint64_t at = layout.firstScreen + (uint64_t)s * layout.screenBytes;
        ByteReader body = SubReader(*in, at < in->length ? (size_t)at : in->length, layout.screenBytes);
        CopyBytes(&body, colourBits, layout.colourBytes);
        CopyBytes(&body, screen[s].bitmap, bitmapBytes);
        ReadMppWords(colourBits, layout, screen[s].words);
        screen[s].raised = layout.extra;
    }
    free(colourBits);
    if (!ok) {
        ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
    } else {
        // ST colours (no STE layout) have no fourth bits to note.
        for (int s = 0; s < layout.screens && layout.ste; s++) NoteColourWords(screen[s].words, wordCount);
        MppColours* colours = (MppColours*)AllocateDecodeMemory(1, sizeof(MppColours), 0, ALLOCATE_UNFILLED);
        if (!colours) {
            ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
        } else if (BeginDisplayImage(m.width, m.height, 24, 4,
                                     layout.firstScreen < in->length ? (int)layout.firstScreen : 0)) {
            MakeMppColours(colours);
            size_t rowBytes = 3 * (size_t)m.width;
            size_t rows = DisplayImageSize() / rowBytes;
            uint8_t groups[2 * ST_LINE_BYTES] = {};
            uint32_t first[MPP_MAX_WIDTH];
            for (size_t y = 0; y < rows && y < (size_t)m.height; y++) {
                uint8_t* out = displayImage.bits + rowBytes * y;
                if (layout.screens == 1) {
                    DrawMppLine<MPP_TO_OUT>(&screen[0], m, *colours, (int)y, groups, nullptr, out);
                    continue;
                }
                DrawMppLine<MPP_TO_LINE>(&screen[0], m, *colours, (int)y, groups, first, nullptr);
                DrawMppLine<MPP_MIXED_TO_OUT>(&screen[1], m, *colours, (int)y, groups, first, out);
            }
            ShowDisplayImage();
        }
        free(colours);
    }
    for (int s = 0; s < 2; s++) {
        free(screen[s].words);
        free(screen[s].bitmap);
    }
    return DecodeOutcome();
}

static const MagicMatch kMultiPaletteMagic[] = {{"string", 0, "MPP"}};
static const FormatName kMultiPaletteNames[] = {
    {".mpp", 1 << 0, "image/x-mpp", "MultiPalette picture", Table(kMultiPaletteMagic)},
};
// Any file of the name: the format's refusal says what is wrong with one
// it cannot show.
static const FormatProbe kMultiPaletteProbes[] = {
    {.rule = 41, .size = {SIZE_ANY, 0}, .signatures = {}, .fits = nullptr},
};

const FormatRow kMultiPaletteFormat = {
    .name = "MultiPalette",
    .kind = ANIMATION_NONE,
    .decode = DecodeMultiPalette,
    .largestFile = MULTIPALETTE_LARGEST_FILE,
    .refusal = MultiPaletteRefusal,
    .names = Table(kMultiPaletteNames),
    .probes = Table(kMultiPaletteProbes),
    .dialogLabel = "MultiPalette",
};
