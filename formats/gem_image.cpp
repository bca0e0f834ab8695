// GEM Image (.img), the GEM desktop's bit image, with its XIMG extension.
//   0  words: version, header length in words, planes, pattern length,
//      pixel width and height in microns, line width in pixels, lines
//   16 XIMG: "XIMG", colour model (0: RGB), then for planes up to 8 one
//      red, green, blue triple of VDI intensities (0-1000) per pixel value
//   header length x 2: scan lines, top first. A scan line holds each
//      plane's (width + 7) / 8 bytes in turn (1-8 planes), or its pixels
//      as big-endian RGB 5-6-5 (16 planes), R G B (24) or x R G B (32),
//      the line filled up to a multiple of 16 pixels.
//   16 TIMG (true-colour desktop snapshots, 15 planes): "TIMG", 3, then
//      the bits of red, green and blue, 5 each; header length 14 words.
//      Its planes follow one another as those of 1-8 planes do; plane 0
//      is bit 0 of the pixel's 15-bit colour, red in bits 0-4, green 5-9,
//      blue 10-14.
//   A header of 9 words ends in a flag word: 1 marks a grey picture of 2-8
//   planes (pixel value 0 white, the highest black); 3 with 1 plane and a
//   pattern length of 3 marks B G R pixels, 3 bytes each, whose literal and
//   solid runs count pixels.
// Items: 00 00 FF n shows the next scan line n times; 00 00 n with n not FF
// keeps the next n + 1 bytes of the scan line as they were on the line
// before (snapshots of version 3 use it throughout); 00 n repeats the next
// pattern-length bytes n times; 80 n copies n bytes (80 00: 256); any
// other byte b is a solid run of b & 7F bytes of FF (bit 7 set) or 00.
// Runs may cross from one scan line into the next. Items that run out before the picture is
// full are read again in the layouts some writers used (see
// FindExactReading).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "formats/format_table.h"
#include "formats/gem_image_repair.h"
#include "formats/paint_formats.h"
#include "formats/planar_rows.h"
#include "image/decode_memory.h"
#include "image/display_image.h"
#include "image/platform.h"

enum {
    GEM_HEADER_WORDS = 8,
    XIMG_PALETTE_WORD = 11,
    TIMG_HEADER_WORDS = 14,
    // Most scan-line bytes one item can give: 255 lines of a line made of
    // 255-fold patterns of 8 bytes from 10 bytes of items.
    GEM_MOST_BYTES_PER_BYTE = 255 * 204,
    // The flag word closing a 9-word header.
    GEM_FLAG_HEADER_WORDS = 9,
    GEM_FLAG_GREY = 1,
    GEM_FLAG_BGR_PIXELS = 3,
};

struct GemHeader {
    uint32_t headerBytes;
    int planes;
    int patternLength;
    uint32_t width;
    uint32_t height;
    uint32_t pixelWidth;  // microns
    uint32_t pixelHeight;
    int ximg;
    int timg;       // 15 planes of 5-bit red, green and blue
    int grey;       // pixel values are grey levels
    int bgrPixels;  // B G R pixels whose runs count pixels
};

static int ReadGemHeader(ByteReader r, GemHeader* h)
{
    uint16_t version = Get16BE(&r);
    h->headerBytes = 2u * Get16BE(&r);
    h->planes = Get16BE(&r);
    h->patternLength = Get16BE(&r);
    h->pixelWidth = Get16BE(&r);
    h->pixelHeight = Get16BE(&r);
    h->width = Get16BE(&r);
    h->height = Get16BE(&r);
    h->ximg = h->timg = h->grey = h->bgrPixels = 0;
    if (h->headerBytes == 2 * GEM_FLAG_HEADER_WORDS) {
        uint16_t flag = Get16BE(&r);
        h->grey = flag == GEM_FLAG_GREY && h->planes >= 2 && h->planes <= 8;
        h->bgrPixels = flag == GEM_FLAG_BGR_PIXELS && h->planes == 1 && h->patternLength == 3;
    }
    if (h->headerBytes >= 2 * XIMG_PALETTE_WORD) {
        uint8_t tag[4];
        CopyBytes(&r, tag, 4);
        uint16_t model = Get16BE(&r);
        h->ximg = memcmp(tag, "XIMG", 4) == 0 && model == 0;
        if (memcmp(tag, "TIMG", 4) == 0 && model == 3 && h->headerBytes == 2 * TIMG_HEADER_WORDS &&
            h->planes == 15) {
            uint16_t red = Get16BE(&r), green = Get16BE(&r), blue = Get16BE(&r);
            h->timg = red == 5 && green == 5 && blue == 5;
        }
    }
    return !r.overrun && version >= 1 && version <= 3 && h->headerBytes >= 2 * GEM_HEADER_WORDS;
}

