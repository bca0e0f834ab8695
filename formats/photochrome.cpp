// PhotoChrome screens (.pcs), 320 x 200 with the palette rewritten along
// every line:
//   0  width 320, height 200 (words)
//   4  mode byte: 0 one screen; else a second screen follows, shown in turn
//      with the first: its bitmap is XORed with the first's unless bit 0 is
//      set, its colours unless bit 1 is set; frequency byte
//   6  the bitmap packed, then the colours packed (and the same again for
//      the second screen)
// A packed block starts with the number of its control bytes; control x
// (signed) then means: x < 0, -x items follow as they are; 0, a word n and
// an item repeated n times; 1, a word n and n items as they are; x > 1, the
// next item repeated x times. Bitmap items are bytes, plane 0 of the whole
// screen first; colour items are ST colour words, 48 per line plus 16.
// A file cut short shows what its blocks still give (the rest black) and
// says that it is cut short.
#include <stdlib.h>
#include <string.h>

#include "formats/colour_pictures.h"
#include "formats/format_table.h"
#include "image/decode_memory.h"
#include "image/display_image.h"
#include "image/platform.h"

enum {
    PCS_HEADER_BYTES = 6,
    PCS_WIDTH = 320,
    PCS_HEIGHT = 200,
    PCS_PLANE_BYTES = 8000,
    PCS_COLOUR_WORDS = 48 * PCS_HEIGHT + 16,
};

const char* PhotoChromeRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size > PHOTOCHROME_LARGEST_FILE) return "The file is too large for a PhotoChrome picture";
    ByteReader r = MakeReader(bytes, size);
    unsigned width = Get16BE(&r), height = Get16BE(&r);
    if (width != PCS_WIDTH || height != PCS_HEIGHT) return "Not a PhotoChrome picture";
    // The bitmap needs at least its count word.
    if (size < PCS_HEADER_BYTES + 2) return "The PhotoChrome picture is cut short";
    return nullptr;
}

// Unpacks one block of items of itemBytes (1 or 2) into out, count items,
// stopping when the block or out ends. Returns the bytes written.
static size_t UnpackPhotoChromeBlock(ByteReader* in, uint8_t* out, size_t count, int itemBytes)
{
    unsigned controls = Get16BE(in);
    size_t room = count * itemBytes, n = 0;
    for (unsigned i = 0; i < controls && !in->overrun; i++) {
        int x = (int8_t)Get8(in);
        size_t length;
        int literal;
        if (x < 0) {
            length = (size_t)-x;
            literal = 1;
        } else if (x == 0) {
            length = Get16BE(in);
            literal = 0;
        } else if (x == 1) {
            length = Get16BE(in);
            literal = 1;
        } else {
            length = (size_t)x;
            literal = 0;
        }
        size_t bytes = length * itemBytes, fit = bytes < room - n ? bytes : room - n;
        if (literal) {
            // Bytes past the block's end are zeros.
            size_t held = Remaining(in), take = fit < held ? fit : held;
            if (take) memcpy(out + n, Peek(in, take), take);
            if (take < fit) memset(out + n + take, 0, fit - take);
            Skip(in, bytes);
        } else if (itemBytes == 1) {
            memset(out + n, Get8(in), fit);
        } else {
            uint8_t high = Get8(in), low = Get8(in);
            for (size_t k = 0; k + 1 < fit; k += 2) out[n + k] = high, out[n + k + 1] = low;
        }
        n += fit;
    }
    return n;
}

// The entry (0-63) that colour number c takes at column x of line y,
// counted from colour word 48 * (y - 1): c steps on by 16 words at up to
// three points along the line, which depend on c.
static constexpr int PhotoChromeEntry(int c, int x)
{
    int entry = c;
    if (x >= 4 * c) entry += 16;
    int second = c < 14 ? 4 * c + 76 : c == 14 ? 148 : 152;
    if (x >= second) entry += 16;
    if (c < 14 && x >= 176 + 10 * c - 6 * (c & 1)) entry += 16;
    return entry;
}

struct PhotoChromeEntries {
    uint8_t at[PCS_WIDTH][16];
};

static constexpr PhotoChromeEntries MakePhotoChromeEntries()
{
    PhotoChromeEntries table = {};
    for (int x = 0; x < PCS_WIDTH; x++)
        for (int c = 0; c < 16; c++) table.at[x][c] = (uint8_t)PhotoChromeEntry(c, x);
    return table;
}

static constexpr PhotoChromeEntries kPhotoChromeEntries = MakePhotoChromeEntries();

// One screen unpacked: the bitmap as the file stores it (all of plane 0,
// then plane 1, ...) and the colours as blue, green, red.
struct PhotoChromeScreen {
    uint8_t bitmap[ST_SCREEN_BYTES];
    uint16_t words[PCS_COLOUR_WORDS];
    uint32_t colours[PCS_COLOUR_WORDS];
};

// Unpacks a block into out (count items of itemBytes), zeroing what the
// block leaves.
static void UnpackWholeBlock(ByteReader* in, uint8_t* out, size_t count, int itemBytes)
{
    size_t filled = UnpackPhotoChromeBlock(in, out, count, itemBytes);
    memset(out + filled, 0, count * itemBytes - filled);
}

