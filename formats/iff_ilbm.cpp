// IFF ILBM pictures (.iff, .lbm, and Degas Elite's blocks .bl1-.bl3):
//   "FORM", length, "ILBM", then chunks of a 4-letter id, a big-endian
//   length and the data, padded to an even length (some ST programs leave
//   the pad byte out, so both places are tried).
//   BMHD  width, height, x, y (words), planes, masking, compression (bytes)
//   CMAP  red, green, blue bytes per colour
//   BODY  rows top first, each plane's ((width + 15) / 16) words in turn
//         (and a mask plane when masking is 1): stored (compression 0),
//         ByteRun1 (1: PackBits, see formats/pack_bits.h; a run may go on
//         from one row into the next), or Deluxe Paint ST's
//         vertical runs (2: one VDAT chunk per plane, see UnpackVdat)
//   RAST  the ST's raster palettes: per entry a line word and 16 colour
//         words, in force from that line down (see RasterSchedule)
// A picture without a CMAP shows a grey ramp: colour 0 white, the highest
// colour black (as the ST's monochrome screen shows 0 and 1), the same
// 8-bit greys at every colour scale.
// Up to 4 planes are shown with the ST's colours (each CMAP value's top 3
// bits, as the ST's palette holds them, and the STE's fourth bit where the
// CMAP holds 4-bit levels); 5 to 8 planes and RAST pictures at 24 bits.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "formats/format_table.h"
#include "formats/pack_bits.h"
#include "formats/paint_formats.h"
#include "formats/planar_rows.h"
#include "image/decode_memory.h"
#include "image/display_image.h"
#include "image/platform.h"

enum {
    IFF_FORM_HEADER = 12,
    BMHD_BYTES = 20,
    RAST_ENTRY_BYTES = 34,
    IFF_MOST_PLANES = 8,
    // ByteRun1 gives at most 128 bytes for 2; vertical runs 65535 words for 4.
    IFF_MOST_BYTES_PER_BYTE = 32768,
};

// A raster palette: the line it takes effect on, and where it lies in the chunk.
struct RasterEntry {
    uint32_t line;
    size_t at;
};

struct IlbmPicture {
    uint32_t width;
    uint32_t height;
    int planes;
    int masking;
    int compression;
    int haveHeader;
    ByteReader cmap;
    ByteReader body;
    ByteReader rast;
    int flags;           // BMHD's flags byte: 0x80, the CMAP holds 8-bit levels
    int aspectX, aspectY;
    int haveCamg;
    uint32_t camg;       // the Amiga's display mode
    // The last per-line palette chunk before the BODY: SHAM, CTBL/BEAM or PCHG.
    char lineKind;       // 'S', 'C', 'P' or 0
    ByteReader lines;
};

static int IsChunkId(const ByteReader& r, size_t at)
{
    ByteReader head = SubReader(r, at, 8);
    const uint8_t* id = Peek(&head, 8);
    if (!id) return 0;
    for (int i = 0; i < 4; i++) {
        uint8_t c = id[i];
        if (c < 0x20 || c > 0x7E) return 0;
    }
    return 1;
}

// Walks the chunks after the FORM header up to the file's end (a FORM
// length that counts wrong is not trusted) and notes the ones used.
static void FindChunks(const uint8_t* bytes, uint32_t size, IlbmPicture* p)
{
    memset(p, 0, sizeof *p);
    ByteReader file = MakeReader(bytes, size);
    size_t at = IFF_FORM_HEADER;
    while (IsChunkId(file, at)) {
        ByteReader head = SubReader(file, at, 8);
        uint8_t id[4];
        CopyBytes(&head, id, 4);
        uint32_t length = Get32BE(&head);
        size_t dataAt = at + 8;
        ByteReader data = SubReader(file, dataAt, length);
        if (!memcmp(id, "BMHD", 4) && data.length >= BMHD_BYTES) {
            p->width = Get16BE(&data);
            p->height = Get16BE(&data);
            Skip(&data, 4);
            p->planes = Get8(&data);
            p->masking = Get8(&data);
            p->compression = Get8(&data);
            p->flags = Get8(&data);
            Skip(&data, 2);
            p->aspectX = Get8(&data);
            p->aspectY = Get8(&data);
            p->haveHeader = 1;
        } else if (!memcmp(id, "CMAP", 4)) {
            p->cmap = data;
        } else if (!memcmp(id, "CAMG", 4) && data.length >= 4 && !p->body.base) {
            p->camg = Get32BE(&data);
            p->haveCamg = 1;
        } else if (!p->body.base && (!memcmp(id, "SHAM", 4) || !memcmp(id, "PCHG", 4) ||
                                     ((!memcmp(id, "CTBL", 4) || !memcmp(id, "BEAM", 4)) && p->haveHeader))) {
            p->lineKind = id[0] == 'B' ? 'C' : (char)id[0];
            p->lines = data;
        } else if (!memcmp(id, "BODY", 4)) {
            p->body = data;
        } else if (!memcmp(id, "RAST", 4)) {
            // Some files hold one RAST chunk per palette: the first counts.
            if (!p->rast.base) p->rast = data;
        }
        if (length > size - dataAt) break;
        size_t next = dataAt + length;
        if ((length & 1) && !(IsChunkId(file, next) && !IsChunkId(file, next + 1))) next++;
        at = next;
    }
}

