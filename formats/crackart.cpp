// CrackArt pictures (.ca1 low, .ca2 medium, .ca3 high resolution):
//   0  "CA", compressed (0 or 1), resolution (0 low, 1 medium, 2 high)
//   4  ST colour words: 16 (low), 4 (medium) or none (high)
//      then 32000 bytes of ST screen, or packed: escape byte, fill byte,
//      offset word, and the runs. The screen starts all fill bytes; each
//      byte goes offset bytes past the last, and past the screen's end to
//      the first byte not yet written. Runs: a byte other than the escape is
//      itself; escape then escape is one escape byte; escape, 0, n, b is b
//      n + 1 times; escape, 1, word n, b is b n + 1 times; escape, 2, 0
//      ends; escape, 2, word n leaves n + 1 fill bytes; escape, n, b (n 3
//      or more) is b n + 1 times.
// A packed file whose runs stop before their end code and before the
// screen is full is cut short, as a stored one without its whole screen.
#include <string.h>

#include "formats/format_table.h"
#include "formats/paint_formats.h"
#include "image/display_image.h"

enum {
    CRACKART_HEADER_BYTES = 4,
    CRACKART_RUN_HEADER_BYTES = 4,
};

static int PaletteColours(int resolution)
{
    return resolution == 0 ? 16 : resolution == 1 ? 4 : 0;
}

// The packed bytes in the order they are written: filled to the end with
// the fill byte, so that leaving n fill bytes is a skip. Without bytes the
// runs are only counted.
struct CrackArtStream {
    uint8_t* bytes;
    uint32_t written;
};

static void PutRun(CrackArtStream* s, uint8_t value, uint32_t count)
{
    uint32_t room = ST_SCREEN_BYTES - s->written;
    if (count > room) count = room;
    if (s->bytes) memset(s->bytes + s->written, value, count);
    s->written += count;
}

static void SkipRun(CrackArtStream* s, uint32_t count)
{
    uint32_t room = ST_SCREEN_BYTES - s->written;
    s->written += count < room ? count : room;
}

// Writes the runs that follow the run header into s. Returns 1 when they
// end with their end code or fill the screen, 0 when the data end first.
static int WalkCrackArtRuns(ByteReader* in, uint8_t escape, CrackArtStream* s)
{
    while (s->written < ST_SCREEN_BYTES) {
        if (AtEnd(in)) return 0;
        uint8_t b = Get8(in);
        if (b != escape) {
            if (s->bytes) s->bytes[s->written] = b;
            s->written++;
            continue;
        }
        uint8_t command = Get8(in);
        if (command == escape) {
            PutRun(s, escape, 1);
        } else if (command == 0) {
            uint32_t n = Get8(in);
            PutRun(s, Get8(in), n + 1);
        } else if (command == 1) {
            uint32_t n = Get16BE(in);
            PutRun(s, Get8(in), n + 1);
        } else if (command == 2) {
            uint32_t n = Get8(in);
            if (n == 0) break;
            n = n << 8 | Get8(in);
            SkipRun(s, n + 1);
        } else {
            PutRun(s, Get8(in), (uint32_t)command + 1);
        }
    }
    return !in->overrun;
}

const char* CrackArtRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size < CRACKART_HEADER_BYTES) return "Not a CrackArt picture";
    if (bytes[2] > 1 || bytes[3] > 2) return "Not a CrackArt picture";
    uint32_t need = CRACKART_HEADER_BYTES + 2 * PaletteColours(bytes[3]);
    need += bytes[2] ? (uint32_t)CRACKART_RUN_HEADER_BYTES : (uint32_t)ST_SCREEN_BYTES;
    if (size < need) return "The CrackArt picture is cut short";
    if (!bytes[2]) return nullptr;
    ByteReader runs = SubReader(MakeReader(bytes, size), need - CRACKART_RUN_HEADER_BYTES, size);
    uint8_t escape = Get8(&runs);
    Skip(&runs, 1);
    // An offset of 0 takes no runs.
    if (Get16BE(&runs) == 0) return nullptr;
    CrackArtStream counted = {nullptr, 0};
    return WalkCrackArtRuns(&runs, escape, &counted) ? nullptr : "The CrackArt picture is cut short";
}