// Reads one screen's two blocks; with previous, XORs the bitmap (xorBitmap)
// and the colour words (xorColours) with it.
static void ReadPhotoChromeScreen(ByteReader* in, PhotoChromeScreen* screen, const PhotoChromeScreen* previous,
                                  int xorBitmap, int xorColours)
{
    uint8_t packedWords[2 * PCS_COLOUR_WORDS];
    UnpackWholeBlock(in, screen->bitmap, ST_SCREEN_BYTES, 1);
    UnpackWholeBlock(in, packedWords, PCS_COLOUR_WORDS, 2);
    for (int i = 0; i < PCS_COLOUR_WORDS; i++)
        screen->words[i] = (uint16_t)(packedWords[2 * i] << 8 | packedWords[2 * i + 1]);
    if (previous && xorBitmap)
        for (int i = 0; i < ST_SCREEN_BYTES; i++) screen->bitmap[i] ^= previous->bitmap[i];
    if (previous && xorColours)
        for (int i = 0; i < PCS_COLOUR_WORDS; i++) screen->words[i] ^= previous->words[i];
}

// Writes a colour of three bytes as four: the fourth is the next pixel's
// first, written after it.
static inline void PutFour(uint8_t* out, uint32_t colour)
{
    memcpy(out, &colour, 4);
}

static inline void PutThree(uint8_t* out, uint32_t colour)
{
    out[0] = (uint8_t)colour;
    out[1] = (uint8_t)(colour >> 8);
    out[2] = (uint8_t)(colour >> 16);
}

// The mean of two colours of three bytes each, rounded up, all three at once.
static inline uint32_t Mean(uint32_t a, uint32_t b)
{
    return (a | b) - (((a ^ b) & 0xFEFEFEu) >> 1);
}

LoadOutcome DecodePhotoChrome(ByteReader* in, int)
{
    ByteReader file = *in;
    if (!BeginDecode(&file, PCS_HEADER_BYTES)) return DecodeOutcome();
    Skip(&file, 4);
    unsigned mode = Get8(&file);
    Skip(&file, 1);

    int screens = mode ? 2 : 1;
    // Every byte of a screen is written as it is read.
    PhotoChromeScreen* screen =
        (PhotoChromeScreen*)AllocateDecodeMemory(screens, sizeof(PhotoChromeScreen), 0, ALLOCATE_UNFILLED);
    if (!screen) {
        return ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
    }
    ReadPhotoChromeScreen(&file, &screen[0], nullptr, 0, 0);
    if (screens == 2) ReadPhotoChromeScreen(&file, &screen[1], &screen[0], !(mode & 1), !(mode & 2));
    int cutShort = file.overrun;
    for (int s = 0; s < screens; s++) NoteColourWords(screen[s].words, PCS_COLOUR_WORDS);
    for (int s = 0; s < screens; s++) StWordsToPackedBgr(screen[s].words, PCS_COLOUR_WORDS, screen[s].colours);

    if (BeginDisplayImage(PCS_WIDTH, PCS_HEIGHT, 24, 4, PCS_HEADER_BYTES)) {
        size_t rowBytes = 3 * PCS_WIDTH;
        size_t rows = DisplayImageSize() / rowBytes;
        // Line 0 is black: the colour words serve lines 1-199.
        if (rows) memset(displayImage.bits, 0, rowBytes);
        const uint8_t* entries = &kPhotoChromeEntries.at[0][0];
        for (size_t y = 1; y < rows && y < PCS_HEIGHT; y++) {
            uint8_t* out = displayImage.bits + rowBytes * y;
            uint8_t first[PCS_WIDTH], second[PCS_WIDTH];
            PlaneLineToColours(screen[0].bitmap + ST_LINE_BYTES / 4 * y, PCS_PLANE_BYTES, first);
            const uint32_t* line = screen[0].colours + 48 * (y - 1);
            const int last = PCS_WIDTH - 1;
            const uint8_t* at = entries;
            if (screens == 1) {
                for (const uint8_t* c = first; c < first + last; c++, out += 3, at += 16) PutFour(out, line[at[*c]]);
                PutThree(out, line[at[first[last]]]);
                continue;
            }
            PlaneLineToColours(screen[1].bitmap + ST_LINE_BYTES / 4 * y, PCS_PLANE_BYTES, second);
            const uint32_t* other = screen[1].colours + 48 * (y - 1);
            int x = 0;
            for (; x + 4 <= last; x += 4, out += 12, at += 64) {
                PutFour(out, Mean(line[at[first[x]]], other[at[second[x]]]));
                PutFour(out + 3, Mean(line[at[16 + first[x + 1]]], other[at[16 + second[x + 1]]]));
                PutFour(out + 6, Mean(line[at[32 + first[x + 2]]], other[at[32 + second[x + 2]]]));
                PutFour(out + 9, Mean(line[at[48 + first[x + 3]]], other[at[48 + second[x + 3]]]));
            }
            for (; x < last; x++, out += 3, at += 16) PutFour(out, Mean(line[at[first[x]]], other[at[second[x]]]));
            PutThree(out, Mean(line[at[first[last]]], other[at[second[last]]]));
        }
        ShowDisplayImage();
        if (cutShort) ReportLoad(OUTCOME_CUT_SHORT, "The PhotoChrome picture is cut short");
    }
    free(screen);
    return DecodeOutcome();
}

static const FormatName kPhotoChromeNames[] = {
    {".pcs", 1 << 0, "image/x-pcs", "PhotoChrome picture"},
};
// Any file of the name: the format's refusal says what is wrong with one
// it cannot show.
static const FormatProbe kPhotoChromeProbes[] = {
    {.rule = 40, .size = {SIZE_ANY, 0}, .signatures = {}, .fits = nullptr},
};

const FormatRow kPhotoChromeFormat = {
    .name = "PhotoChrome",
    .kind = ANIMATION_NONE,
    .decode = DecodePhotoChrome,
    .largestFile = PHOTOCHROME_LARGEST_FILE,
    .refusal = PhotoChromeRefusal,
    .names = Table(kPhotoChromeNames),
    .probes = Table(kPhotoChromeProbes),
    .dialogLabel = "PhotoChrome",
};