static int LooksLikeIlbm(const uint8_t* bytes, uint32_t size)
{
    return size >= IFF_FORM_HEADER && !memcmp(bytes, "FORM", 4) && !memcmp(bytes + 8, "ILBM", 4);
}

static uint64_t PlaneRowBytes(const IlbmPicture& p)
{
    return (uint64_t)(p.width + 15) / 16 * 2;
}

static int StoredPlanes(const IlbmPicture& p)
{
    return p.planes + (p.masking == 1 ? 1 : 0);
}

static const char* AmigaModeRefusal(const IlbmPicture& p);

const char* IffIlbmRefusal(const uint8_t* bytes, uint32_t size)
{
    if (!LooksLikeIlbm(bytes, size)) return "Not an IFF picture";
    IlbmPicture p;
    FindChunks(bytes, size, &p);
    if (!p.haveHeader || !p.body.base) return "The IFF picture has no picture data";
    if (p.planes < 1 || p.planes > IFF_MOST_PLANES) return "IFF picture of an unknown number of planes";
    if (p.compression > 2) return "IFF picture of an unknown compression";
    if (p.width == 0 || p.height == 0) return "The IFF picture is empty: its width or height is 0";
    if (!PlanarSizeShowable(p.width, p.height)) return "IFF picture too large to show";
    uint64_t raw = PlaneRowBytes(p) * StoredPlanes(p) * p.height;
    uint64_t most = p.compression == 0 ? p.body.length + PlaneRowBytes(p) * StoredPlanes(p)
                                       : (uint64_t)p.body.length * IFF_MOST_BYTES_PER_BYTE;
    if (raw > most) return "The IFF picture is cut short";
    return AmigaModeRefusal(p);
}

// One plane of vertical runs: a VDAT chunk holds a word (2 + the number of
// command bytes), the command bytes and then data words. Command 0: a word
// n, then n words as they are; 1: a word n, then one word n times; -n: n
// words as they are; n above 1: the next word n times. The words run down
// each 16-pixel column of the plane in turn, top to bottom.
struct VdatCursor {
    uint8_t* plane;       // the plane's first row in the unpacked body
    size_t rowStride;     // bytes from one row to the next
    uint32_t height;
    uint32_t columns;
    uint64_t done;        // words written
};

static void PutVdatWord(VdatCursor* c, uint16_t word)
{
    uint64_t total = (uint64_t)c->columns * c->height;
    if (c->done >= total) return;
    uint32_t column = (uint32_t)(c->done / c->height), row = (uint32_t)(c->done % c->height);
    uint8_t* at = c->plane + (size_t)row * c->rowStride + 2 * column;
    at[0] = (uint8_t)(word >> 8);
    at[1] = (uint8_t)word;
    c->done++;
}

static void UnpackVdat(ByteReader chunk, VdatCursor* c)
{
    uint16_t commandCount = Get16BE(&chunk);
    if (commandCount < 2) return;
    ByteReader commands = SubReader(chunk, 2, commandCount - 2u);
    ByteReader words = SubReader(chunk, commandCount, chunk.length);
    uint64_t total = (uint64_t)c->columns * c->height;
    while (!AtEnd(&commands) && c->done < total) {
        int command = (int8_t)Get8(&commands);
        if (command == 0 || command == 1) {
            uint32_t n = Get16BE(&words);
            if (command == 0) {
                for (uint32_t i = 0; i < n && c->done < total; i++) PutVdatWord(c, Get16BE(&words));
            } else {
                uint16_t w = Get16BE(&words);
                for (uint32_t i = 0; i < n && c->done < total; i++) PutVdatWord(c, w);
            }
        } else if (command < 0) {
            for (int i = 0; i < -command && c->done < total; i++) PutVdatWord(c, Get16BE(&words));
        } else {
            uint16_t w = Get16BE(&words);
            for (int i = 0; i < command && c->done < total; i++) PutVdatWord(c, w);
        }
        if (words.overrun) return;
    }
}

