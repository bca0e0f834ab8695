// IFF ILBM pictures (.iff, .lbm, and Degas Elite's blocks .bl1-.bl3):
//   "FORM", length, "ILBM", then chunks of a 4-letter id, a big-endian
//   length and the data, padded to an even length (some ST programs leave
//   the pad byte out, so both places are tried).
//   BMHD  width, height, x, y (words), planes, masking, compression (bytes)
//   CMAP  red, green, blue bytes per colour
//   BODY  rows top first, each plane's ((width + 15) / 16) words in turn
//         (and a mask plane when masking is 1): stored (compression 0),
//         ByteRun1 (1: n 0..127 copies n + 1 bytes, -1..-127 repeats the
//         next byte 1 - n times, -128 is nothing), or Deluxe Paint ST's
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
#include "formats/paint_formats.h"
#include "formats/planar_rows.h"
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
            p->haveHeader = 1;
        } else if (!memcmp(id, "CMAP", 4)) {
            p->cmap = data;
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
    return nullptr;
}

static void UnpackByteRun1(ByteReader* in, uint8_t* out, size_t length)
{
    size_t filled = 0;
    while (filled < length && !AtEnd(in)) {
        int n = (int8_t)Get8(in);
        if (n == -128) continue;
        size_t count = n >= 0 ? (size_t)n + 1 : (size_t)(1 - n);
        size_t kept = count < length - filled ? count : length - filled;
        if (n >= 0 && kept <= 8 && kept == count) {
            for (size_t i = 0; i < kept; i++) out[filled + i] = Get8(in);
        } else if (n >= 0) {
            CopyBytes(in, out + filled, kept);
            Skip(in, count - kept);
        } else {
            memset(out + filled, Get8(in), kept);
        }
        filled += kept;
    }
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

// The colour of an ST colour word at the current colour scale.
static void SetStColour(RGBQUAD* c, uint16_t word)
{
    SetRgb(c, StGunLevel(word >> 8), StGunLevel(word >> 4), StGunLevel(word));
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
    if (!p.cmap.base)
        for (int i = 0; i < count; i++) {
            uint8_t grey = (uint8_t)(255 - i * 255 / (count - 1));
            SetRgb(&colours[i], grey, grey, grey);
        }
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

LoadOutcome DecodeIffIlbm(ByteReader* file, int)
{
    if (!BeginDecode(file, IFF_FORM_HEADER)) return DecodeOutcome();
    if (IffIlbmRefusal(file->base, (uint32_t)file->length)) return DecodeOutcome();
    IlbmPicture p;
    FindChunks(file->base, (uint32_t)file->length, &p);
    size_t planeBytes = (size_t)PlaneRowBytes(p);
    size_t rowBytes = planeBytes * StoredPlanes(p);
    size_t bodyBytes = rowBytes * p.height;
    uint8_t* body = (uint8_t*)calloc(1, bodyBytes);
    uint8_t* indices = (uint8_t*)calloc(1, planeBytes * 8);
    if (!body || !indices) {
        free(body);
        free(indices);
        return ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
    }
    ByteReader data = p.body;
    if (p.compression == 0) CopyBytes(&data, body, bodyBytes < data.length ? bodyBytes : data.length);
    else if (p.compression == 1) UnpackByteRun1(&data, body, bodyBytes);
    else UnpackVertical(data, p, body);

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