static int PlanesKnown(const GemHeader& h)
{
    int planes = h.planes;
    return (planes >= 1 && planes <= 8) || planes == 16 || planes == 24 || planes == 32 || h.timg;
}

// Bytes of one scan line, all planes together.
static uint64_t ScanLineBytes(const GemHeader& h)
{
    if (h.bgrPixels) return (uint64_t)h.width * 3;
    if (h.planes > 8 && !h.timg) return (uint64_t)(h.width + 15) / 16 * 16 * (h.planes / 8);
    return (uint64_t)(h.width + 7) / 8 * h.planes;
}

const char* GemImageRefusal(const uint8_t* bytes, uint32_t size)
{
    GemHeader h;
    if (!ReadGemHeader(MakeReader(bytes, size), &h) || h.headerBytes > size) return "Not a GEM Image";
    if (!PlanesKnown(h)) return "GEM Image of an unknown number of planes";
    if (h.width == 0 || h.height == 0) return "Not a GEM Image";
    if (!PlanarSizeShowable(h.width, h.height)) return "GEM Image too large to show";
    uint64_t data = size - h.headerBytes;
    if (ScanLineBytes(h) * h.height > data * GEM_MOST_BYTES_PER_BYTE) return "GEM Image is cut short";
    return nullptr;
}

// Colours of pixel values when the file gives none: black on white for one
// plane, the ST desktop's colours for 2 to 4, those and a grey ramp above.
static void SetDefaultColours(int planes, RGBQUAD* colours)
{
    static const uint16_t kLow[16] = {0x777, 0x700, 0x070, 0x770, 0x007, 0x707, 0x077, 0x555,
                                      0x333, 0x733, 0x373, 0x773, 0x337, 0x737, 0x377, 0x000};
    static const uint16_t kMedium[4] = {0x777, 0x700, 0x070, 0x000};
    static const uint16_t kMono[2] = {0x777, 0x000};
    const uint16_t* words = planes == 1 ? kMono : planes == 2 ? kMedium : kLow;
    int count = planes == 1 ? 2 : planes == 2 ? 4 : 16;
    for (int i = 0; i < 256; i++) {
        uint8_t grey = (uint8_t)(255 - i);
        colours[i].rgbRed = colours[i].rgbGreen = colours[i].rgbBlue = grey;
        colours[i].rgbReserved = 0;
    }
    for (int i = 0; i < count; i++) SetStColour(&colours[i], words[i]);
}

static uint8_t Intensity(uint16_t vdi)
{
    if (vdi > 1000) vdi = 1000;
    return (uint8_t)((vdi * 255 + 500) / 1000);
}

// The colours of a planar picture: a grey ramp where the flag word asks for
// one, XIMG's table, else 16 ST colour words closing a longer header (some
// ST programs write them so), else the defaults.
static void ReadGemColours(ByteReader file, const GemHeader& h, RGBQUAD* colours)
{
    SetDefaultColours(h.planes, colours);
    int count = 1 << h.planes;
    if (h.grey) {
        SetGreyRamp(colours, count);
        return;
    }
    if (h.ximg && (uint64_t)2 * XIMG_PALETTE_WORD + 6u * count <= h.headerBytes) {
        ByteReader table = SubReader(file, 2 * XIMG_PALETTE_WORD, 6u * count);
        for (int i = 0; i < count; i++) {
            colours[i].rgbRed = Intensity(Get16BE(&table));
            colours[i].rgbGreen = Intensity(Get16BE(&table));
            colours[i].rgbBlue = Intensity(Get16BE(&table));
        }
        return;
    }
    if (h.ximg || h.planes > 4 || h.headerBytes < 2 * GEM_HEADER_WORDS + 32) return;
    ByteReader words = SubReader(file, h.headerBytes - 32, 32);
    uint16_t stColours[16];
    for (uint16_t& w : stColours)
        if ((w = Get16BE(&words)) > 0x777 || (w & 0x888)) return;
    for (int i = 0; i < 16; i++) SetStColour(&colours[i], stColours[i]);
}