// The BODY of a vertically packed picture: one "VDAT" chunk per plane.
static void UnpackVertical(ByteReader body, const IlbmPicture& p, uint8_t* out)
{
    size_t planeBytes = (size_t)PlaneRowBytes(p);
    size_t rowStride = planeBytes * StoredPlanes(p);
    for (int plane = 0; plane < p.planes && Remaining(&body) >= 8; plane++) {
        uint8_t id[4];
        CopyBytes(&body, id, 4);
        uint32_t length = Get32BE(&body);
        if (memcmp(id, "VDAT", 4)) return;
        ByteReader chunk = SubReader(body, body.position, length);
        VdatCursor c = {out + plane * planeBytes, rowStride, p.height, (uint32_t)(planeBytes / 2), 0};
        UnpackVdat(chunk, &c);
        Skip(&body, length + (length & 1));
    }
}

// Colour i of the CMAP, as 8-bit guns (missing colours black).
static void CmapColour(ByteReader cmap, int i, uint8_t rgb[3])
{
    Skip(&cmap, 3u * i);
    for (int g = 0; g < 3; g++) rgb[g] = Get8(&cmap);
}

static void SetRgb(RGBQUAD* c, uint8_t r, uint8_t g, uint8_t b)
{
    c->rgbRed = r;
    c->rgbGreen = g;
    c->rgbBlue = b;
    c->rgbReserved = 0;
}

// Whether a CMAP value is a 4-bit STE level written out at 8 bits: the
// level in the high nibble, the low nibble 0 or the level again.
static int IsFourBitLevel(uint8_t value)
{
    return (value & 15) == 0 || (value & 15) == value >> 4;
}

// The ST colour words of a CMAP of up to 16 colours. Each value's top 3
// bits are the ST's gun; when every value is a 4-bit level and one of them
// is odd, the picture was made for the STE, and bit 4 (the level's lowest
// bit) goes where the STE keeps it, in bit 3 of the gun.
static void CmapWords(ByteReader cmap, int count, uint16_t* words)
{
    int fourBit = 1, odd = 0;
    uint8_t rgb[16][3];
    for (int i = 0; i < count; i++) {
        CmapColour(cmap, i, rgb[i]);
        for (int g = 0; g < 3; g++) {
            fourBit &= IsFourBitLevel(rgb[i][g]);
            odd |= (rgb[i][g] >> 4) & 1;
        }
    }
    int ste = fourBit && odd;
    for (int i = 0; i < count; i++) {
        uint16_t word = 0;
        for (int g = 0; g < 3; g++) {
            unsigned gun = rgb[i][g] >> 5;
            if (ste) gun |= (rgb[i][g] & 16) >> 1;
            word = (uint16_t)(word << 4 | gun);
        }
        words[i] = word;
    }
}

// Notes count ST colour words for the STE check.
static void NoteWords(const uint16_t* words, int count)
{
    uint8_t bytes[2 * 16];
    for (int i = 0; i < count; i++) {
        bytes[2 * i] = (uint8_t)(words[i] >> 8);
        bytes[2 * i + 1] = (uint8_t)words[i];
    }
    NoteStColourWords(MakeReader(bytes, 2u * count), (size_t)count);
}

// The colours before any raster palette. Every colour word the picture
// shows (the CMAP's and, with raster, every raster palette's) is noted for
// the STE check before a colour is made from any of them.
static void ReadColours(const IlbmPicture& p, int raster, RGBQUAD* colours)
{
    memset(colours, 0, 256 * sizeof(RGBQUAD));
    int count = 1 << p.planes;
    if (raster)
        for (size_t e = 0; e < p.rast.length / RAST_ENTRY_BYTES; e++)
            NoteStColourWords(SubReader(p.rast, e * RAST_ENTRY_BYTES + 2, 32), 16);
    if (p.cmap.base && p.planes <= 4) {
        uint16_t words[16];
        CmapWords(p.cmap, count, words);
        NoteWords(words, count);
        for (int i = 0; i < count; i++) SetStColour(&colours[i], words[i]);
        return;
    }
    // More than 16 colours are the CMAP's own 8-bit guns.
    for (int i = 0; i < count; i++) {
        uint8_t rgb[3];
        CmapColour(p.cmap, i, rgb);
        SetRgb(&colours[i], rgb[0], rgb[1], rgb[2]);
    }
    // A picture without colours of its own: black on white, or a grey ramp.
    if (!p.cmap.base) SetGreyRamp(colours, count);
}