// Lays the bytes written in order on the screen: offset apart, each pass
// starting at the first byte the passes before left unwritten.
static void PlaceStream(const uint8_t* stream, uint32_t offset, uint8_t* screen)
{
    if (offset == 1) {
        memcpy(screen, stream, ST_SCREEN_BYTES);
        return;
    }
    const uint8_t* in = stream;
    for (uint32_t start = 0; start < offset; start++) {
        uint8_t* out = screen + start;
        uint32_t count = (ST_SCREEN_BYTES - 1 - start) / offset + 1, k = 0;
        for (; k + 4 <= count; k += 4, out += 4 * offset, in += 4) {
            out[0] = in[0];
            out[offset] = in[1];
            out[2 * offset] = in[2];
            out[3 * offset] = in[3];
        }
        for (; k < count; k++, out += offset) *out = *in++;
    }
}

static void UnpackCrackArt(ByteReader* in, uint8_t* screen)
{
    uint8_t escape = Get8(in);
    uint8_t fill = Get8(in);
    uint16_t offset = Get16BE(in);
    // An offset of 0 leaves the whole screen fill bytes.
    if (offset == 0) {
        memset(screen, fill, ST_SCREEN_BYTES);
        return;
    }
    uint8_t stream[ST_SCREEN_BYTES];
    memset(stream, fill, sizeof stream);
    CrackArtStream s = {stream, 0};
    WalkCrackArtRuns(in, escape, &s);
    // An offset past the screen writes one pass of a single byte each.
    PlaceStream(stream, offset < ST_SCREEN_BYTES ? offset : (uint32_t)ST_SCREEN_BYTES, screen);
}

LoadOutcome DecodeCrackArt(ByteReader* file, int)
{
    if (!BeginDecode(file, CRACKART_HEADER_BYTES)) return DecodeOutcome();
    Skip(file, 2);
    int compressed = Get8(file);
    int resolution = Get8(file);
    if (resolution > 2) return DecodeOutcome();
    int planes = StPlanesOfResolution(resolution);
    ByteReader palette = SubReader(*file, CRACKART_HEADER_BYTES, 2 * PaletteColours(resolution));
    Skip(file, palette.length);
    uint8_t screen[ST_SCREEN_BYTES];
    if (compressed) {
        UnpackCrackArt(file, screen);
    } else {
        memset(screen, 0, sizeof screen);
        CopyBytes(file, screen, ST_SCREEN_BYTES);
    }
    if (!BeginStScreenImage(planes, CRACKART_HEADER_BYTES)) return DecodeOutcome();
    if (planes == 2) displayImage.isMediumRes = 1;
    if (planes == 1) {
        // A high-resolution picture has no colours of its own: black on white.
        SetStPaletteEntry(0, 0x777);
        SetStPaletteEntry(1, 0);
    } else {
        for (int i = 0; i < PaletteColours(resolution); i++) SetStPaletteEntry((int16_t)i, Get16BE(&palette));
    }
    ByteReader pixels = MakeReader(screen, sizeof screen);
    StScreenToPixels(&pixels, planes);
    ShowDisplayImage();
    return DecodeOutcome();
}

static const FormatName kCrackArtNames[] = {
    {".ca1", 1 << 0, "image/x-ca1", "CrackArt low resolution picture"},
    {".ca2", 1 << 0, "image/x-ca2", "CrackArt medium resolution picture"},
    {".ca3", 1 << 0, "image/x-ca3", "CrackArt high resolution picture"},
};
static const FormatProbe kCrackArtProbes[] = {
    {.rule = 28, .size = {SIZE_ANY, 0}, .signatures = {{2, {'C', 'A'}}}, .fits = nullptr, .arg = 0,
     .statusText = "Not a CrackArt picture"},
};

const FormatRow kCrackArtFormat = {
    .name = "CrackArt",
    .kind = ANIMATION_NONE,
    .decode = DecodeCrackArt,
    .largestFile = 38 + 2 * 32000 + 1024,
    .refusal = CrackArtRefusal,
    .names = Table(kCrackArtNames),
    .probes = Table(kCrackArtProbes),
    .dialogLabel = "CrackArt",
};