// Pixels about twice as tall as wide, as the ST's medium resolution has
// them (169 x 372 microns): shown at double height where the window
// corrects the aspect, as long as the doubled picture is still showable.
static int MediumPixels(const GemHeader& h)
{
    return h.pixelWidth > 0 && 10u * h.pixelHeight >= 18u * h.pixelWidth && 10u * h.pixelHeight <= 24u * h.pixelWidth &&
           PlanarSizeShowable(h.width, 2 * h.height);
}

// The picture being filled: one scan line at a time, shown as it completes.
struct GemScan {
    const GemHeader* h;
    const uint32_t* packed;  // 24-bit colours of a planar picture
    uint8_t* line;           // one scan line, all planes, and LINE_SPARE bytes
    uint8_t* indices;        // its colour numbers (5-8 planes)
    size_t lineBytes;
    size_t fill;             // bytes of line filled
    size_t unit;             // bytes a literal or solid run counts: 1, or 3 for B G R pixels
    int y;                   // the display line the scan line lands on
    int repeat;              // how many display lines it fills
    // Runs are cut where the line of their plane ends, every runLine bytes
    // of the scan line (0: runs cross freely).
    size_t runLine = 0;
    int dry = 0;             // 1: lines are counted, not shown
    // The scan line before, lineBytes bytes (zeros above the first line),
    // for the items that keep its bytes.
    uint8_t* previous = nullptr;
};

enum {
    // Bytes after the scan line that short runs may write over, whole words
    // at a time; they are rewritten before the line is shown.
    LINE_SPARE = 32,
};

// 8-bit levels of 5- and 6-bit guns.
struct GunTables {
    uint8_t five[32];
    uint8_t six[64];
};

static GunTables MakeGunTables()
{
    GunTables t = {};
    for (int i = 0; i < 32; i++) t.five[i] = (uint8_t)(i * 255 / 31);
    for (int i = 0; i < 64; i++) t.six[i] = (uint8_t)(i * 255 / 63);
    return t;
}

static const GunTables kGuns = MakeGunTables();

// The 24-bit pixel (blue in the low byte) of every 16-bit RGB 5-6-5 pixel,
// indexed by its two bytes as they lie in the file, the first (red and the
// top of green) in the low byte. Built on first use.
struct Rgb565Table {
    uint32_t value[65536];
};

static void FillRgb565Table(Rgb565Table* t)
{
    for (uint32_t i = 0; i < 65536; i++) {
        uint32_t high = i & 0xFF, low = i >> 8;
        t->value[i] = (uint32_t)kGuns.five[low & 31] | (uint32_t)kGuns.six[(high & 7) << 3 | low >> 5] << 8 |
                      (uint32_t)kGuns.five[high >> 3] << 16;
    }
}

static const uint32_t* Rgb565Pixels()
{
    static Rgb565Table table;
    static const int built = (FillRgb565Table(&table), 1);
    (void)built;
    return table.value;
}

// Writes width pixels, each as 4 bytes from pixel(in) whose fourth the next
// pixel overwrites, four to a turn; the last pixel byte by byte. step: the
// bytes of one pixel in the line.
template <size_t Step, typename Pixel>
static void PutPixelWords(const uint8_t* in, uint8_t* out, uint32_t width, Pixel pixel)
{
    uint32_t x = 0;
    for (; x + 4 < width; x += 4, in += 4 * Step, out += 12) {
        uint32_t a = pixel(in), b = pixel(in + Step), c = pixel(in + 2 * Step), d = pixel(in + 3 * Step);
        memcpy(out, &a, 4);
        memcpy(out + 3, &b, 4);
        memcpy(out + 6, &c, 4);
        memcpy(out + 9, &d, 4);
    }
    for (; x + 1 < width; x++, in += Step, out += 3) {
        uint32_t a = pixel(in);
        memcpy(out, &a, 4);
    }
    uint32_t last = pixel(in);
    out[0] = (uint8_t)last;
    out[1] = (uint8_t)(last >> 8);
    out[2] = (uint8_t)(last >> 16);
}