// The raster entries in the order they take effect. Each is in force from
// the line it names down to the next named line, whatever its place in the
// chunk (entries stand out of order in real files: 0, 102, 171, 69); of
// several naming one line the last in the chunk holds, as a raster routine
// that sets them in turn leaves it. A chunk of exactly one entry per line
// of the picture is the picture's table of line palettes, entry y for line
// y: its writers fill the line word only where they changed a line's
// colours and leave it 0 elsewhere (22 entries of line 0 in one 200-line
// file, each with colours of its own for the lines at the top and bottom).
static std::vector<RasterEntry> RasterSchedule(ByteReader rast, uint32_t height)
{
    size_t count = rast.length / RAST_ENTRY_BYTES;
    std::vector<RasterEntry> entries(count);
    for (size_t e = 0; e < count; e++) {
        ByteReader entry = SubReader(rast, e * RAST_ENTRY_BYTES, 2);
        entries[e].line = count == height ? (uint32_t)e : Get16BE(&entry);
        entries[e].at = e * RAST_ENTRY_BYTES;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RasterEntry& a, const RasterEntry& b) { return a.line < b.line; });
    return entries;
}

// The raster palette in force from line y: the scheduled entries up to y
// are set in turn. Returns 1 when colours changed.
static int RasterColours(ByteReader rast, const std::vector<RasterEntry>& schedule, uint32_t y, size_t* next,
                         RGBQUAD* colours)
{
    int changed = 0;
    while (*next < schedule.size() && schedule[*next].line <= y) {
        ByteReader e = SubReader(rast, schedule[*next].at + 2, RAST_ENTRY_BYTES - 2);
        for (int i = 0; i < 16; i++) SetStColour(&colours[i], Get16BE(&e));
        (*next)++;
        changed = 1;
    }
    return changed;
}

// The Amiga's display modes. A picture with a CAMG chunk (the Amiga's
// display mode) or a palette changed per line was made on the Amiga: its
// CMAP's 8-bit levels are shown as they are, at 24 bits, and its pixels
// at the shape the mode gives them.
//   CAMG  a long: 0x8000 hires (pixels half as wide), 0x0800 hold and
//         modify, 0x0080 extra half-brite, 0x0020 super hires, 0x0004
//         interlace (lines half as tall); since OS 2.0 a monitor number in
//         the upper word with 0x1000 set.
//   SHAM  a word 0, then 16 colour words (0RGB, 4 bits each) per line, or
//         per two lines of an interlaced picture
//   CTBL  (or BEAM) n colour words per line for colours 0..n-1
//   PCHG  the colours that change from line to line (see PchgChanges)
// HAM (hold and modify, 6 planes, or 8 in HAM8): the top two bits of a
// pixel's value keep the colour of the pixel to its left and set its blue,
// red or green to the other bits, or (00) take a colour of the palette.
// Extra half-brite (6 planes): colours 32-63 are 0-31 at half their level.
enum {
    CAMG_HAM = 0x0800,
    CAMG_EHB = 0x0080,
    PCHG_HEADER_BYTES = 20,
    PCHG_MOST_LINES = 2560,
    AMIGA_MOST_LINE_COLOURS = 32,
};

struct PixelScale {
    int x, y;
};

static int CmapCount(const IlbmPicture& p)
{
    return p.cmap.base ? (int)(p.cmap.length / 3) : 0;
}

static int IsHam(const IlbmPicture& p)
{
    return p.haveCamg ? (p.camg & CAMG_HAM) != 0 : p.planes == 6 && CmapCount(p) == 16;
}

static int IsAmigaPicture(const IlbmPicture& p)
{
    return p.haveCamg || p.lineKind || IsHam(p);
}

// How often each pixel is drawn across and each line down, so that the
// picture keeps the shape it had on the Amiga's screen: from the BMHD's
// pixel aspect, then from the CAMG mode and monitor (low resolution
// interlaced: pixels twice as wide; hires without interlace: lines twice
// as tall).
static PixelScale AmigaPixelScale(const IlbmPicture& p)
{
    PixelScale s = {1, 1};
    int ax = p.aspectX, ay = p.aspectY;
    if (ax && ay) {
        if (ax > 6 * ay) s = {8, 1};
        else if (ax > 3 * ay) s = {4, 1};
        else if (2 * ax > 3 * ay) s = {2, 1};
        else if (ay > 3 * ax) s = {1, 4};
        else if (2 * ay > 3 * ax) s = {1, 2};
    }
    if (!p.haveCamg) return s;
    uint32_t keep;
    int level;
    switch (p.camg & 0xFFFF1000u) {
    case 0: case 0x11000: case 0x21000: case 0x71000: case 0xC1000: case 0xD1000: keep = 0x802C; level = 0; break;
    case 0x41000: return {1, 1};  // A2024: square
    case 0x51000: case 0x81000: case 0xB1000: case 0xE1000: keep = 0x802C; level = -1; break;
    case 0x31000: case 0x61000: keep = 0x8025; level = -1; break;  // VGA
    case 0x91000: case 0xA1000: keep = 0x8205; level = 0; break;   // double scan
    default: return s;
    }
    uint32_t k = p.camg & keep;
    switch (k & 0x8220) {
    case 0: break;
    case 0x8000: level += 1; break;
    case 0x8020: level += 2; break;
    case 0x0200: level -= 1; break;
    default: return s;
    }
    switch (k & 0x000D) {
    case 0: break;
    case 0x4: level -= 1; break;
    case 0x5: level -= 2; break;
    case 0x8: level += 1; break;
    default: return s;
    }
    switch (level) {
    case 0: return {1, 1};
    case -1: return {2, 1};
    case -2: return {4, 1};
    case -3: return {8, 1};
    case 1: return {1, 2};
    case 2: return {1, 4};
    default: return s;
    }
}

static uint32_t OcsColour(uint16_t word)
{
    return (uint32_t)((word >> 8) & 15) * 17 << 16 | (uint32_t)((word >> 4) & 15) * 17 << 8 | (word & 15) * 17u;
}

// The CMAP as 0xRRGGBB colours. Old Amiga programs wrote 4-bit levels in
// the high nibble: those are widened (0xA0 to 0xAA) where the BMHD does not
// say the levels are 8-bit, there are at most 32 colours and every low
// nibble is 0. Without a CMAP, the grey ramp of other IFF pictures.
static void AmigaColours(const IlbmPicture& p, uint32_t* colours)
{
    memset(colours, 0, 256 * sizeof *colours);
    int count = CmapCount(p) < 256 ? CmapCount(p) : 256;
    if (!p.cmap.base) {
        int n = 1 << (p.planes < 8 ? p.planes : 8);
        for (int i = 0; i < n; i++) {
            uint32_t grey = (uint32_t)(255 - i * 255 / (n - 1));
            colours[i] = grey * 0x010101u;
        }
        return;
    }
    int widen = p.flags != 0x80 && count <= 32;
    for (int i = 0; i < count; i++) {
        uint8_t rgb[3];
        CmapColour(p.cmap, i, rgb);
        for (uint8_t v : rgb) widen &= (v & 15) == 0;
    }
    for (int i = 0; i < count; i++) {
        uint8_t rgb[3];
        CmapColour(p.cmap, i, rgb);
        if (widen)
            for (uint8_t& v : rgb) v |= v >> 4;
        colours[i] = (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
    }
}

// PCHG: a 20-byte header (compression, flags: 1 small or 2 big changes,
// the first line, the number of lines N, ...), then a mask of N bits in
// whole longs, a set bit per line that changes, then per such line its
// changes: small ones as two counts (colours 0-15, 16-31) and words of
// the register in the top 4 bits and a 0RGB colour; big ones as a count
// and 6-byte records of a register word, alpha, red, blue, green.
struct PchgChanges {
    ByteReader mask;
    ByteReader records;
    int big;
    uint32_t first, count;
};

static int ReadPchg(ByteReader chunk, PchgChanges* c)
{
    if (chunk.length < PCHG_HEADER_BYTES) return 0;
    uint16_t compression = Get16BE(&chunk), flags = Get16BE(&chunk);
    c->first = Get16BE(&chunk);
    c->count = Get16BE(&chunk);
    if (compression != 0 || ((flags & 3) != 1 && (flags & 3) != 2) || c->count > PCHG_MOST_LINES) return 0;
    c->big = (flags & 3) == 2;
    size_t maskBytes = (c->count + 31) / 32 * 4;
    c->mask = SubReader(chunk, PCHG_HEADER_BYTES, maskBytes);
    c->records = SubReader(chunk, PCHG_HEADER_BYTES + maskBytes, chunk.length);
    return 1;
}

static void ApplyPchgLine(PchgChanges* c, uint32_t y, uint32_t* colours)
{
    if (y < c->first || y - c->first >= c->count) return;
    uint32_t j = y - c->first;
    ByteReader m = SubReader(c->mask, j / 8, 1);
    if (!((Get8(&m) >> (7 - j % 8)) & 1)) return;
    ByteReader* r = &c->records;
    if (!c->big) {
        int low = Get8(r), high = Get8(r);
        for (int i = 0; i < low + high && !r->overrun; i++) {
            uint16_t w = Get16BE(r);
            if (r->overrun) break;
            colours[(w >> 12) + (i < low ? 0 : 16)] = OcsColour(w);
        }
        return;
    }
    int n = Get16BE(r);
    for (int i = 0; i < n; i++) {
        uint16_t reg = Get16BE(r);
        Skip(r, 1);
        uint8_t red = Get8(r), blue = Get8(r), green = Get8(r);
        if (r->overrun || reg > 255) break;
        colours[reg] = (uint32_t)red << 16 | (uint32_t)green << 8 | blue;
    }
}

// The per-line palette of line y, set into colours before it is drawn.
static void ApplyLineColours(const IlbmPicture& p, PchgChanges* pchg, uint32_t y, uint32_t* colours)
{
    if (p.lineKind == 'S') {
        size_t tables = (p.lines.length - 2) / 32;
        ByteReader version = SubReader(p.lines, 0, 2);
        if (Get16BE(&version) != 0 || p.lines.length < 2 || (p.lines.length - 2) % 32) return;
        uint32_t table;
        if (tables == p.height) table = y;
        else if (tables == p.height / 2) table = y / 2;
        else return;
        ByteReader words = SubReader(p.lines, 2 + 32 * (size_t)table, 32);
        for (int i = 0; i < 16; i++) colours[i] = OcsColour(Get16BE(&words));
    } else if (p.lineKind == 'C') {
        size_t n = p.lines.length / 2 / p.height;
        if (n == 0 || n > AMIGA_MOST_LINE_COLOURS) return;
        ByteReader words = SubReader(p.lines, 2 * n * y, 2 * n);
        for (size_t i = 0; i < n; i++) colours[i] = OcsColour(Get16BE(&words));
    } else if (p.lineKind == 'P') {
        ApplyPchgLine(pchg, y, colours);
    }
}

// A hires picture of 4 planes whose first line is the control line of
// Black Belt's HAM-E box, which makes 8-bit pixels of pairs of Amiga pixels.
static int IsHamE(const IlbmPicture& p, const uint8_t* firstRow, size_t planeBytes)
{
    static const uint8_t kControl[7] = {0xA2, 0xF5, 0x84, 0xDC, 0x6D, 0xB0, 0x7F};
    if (p.planes != 4 || p.width < 400 || p.lineKind || IsHam(p)) return 0;
    PixelScale s = AmigaPixelScale(p);
    if (s.x != 1 || s.y > 2) return 0;
    uint32_t colours[256];
    AmigaColours(p, colours);
    uint8_t bytes[8];
    for (int i = 0; i < 16; i++) {
        int nibble = 0;
        int x = i;
        int value = 0;
        for (int plane = 0; plane < 4; plane++) value |= ((firstRow[plane * planeBytes + x / 8] >> (7 - x % 8)) & 1) << plane;
        uint32_t c = colours[value];
        nibble = (int)((c >> 23 & 1) << 3 | (c >> 15 & 1) << 2 | (c >> 7 & 1) << 1 | (c >> 4 & 1));
        if (i % 2 == 0) bytes[i / 2] = (uint8_t)(nibble << 4);
        else bytes[i / 2] |= (uint8_t)nibble;
    }
    return !memcmp(bytes, kControl, 7) && (bytes[7] == 0x14 || bytes[7] == 0x18);
}

// The Amiga modes that are not shown, with the reason.
static const char* AmigaModeRefusal(const IlbmPicture& p)
{
    if (p.lineKind == 'P') {
        PchgChanges c;
        ByteReader head = SubReader(p.lines, 0, 2);
        if (Get16BE(&head) == 1) return "IFF picture whose palette changes (PCHG) are compressed: not shown";
        if (!ReadPchg(p.lines, &c)) return "IFF picture of unknown palette changes (PCHG)";
    }
    return nullptr;
}

// HAM-E: each pixel's colour gives a nibble (the top bits of red, green
// and blue, and blue's bit 4), two pixels a byte. A control line (its
// first 7 bytes A2 F5 84 DC 6D B0 7F, then 14 for register mode or 18 for
// HAM mode) loads 64 R G B colours into the next quarter of its bank and
// shows black. Register mode shows byte b as colour b; HAM mode takes
// colours below 60 of the current quarter (60-63 choose the quarter) and
// sets blue, red or green to the low 6 bits times 4 with 64-127, 128-191
// and 192-255. Interlaced pictures have a bank for the even lines and one
// for the odd; each byte is drawn twice across, else once.
static void ShowHamEPicture(const IlbmPicture& p, const uint8_t* body, size_t rowBytes, size_t planeBytes,
                            uint8_t* indices, int interlaced)
{
    static const uint8_t kControl[7] = {0xA2, 0xF5, 0x84, 0xDC, 0x6D, 0xB0, 0x7F};
    uint32_t colours[256];
    AmigaColours(p, colours);
    uint8_t nibble[16];
    for (int i = 0; i < 16; i++) {
        uint32_t c = colours[i];
        nibble[i] = (uint8_t)((c >> 23 & 1) << 3 | (c >> 15 & 1) << 2 | (c >> 7 & 1) << 1 | (c >> 4 & 1));
    }
    std::vector<uint32_t> banks(2 * 256, 0);
    int fill[2] = {0, 0}, hamMode = 0;
    uint32_t bytesPerRow = p.width / 2;
    std::vector<uint8_t> bytes(bytesPerRow + 8);
    for (uint32_t y = 0; y < p.height; y++) {
        PlanarRowToIndices(body + y * rowBytes, planeBytes, p.planes, planeBytes, indices);
        for (uint32_t i = 0; i < bytesPerRow; i++)
            bytes[i] = (uint8_t)(nibble[indices[2 * i] & 15] << 4 | nibble[indices[2 * i + 1] & 15]);
        int b = interlaced ? (int)(y & 1) : 0;
        uint32_t* bank = &banks[256 * b];
        uint8_t* out = DisplayLine((int)y);
        if (!out) continue;
        int repeat = interlaced ? 2 : 1;
        if (!memcmp(bytes.data(), kControl, 7) && (bytes[7] == 0x14 || bytes[7] == 0x18) && bytesPerRow >= 8 + 192) {
            for (int i = 0; i < 64; i++)
                bank[(fill[b] + i) & 255] =
                    (uint32_t)bytes[8 + 3 * i] << 16 | (uint32_t)bytes[9 + 3 * i] << 8 | bytes[10 + 3 * i];
            fill[b] = (fill[b] + 64) & 255;
            hamMode = bytes[7] == 0x18;
            memset(out, 0, (size_t)bytesPerRow * repeat * 3);
            continue;
        }
        uint32_t current = 0, quarter = 0;
        for (uint32_t i = 0; i < bytesPerRow; i++) {
            uint32_t v = bytes[i];
            if (!hamMode) current = bank[v];
            else if (v < 60) current = bank[(quarter + v) & 255];
            else if (v < 64) quarter = (v - 60) * 64;
            else if (v < 128) current = (current & 0xFFFF00u) | (v - 64) * 4;
            else if (v < 192) current = (current & 0x00FFFFu) | (v - 128) * 4 << 16;
            else current = (current & 0xFF00FFu) | (v - 192) * 4 << 8;
            for (int k = 0; k < repeat; k++, out += 3) {
                out[0] = (uint8_t)current;
                out[1] = (uint8_t)(current >> 8);
                out[2] = (uint8_t)(current >> 16);
            }
        }
    }
}

// Draws the unpacked body of an Amiga picture at 24 bits.
static void ShowAmigaPicture(const IlbmPicture& p, const uint8_t* body, size_t rowBytes, size_t planeBytes,
                             uint8_t* indices, PixelScale scale)
{
    uint32_t colours[256];
    AmigaColours(p, colours);
    PchgChanges pchg = {};
    if (p.lineKind == 'P') ReadPchg(p.lines, &pchg);
    int ham = IsHam(p);
    int hamBits = p.planes > 6 ? 6 : 4;
    uint32_t valueMask = (1u << hamBits) - 1;
    int ehb = !ham && p.planes == 6 && ((p.haveCamg && (p.camg & CAMG_EHB)) || CmapCount(p) == 32);
    for (uint32_t y = 0; y < p.height; y++) {
        ApplyLineColours(p, &pchg, y, colours);
        if (ehb)
            for (int i = 0; i < 32; i++) colours[32 + i] = (colours[i] >> 1) & 0x7F7F7Fu;
        PlanarRowToIndices(body + y * rowBytes, planeBytes, p.planes, planeBytes, indices);
        uint8_t* out = DisplayLine((int)(y * scale.y));
        if (!out) continue;
        uint32_t current = colours[0];
        for (uint32_t x = 0; x < p.width; x++) {
            uint32_t c = indices[x];
            if (ham) {
                uint32_t v = c & valueMask;
                uint32_t level = hamBits == 4 ? v * 17 : v * 4 + v / 16;
                switch (c >> hamBits) {
                case 0: current = colours[v]; break;
                case 1: current = (current & 0xFFFF00u) | level; break;
                case 2: current = (current & 0x00FFFFu) | level << 16; break;
                default: current = (current & 0xFF00FFu) | level << 8; break;
                }
            } else {
                current = colours[c];
            }
            for (int i = 0; i < scale.x; i++, out += 3) {
                out[0] = (uint8_t)current;
                out[1] = (uint8_t)(current >> 8);
                out[2] = (uint8_t)(current >> 16);
            }
        }
        RepeatLine((int)(y * scale.y), scale.y - 1);
    }
}

LoadOutcome DecodeIffIlbm(ByteReader* file, int)
{
    if (!BeginDecode(file, IFF_FORM_HEADER)) return DecodeOutcome();
    if (IffIlbmRefusal(file->base, (uint32_t)file->length)) return DecodeOutcome();
    IlbmPicture p;
    FindChunks(file->base, (uint32_t)file->length, &p);
    size_t planeBytes = (size_t)PlaneRowBytes(p);
    size_t rowBytes = planeBytes * StoredPlanes(p);
    size_t bodyBytes = rowBytes * p.height;
    // The sizes are checked again in 64 bits, whatever the refusal let through.
    uint8_t* body = (uint8_t*)AllocateDecodeMemory(PlaneRowBytes(p) * StoredPlanes(p), p.height, 0, ALLOCATE_ZEROED);
    uint8_t* indices = (uint8_t*)AllocateDecodeMemory(PlaneRowBytes(p), 8, 0, ALLOCATE_ZEROED);
    if (!body || !indices) {
        free(body);
        free(indices);
        return ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
    }
    ByteReader data = p.body;
    if (p.compression == 0) CopyBytes(&data, body, bodyBytes < data.length ? bodyBytes : data.length);
    else if (p.compression == 1) UnpackPackBits(&data, body, bodyBytes);
    else UnpackVertical(data, p, body);

    if (IsHamE(p, body, planeBytes)) {
        int interlaced = AmigaPixelScale(p).y == 1;
        if (BeginDisplayImage((int32_t)(interlaced ? p.width / 2 * 2 : p.width / 2), (int32_t)p.height, 24, p.planes, 0)) {
            ShowHamEPicture(p, body, rowBytes, planeBytes, indices, interlaced);
            ShowDisplayImage();
        }
        free(body);
        free(indices);
        return DecodeOutcome();
    }
    if (IsAmigaPicture(p)) {
        PixelScale scale = AmigaPixelScale(p);
        if (!PlanarSizeShowable(p.width * scale.x, p.height * scale.y)) scale = {1, 1};
        if (BeginDisplayImage((int32_t)(p.width * scale.x), (int32_t)(p.height * scale.y), 24, p.planes, 0)) {
            ShowAmigaPicture(p, body, rowBytes, planeBytes, indices, scale);
            ShowDisplayImage();
        }
        free(body);
        free(indices);
        return DecodeOutcome();
    }
    int raster = p.rast.base && p.planes <= 4 && p.rast.length >= RAST_ENTRY_BYTES;
    RGBQUAD colours[256];
    ReadColours(p, raster, colours);
    int bitCount = raster ? 24 : PlanarBitCount(p.planes);
    if (BeginDisplayImage((int32_t)p.width, (int32_t)p.height, bitCount, p.planes, 0)) {
        if (bitCount <= 4) memcpy(displayImage.palette, colours, sizeof(RGBQUAD) << bitCount);
        uint32_t packed[256];
        if (bitCount == 24 && !raster) PackColours(colours, packed);
        std::vector<RasterEntry> schedule;
        if (raster) schedule = RasterSchedule(p.rast, p.height);
        size_t next = 0;
        for (uint32_t y = 0; y < p.height; y++) {
            const uint8_t* row = body + y * rowBytes;
            if (raster) {
                RasterColours(p.rast, schedule, y, &next, colours);
                PlanarRowToIndices(row, planeBytes, p.planes, planeBytes, indices);
                PutIndexedLine((int)y, indices, (int)p.width, colours);
            } else {
                PutPlanarLine((int)y, row, planeBytes, p.planes, planeBytes, packed, indices);
            }
        }
        ShowDisplayImage();
    }
    free(body);
    free(indices);
    return DecodeOutcome();
}

// IFF ILBM pictures, and Degas Elite's blocks, which are IFF files.
static const FormatName kIffIlbmNames[] = {
    {".iff", 1 << 0, "image/x-ilbm", "IFF ILBM picture"},
    {".lbm", 1 << 0, "image/x-ilbm", "IFF ILBM picture"},
    {".bl1", 1 << 1, "image/x-ilbm", "IFF ILBM picture"},
    {".bl2", 1 << 1, "image/x-ilbm", "IFF ILBM picture"},
    {".bl3", 1 << 1, "image/x-ilbm", "IFF ILBM picture"},
};
static const FormatProbe kIffIlbmProbes[] = {
    {.rule = 25, .size = {SIZE_ANY, 0}, .signatures = {{4, {'F', 'O', 'R', 'M'}}}, .fits = nullptr, .arg = 0,
     .statusText = "Not an IFF picture"},
    {.rule = 26, .size = {SIZE_ANY, 0}, .signatures = {{4, {'F', 'O', 'R', 'M'}}}, .fits = nullptr, .arg = 0,
     .statusText = "Not a Degas Elite block"},
};

const FormatRow kIffIlbmFormat = {
    .name = "IFF ILBM",
    .kind = ANIMATION_NONE,
    .decode = DecodeIffIlbm,
    // The largest size shown (16 million pixels) at 8 planes, stored
    // without runs.
    .largestFile = 17 * 1024 * 1024,
    .refusal = IffIlbmRefusal,
    .names = Table(kIffIlbmNames),
    .probes = Table(kIffIlbmProbes),
    .dialogLabel = "IFF ILBM",
};