// The 24-bit pixel (blue in the low byte) of every 15-bit TIMG colour, red
// in its low 5 bits; each gun widened as v * 8 + v / 4. Built on first use.
struct Rgb555Table {
    uint32_t value[32768];
};

static void FillRgb555Table(Rgb555Table* t)
{
    for (uint32_t i = 0; i < 32768; i++) {
        uint32_t red = i & 31, green = i >> 5 & 31, blue = i >> 10;
        t->value[i] = (blue * 8 + blue / 4) | (green * 8 + green / 4) << 8 | (red * 8 + red / 4) << 16;
    }
}

static const uint32_t* Rgb555Pixels()
{
    static Rgb555Table table;
    static const int built = (FillRgb555Table(&table), 1);
    (void)built;
    return table.value;
}

// lane[b]: the 8 bits of b, leftmost (bit 7) first, as eight 16-bit lanes
// of 0 or 1 in two words (pixels 0-3, then 4-7).
struct LaneTable {
    uint64_t lane[256][2];
};

static LaneTable MakeLaneTable()
{
    LaneTable t = {};
    for (int b = 0; b < 256; b++)
        for (int i = 0; i < 8; i++)
            if (b >> (7 - i) & 1) t.lane[b][i / 4] |= (uint64_t)1 << (16 * (i % 4));
    return t;
}

static const LaneTable kLanes = MakeLaneTable();

// One TIMG scan line: 15 planes of planeBytes bytes each, width pixels out
// as B G R. Eight pixels' colours are gathered at once, one plane a turn.
static void ShowTimgLine(const uint8_t* in, size_t planeBytes, uint32_t width, uint8_t* out)
{
    const uint32_t* rgb = Rgb555Pixels();
    for (uint32_t x = 0; x < width; x += 8) {
        size_t column = x / 8;
        uint64_t low = 0, high = 0;
        for (int plane = 0; plane < 15; plane++) {
            const uint64_t* lane = kLanes.lane[in[plane * planeBytes + column]];
            low |= lane[0] << plane;
            high |= lane[1] << plane;
        }
        uint32_t count = width - x < 8 ? width - x : 8;
        for (uint32_t i = 0; i < count; i++, out += 3) {
            uint32_t colour = rgb[(i < 4 ? low >> (16 * i) : high >> (16 * (i - 4))) & 0x7FFF];
            out[0] = (uint8_t)colour;
            out[1] = (uint8_t)(colour >> 8);
            out[2] = (uint8_t)(colour >> 16);
        }
    }
}

// The line buffer holds LINE_SPARE bytes more than a line, so that a pixel
// may be read as a whole word.
static void ShowTrueColourLine(const GemScan& s, uint8_t* out)
{
    const uint8_t* in = s.line;
    uint32_t width = s.h->width;
    if (s.h->timg) {
        ShowTimgLine(in, s.lineBytes / 15, width, out);
    } else if (s.h->bgrPixels) {
        memcpy(out, in, (size_t)width * 3);
    } else if (s.h->planes == 16) {
        const uint32_t* t = Rgb565Pixels();
        PutPixelWords<2>(in, out, width, [t](const uint8_t* p) {
            uint16_t v;
            memcpy(&v, p, 2);
            return t[v];
        });
    } else if (s.h->planes == 24) {
        // R G B read as a big-endian word from red on.
        PutPixelWords<3>(in, out, width, [](const uint8_t* p) {
            uint32_t v;
            memcpy(&v, p, 4);
            return __builtin_bswap32(v) >> 8;
        });
    } else {
        // x R G B: the word read big-endian, x lands in the fourth byte.
        PutPixelWords<4>(in, out, width, [](const uint8_t* p) {
            uint32_t v;
            memcpy(&v, p, 4);
            return __builtin_bswap32(v);
        });
    }
}

static void ShowScanLine(GemScan* s)
{
    uint8_t* out = s->dry ? nullptr : DisplayLine(s->y);
    if (out) {
        if (s->h->planes > 8 || s->h->bgrPixels) {
            ShowTrueColourLine(*s, out);
        } else {
            size_t planeBytes = s->lineBytes / s->h->planes;
            PutPlanarLine(s->y, s->line, planeBytes, s->h->planes, planeBytes, s->packed, s->indices);
        }
        RepeatLine(s->y, s->repeat - 1);
    }
    if (s->previous) memcpy(s->previous, s->line, s->lineBytes);
    s->y += s->repeat;
    s->repeat = 1;
    s->fill = 0;
}

// Room left in the scan line.
static size_t Room(const GemScan& s)
{
    return s.lineBytes - s.fill;
}

static void LineFilled(GemScan* s, size_t count)
{
    s->fill += count;
    if (s->fill == s->lineBytes) ShowScanLine(s);
}

// The bytes of a run of count that land: all, or where runs are cut at
// their plane's line end, those up to it.
static size_t RunBytes(const GemScan& s, size_t count)
{
    if (!s.runLine) return count;
    size_t left = s.runLine - s.fill % s.runLine;
    return count < left ? count : left;
}

// count bytes of value.
static void PutSolid(GemScan* s, uint8_t value, size_t count)
{
    count = RunBytes(*s, count);
    while (count && s->y < (int)s->h->height) {
        size_t n = count < Room(*s) ? count : Room(*s);
        memset(s->line + s->fill, value, n);
        count -= n;
        LineFilled(s, n);
    }
}

// count bytes from the reader.
static void PutLiteral(GemScan* s, ByteReader* in, size_t count)
{
    size_t dropped = count - RunBytes(*s, count);
    count -= dropped;
    while (count && s->y < (int)s->h->height) {
        size_t n = count < Room(*s) ? count : Room(*s);
        CopyBytes(in, s->line + s->fill, n);
        count -= n;
        LineFilled(s, n);
    }
    Skip(in, count + dropped);
}

// total bytes of pattern[0..length) repeated from its first byte on, to at
// (which has room for 8 bytes more; pattern may be read 1 byte past its
// end): patterns of 1, 2, 4 or 8 bytes a word at a time, 3 bytes (an R G B
// pixel) as overlapping words, others as one copy doubled until the run is
// filled.
static void FillPattern(uint8_t* at, const uint8_t* pattern, size_t length, size_t total)
{
    if (length == 0 || total == 0) return;
    uint64_t word;
    switch (length) {
    case 1: word = pattern[0] * 0x0101010101010101ull; break;
    case 2: {
        uint16_t v;
        memcpy(&v, pattern, 2);
        word = v * 0x0001000100010001ull;
        break;
    }
    case 3: {
        uint32_t v;
        memcpy(&v, pattern, 4);
        for (size_t i = 0; i < total; i += 3) memcpy(at + i, &v, 4);
        return;
    }
    case 4: {
        uint32_t v;
        memcpy(&v, pattern, 4);
        word = v * 0x0000000100000001ull;
        break;
    }
    case 8: memcpy(&word, pattern, 8); break;
    default: {
        size_t seed = total < length ? total : length;
        memcpy(at, pattern, seed);
        for (size_t w = seed; w < total; w *= 2) memcpy(at + w, at, w < total - w ? w : total - w);
        return;
    }
    }
    for (size_t i = 0; i < total; i += 8) memcpy(at + i, &word, 8);
}

// times copies of pattern[0..length), which may cross into the next lines.
static void PutPattern(GemScan* s, const uint8_t* pattern, size_t length, size_t times)
{
    if (length == 1) {
        PutSolid(s, pattern[0], times);
        return;
    }
    size_t total = RunBytes(*s, length * times), done = 0;
    while (done < total && s->y < (int)s->h->height) {
        size_t n = total - done < Room(*s) ? total - done : Room(*s);
        uint8_t* at = s->line + s->fill;
        size_t phase = done % length;
        size_t seed = n < length ? n : length;
        for (size_t i = 0; i < seed; i++) at[i] = pattern[(phase + i) % length];
        for (size_t w = seed; w < n; w *= 2) memcpy(at + w, at, w < n - w ? w : n - w);
        done += n;
        LineFilled(s, n);
    }
}

// The bytes (or pixels) of a literal run of count n: 80 00 stands for 256.
static size_t LiteralCount(uint8_t n)
{
    return n ? n : 256;
}

// count bytes kept from the scan line before, which may cross into the next
// lines (whose line before is then the one just finished).
static void PutKept(GemScan* s, size_t count)
{
    count = RunBytes(*s, count);
    while (count && s->y < (int)s->h->height) {
        size_t n = count < Room(*s) ? count : Room(*s);
        if (s->previous)
            memcpy(s->line + s->fill, s->previous + s->fill, n);
        else
            memset(s->line + s->fill, 0, n);
        count -= n;
        LineFilled(s, n);
    }
}

// A literal run: short ones byte by byte, longer ones in one copy.
static void PutShortLiteral(GemScan* s, ByteReader* in, size_t count)
{
    if (count > 8 || count > Room(*s) || s->runLine) {
        PutLiteral(s, in, count);
        return;
    }
    uint8_t* at = s->line + s->fill;
    for (size_t i = 0; i < count; i++) at[i] = Get8(in);
    LineFilled(s, count);
}

// The items while the file holds every byte of the next one and 32 bytes
// more: each run that ends inside the scan line is laid down in place,
// short ones a word at a time; one that reaches past the line goes through
// the line-by-line steps above.
static void DecodeWholeItems(ByteReader* in, GemScan* s, size_t patternLength)
{
    size_t longest = 256 * s->unit > patternLength ? 256 * s->unit : patternLength;
    size_t spare = 2 + longest + 32;
    const uint8_t* p = Peek(in, spare + 1);
    if (!p) return;
    const uint8_t* last = p + (Remaining(in) - spare);
    uint8_t* line = s->line;
    uint8_t* end = line + s->lineBytes;
    uint8_t* at = line + s->fill;
    int height = (int)s->h->height;
    while (p < last && s->y < height) {
        uint8_t b = *p;
        if (b & 0x7F) {
            // A solid run of 00 or FF.
            size_t n = (b & 0x7F) * s->unit;
            uint64_t v = (uint64_t)0 - (b >> 7);
            p++;
            if (n > (size_t)(end - at)) {
                s->fill = (size_t)(at - line);
                PutSolid(s, (uint8_t)v, n);
                at = line + s->fill;
                continue;
            }
            if (n <= 32) {
                memcpy(at, &v, 8);
                memcpy(at + 8, &v, 8);
                memcpy(at + 16, &v, 8);
                memcpy(at + 24, &v, 8);
            } else {
                memset(at, (uint8_t)v, n);
            }
            at += n;
        } else if (b) {
            // 80 n: a literal run.
            size_t n = LiteralCount(p[1]) * s->unit;
            p += 2;
            if (n > (size_t)(end - at)) {
                s->fill = (size_t)(at - line);
                in->position = (size_t)(p - in->base);
                PutLiteral(s, in, n);
                p = in->base + in->position;
                at = line + s->fill;
                continue;
            }
            if (n <= 16)
                memcpy(at, p, 16);
            else if (n <= 32)
                memcpy(at, p, 32);
            else
                memcpy(at, p, n);
            at += n;
            p += n;
        } else if (p[1]) {
            // 00 n: a pattern run.
            size_t times = p[1], total = times * patternLength;
            const uint8_t* pattern = p + 2;
            p += 2 + patternLength;
            if (total > (size_t)(end - at)) {
                s->fill = (size_t)(at - line);
                PutPattern(s, pattern, patternLength, times);
                at = line + s->fill;
                continue;
            }
            FillPattern(at, pattern, patternLength, total);
            at += total;
        } else if (p[2] != 0xFF) {
            // 00 00 n: n + 1 bytes as on the line before.
            size_t n = (size_t)p[2] + 1;
            p += 3;
            if (n > (size_t)(end - at) || !s->previous) {
                s->fill = (size_t)(at - line);
                PutKept(s, n);
                at = line + s->fill;
                continue;
            }
            memcpy(at, s->previous + (at - line), n);
            at += n;
        } else {
            // 00 00 FF n: the next scan line shown n times.
            if (at == line && p[3]) s->repeat = p[3];
            p += 4;
            continue;
        }
        if (at == end) {
            s->fill = s->lineBytes;
            ShowScanLine(s);
            at = line;
        }
    }
    s->fill = (size_t)(at - line);
    in->position = (size_t)(p - in->base);
}

// Reads the items into the picture. Returns 1 when they filled every line
// of it, 0 when they ran out first.
static int DecodeItems(ByteReader* in, GemScan* s)
{
    size_t patternLength = (size_t)s->h->patternLength;
    uint8_t pattern[255];
    if (patternLength > sizeof pattern) patternLength = sizeof pattern;
    if (s->previous && s->y == 0 && s->fill == 0) memset(s->previous, 0, s->lineBytes);
    if (!s->runLine) DecodeWholeItems(in, s, patternLength);
    while (s->y < (int)s->h->height && !AtEnd(in)) {
        uint8_t b = Get8(in);
        if (b == 0) {
            uint8_t n = Get8(in);
            if (n == 0) {
                uint8_t flag = Get8(in);
                if (flag != 0xFF) {
                    PutKept(s, (size_t)flag + 1);
                    continue;
                }
                uint8_t times = Get8(in);
                if (s->fill == 0 && times > 0) s->repeat = times;
                continue;
            }
            CopyBytes(in, pattern, patternLength);
            PutPattern(s, pattern, patternLength, n);
        } else if (b == 0x80) {
            size_t n = LiteralCount(Get8(in)) * s->unit;
            PutShortLiteral(s, in, n < Remaining(in) ? n : Remaining(in));
        } else {
            PutSolid(s, b & 0x80 ? 0xFF : 0x00, (b & 0x7F) * s->unit);
        }
    }
    int filled = s->y >= (int)s->h->height;
    // A scan line that the data left unfinished is shown as far as it went.
    if (s->fill && s->y < (int)s->h->height) {
        memset(s->line + s->fill, 0, s->lineBytes - s->fill);
        ShowScanLine(s);
    }
    return filled;
}

// Items that run out before the picture is full were read in the wrong
// layout when another reading fills it exactly and uses up the data (at
// most a pad byte or two left). Writers that pack each plane's line on its
// own, and let the count of its last run reach past the line's end, meant
// the run to stop there: carried into the next plane, the bytes shear the
// picture and the data end lines early. 24-bit lines were written by some
// programs with exactly the width's pixels, not filled up to a multiple of
// 16. Returns 1 and sets scan's layout to the reading that comes out
// exactly, else 0.
static int FindExactReading(ByteReader data, GemScan* scan)
{
    const GemHeader& h = *scan->h;
    int chunky = h.planes > 8 || h.bgrPixels;
    struct Layout {
        size_t lineBytes, runLine;
    } layouts[2];
    int count = 0;
    if (h.planes == 24 && h.width % 16) layouts[count++] = {(size_t)h.width * 3, 0};
    layouts[count++] = {scan->lineBytes, chunky && !h.timg ? scan->lineBytes : scan->lineBytes / h.planes};
    for (int i = 0; i < count; i++) {
        GemScan trial = *scan;
        trial.lineBytes = layouts[i].lineBytes;
        trial.runLine = layouts[i].runLine;
        trial.dry = 1;
        ByteReader items = data;
        if (DecodeItems(&items, &trial) && Remaining(&items) <= 2) {
            scan->lineBytes = layouts[i].lineBytes;
            scan->runLine = layouts[i].runLine;
            return 1;
        }
    }
    return 0;
}

// Sets lines from y on to colour (24 bits) or to zeros (colour null): the
// first one pixel by pixel, doubled, the others copied from it.
static void FillLines(int y, const RGBQUAD* colour)
{
    uint8_t* first = DisplayLine(y);
    if (!first) return;
    size_t bytes = DisplayLineBytes();
    if (!colour) {
        memset(first, 0, bytes);
    } else {
        size_t pixels = bytes / 3 * 3;
        uint8_t pixel[3] = {colour->rgbBlue, colour->rgbGreen, colour->rgbRed};
        memcpy(first, pixel, pixels < 3 ? pixels : 3);
        for (size_t w = 3; w < pixels; w *= 2) memcpy(first + w, first, w < pixels - w ? w : pixels - w);
    }
    for (uint8_t* out = DisplayLine(++y); out; out = DisplayLine(++y)) memcpy(out, first, bytes);
}

LoadOutcome DecodeGemImage(ByteReader* file, int)
{
    if (!BeginDecode(file, 2 * GEM_HEADER_WORDS)) return DecodeOutcome();
    GemHeader h;
    if (!ReadGemHeader(*file, &h) || GemImageRefusal(file->base, (uint32_t)file->length)) return DecodeOutcome();

    int chunky = h.planes > 8 || h.bgrPixels;
    RGBQUAD colours[256];
    memset(colours, 0, sizeof colours);
    if (!chunky) ReadGemColours(*file, h, colours);
    size_t lineBytes = (size_t)ScanLineBytes(h);
    uint8_t* line = (uint8_t*)AllocateDecodeMemory(1, lineBytes, LINE_SPARE, ALLOCATE_ZEROED);
    uint8_t* indices = (uint8_t*)AllocateDecodeMemory(((uint64_t)h.width + 7) / 8, 8, 8, ALLOCATE_ZEROED);
    uint8_t* previous = (uint8_t*)AllocateDecodeMemory(1, lineBytes, LINE_SPARE, ALLOCATE_ZEROED);
    if (!line || !indices || !previous) {
        free(line);
        free(indices);
        free(previous);
        return ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
    }
    int bitCount = chunky ? 24 : PlanarBitCount(h.planes);
    int planes = h.bgrPixels ? 24 : h.planes;
    if (BeginDisplayImage((int32_t)h.width, (int32_t)h.height, bitCount, planes, (int)h.headerBytes)) {
        if (bitCount <= 4) memcpy(displayImage.palette, colours, sizeof(RGBQUAD) << bitCount);
        if (MediumPixels(h)) displayImage.isMediumRes = 1;
        ByteReader data = SubReader(*file, h.headerBytes, file->length);
        uint32_t packed[256];
        if (bitCount == 24 && !chunky) PackColours(colours, packed);
        GemScan scan = {&h, packed, line, indices, lineBytes, 0, h.bgrPixels ? 3u : 1u, 0, 1};
        scan.previous = previous;
        GemScan fresh = scan;
        int filled = DecodeItems(&data, &scan);
        // Items that fill the picture with data to spare may have lost
        // their CR bytes.
        std::vector<uint8_t> repaired;
        int spare = scan.y >= (int)h.height && Remaining(&data) > 2;
        GemPlanarShape shape = {h.width, h.height, h.planes, h.patternLength};
        if (spare && !chunky &&
            RepairGemLostCrs(SubReader(*file, h.headerBytes, file->length), shape, colours, &repaired)) {
            ByteReader items = MakeReader(repaired.data(), repaired.size());
            scan = GemScan{&h, packed, line, indices, lineBytes, 0, 1, 0, 1};
            scan.previous = previous;
            DecodeItems(&items, &scan);
        } else if (!filled && FindExactReading(SubReader(*file, h.headerBytes, file->length), &fresh)) {
            ByteReader items = SubReader(*file, h.headerBytes, file->length);
            scan = fresh;
            DecodeItems(&items, &scan);
        }
        // Lines the data does not reach show pixel value 0.
        FillLines(scan.y, bitCount == 24 && !chunky ? &colours[0] : nullptr);
        ShowDisplayImage();
    }
    free(line);
    free(indices);
    free(previous);
    return DecodeOutcome();
}

// XIMG's own mark, and the version and header length words of the images
// of 8 and 9 header words.
static const MagicMatch kGemImageMagic[] = {
    {"string", 16, "XIMG"},
    {"big32", 0, "0x00010008"},
    {"big32", 0, "0x00010009"},
};
static const FormatName kGemImageNames[] = {
    {".img", 1 << 0, "image/x-gem", "GEM bit image", Table(kGemImageMagic)},
    {".icn", 1 << 0, "image/x-gem", "GEM bit image", Table(kGemImageMagic)},
};
// GEM Image and XIMG, of any size the format can hold.
static const FormatProbe kGemImageProbes[] = {
    {.rule = 24, .size = {SIZE_ANY, 0}, .signatures = {}, .fits = nullptr},
};

const FormatRow kGemImageFormat = {
    .name = "GEM Image",
    .kind = ANIMATION_NONE,
    .decode = DecodeGemImage,
    // The largest size shown (16 million pixels) at 32 planes, stored
    // without runs.
    .largestFile = 65 * 1024 * 1024,
    .refusal = GemImageRefusal,
    .names = Table(kGemImageNames),
    .probes = Table(kGemImageProbes),
    .dialogLabel = "GEM Image",
};
