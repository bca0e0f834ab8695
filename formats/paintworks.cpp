// Paintworks (first sold as N-Vision) pictures: .sc0-.sc2 screens, .cl0-.cl2
// clip art, .pg0-.pg2 pages of twice a screen's height. A 128-byte header:
//   0   a zero word, the resolution word (0 low, 1 medium, 2 high)
//   4   16 ST colour words
//   36  the file name (12 bytes) and three words
//   54  "ANvisionA"
//   63  flags: bit 7 packed, bits 4-5 the resolution, bits 0-3 the kind
//       (0 page, 1 screen, 2 clip art)
//   128 the picture: ST screen memory as it stands, or packed by runs (a
//       byte n below 128 repeats the next byte n times, 128 + n copies the
//       n bytes after it) into all of plane 0, then all of plane 1, ...
#include <stdlib.h>
#include <string.h>

#include "formats/colour_pictures.h"
#include "formats/format_table.h"
#include "formats/graphics_processor.h"
#include "image/decode_memory.h"
#include "image/display_image.h"
#include "image/platform.h"

enum {
    PAINTWORKS_HEADER_BYTES = 128,
    PAINTWORKS_PALETTE_OFFSET = 4,
    PAINTWORKS_ID_OFFSET = 54,
    PAINTWORKS_FLAGS_OFFSET = 63,
    PAINTWORKS_PACKED = 0x80,
    PAINTWORKS_KIND_PAGE = 0,
};

struct PaintworksLayout {
    int planes;    // 4, 2 or 1
    int page;      // 1: twice the screen's lines
    int packed;
    uint32_t bytes;  // of the unpacked picture
};

// 1 when the header carries the "ANvisionA" id, or else holds 16 ST colour
// words (bits 12-15 clear) that are not all one colour: a file of zeros,
// say, is no picture.
static int IdOrPaletteShown(const uint8_t* bytes)
{
    if (memcmp(bytes + PAINTWORKS_ID_OFFSET, "ANvisionA", 9) == 0) return 1;
    ByteReader r = MakeReader(bytes + PAINTWORKS_PALETTE_OFFSET, 32);
    unsigned first = Get16BE(&r), differ = 0, stColours = (first & 0xF000) == 0;
    for (int i = 1; i < 16; i++) {
        unsigned word = Get16BE(&r);
        stColours &= (word & 0xF000) == 0;
        differ |= word != first;
    }
    return stColours && differ;
}

// Reads the layout from the header; page is the name's guess for a header
// without the "ANvisionA" id. Returns 0 for a header cut short or a
// resolution of no screen.
static int ReadPaintworksLayout(const uint8_t* bytes, uint32_t size, int page, PaintworksLayout* layout)
{
    if (size < PAINTWORKS_HEADER_BYTES) return 0;
    ByteReader r = MakeReader(bytes, size);
    Skip(&r, 2);
    unsigned resolution = Get16BE(&r);
    layout->page = page;
    layout->packed = 0;
    if (memcmp(bytes + PAINTWORKS_ID_OFFSET, "ANvisionA", 9) == 0) {
        unsigned flags = bytes[PAINTWORKS_FLAGS_OFFSET];
        resolution = (flags >> 4) & 3;
        layout->page = (flags & 15) == PAINTWORKS_KIND_PAGE;
        layout->packed = (flags & PAINTWORKS_PACKED) != 0;
    }
    if (resolution > 2) return 0;
    if (!IdOrPaletteShown(bytes)) return 0;
    layout->planes = StPlanesOfResolution((int)resolution);
    layout->bytes = (uint32_t)ST_SCREEN_BYTES * (layout->page ? 2 : 1);
    return 1;
}

const char* PaintworksRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size > PAINTWORKS_LARGEST_FILE) return "The file is too large for a Paintworks picture";
    PaintworksLayout layout;
    // A screen as it stands must be whole; the name's guess of a page is
    // left to the decoder, which shows what the file holds.
    if (!ReadPaintworksLayout(bytes, size, 0, &layout)) return "Not a Paintworks picture";
    if (!layout.packed && (uint64_t)size < (uint64_t)PAINTWORKS_HEADER_BYTES + layout.bytes)
        return "The Paintworks picture is cut short";
    return nullptr;
}

// Unpacks the runs into out (size bytes), stopping when the input ends or
// out is full; a run longer than the room left is cut, and what the runs do
// not reach is zeroed.
static void UnpackPaintworksRuns(ByteReader* runs, uint8_t* out, size_t size)
{
    size_t held = Remaining(runs);
    const uint8_t* start = Peek(runs, held);
    const uint8_t* p = start;
    const uint8_t* end = start + held;
    size_t n = 0;
    // While any run fits both buffers, in pieces of 16 bytes that may run
    // past its end: later runs write over what lies beyond it.
    enum { MOST_RUN = 127, PIECE = 16, PIECES_ROOM = 128 };
    while (PIECES_ROOM <= size - n && end - p > PIECES_ROOM) {
        unsigned control = *p++;
        size_t count = control & MOST_RUN;
        uint8_t* to = out + n;
        if (control & 0x80) {
            for (size_t k = 0; k < count; k += PIECE) memcpy(to + k, p + k, PIECE);
            p += count;
        } else {
            uint64_t eight = 0x0101010101010101ull * *p++;
            for (size_t k = 0; k < count; k += PIECE) {
                memcpy(to + k, &eight, 8);
                memcpy(to + k + 8, &eight, 8);
            }
        }
        n += count;
    }
    while (n < size && p < end) {
        unsigned control = *p++;
        size_t count = control & 0x7F;
        if (count > size - n) count = size - n;
        if (control & 0x80) {
            size_t held = (size_t)(end - p);
            size_t take = count < held ? count : held;
            memcpy(out + n, p, take);
            if (take < count) memset(out + n + take, 0, count - take);
            p += take;
        } else {
            uint8_t byte = p < end ? *p++ : 0;
            memset(out + n, byte, count);
        }
        n += count;
    }
    memset(out + n, 0, size - n);
    Skip(runs, (size_t)(p - start));
}

// Interleaves planes stored one after another back into screen memory: word
// w of plane p becomes word planes * w + p.
static void InterleavePlanes(const uint8_t* planar, uint8_t* screen, size_t size, int planes)
{
    size_t planeBytes = size / planes, words = planeBytes / 2;
    uint16_t word;
    if (planes == 4) {
        for (size_t w = 0; w < words; w++, screen += 8, planar += 2) {
            memcpy(screen, planar, 2);
            memcpy(screen + 2, planar + planeBytes, 2);
            memcpy(screen + 4, planar + 2 * planeBytes, 2);
            memcpy(screen + 6, planar + 3 * planeBytes, 2);
        }
        return;
    }
    for (int p = 0; p < planes; p++)
        for (size_t w = 0; w < words; w++) {
            memcpy(&word, planar + p * planeBytes + 2 * w, 2);
            memcpy(screen + 2 * (planes * w + p), &word, 2);
        }
}

// A page is two screens one above the other.
static int BeginPaintworksImage(const PaintworksLayout& layout)
{
    int lines = layout.page ? 2 : 1;
    if (layout.planes == 4) return BeginDisplayImage(320, 200 * lines, 4, 4, PAINTWORKS_HEADER_BYTES);
    if (layout.planes == 2) return BeginDisplayImage(640, 200 * lines, 4, 2, PAINTWORKS_HEADER_BYTES);
    return BeginDisplayImage(640, 400 * lines, 1, 1, PAINTWORKS_HEADER_BYTES);
}

LoadOutcome DecodePaintworks(ByteReader* in, int page)
{
    ByteReader file = *in;
    PaintworksLayout layout;
    if (!BeginDecode(&file, PAINTWORKS_HEADER_BYTES)) return DecodeOutcome();
    if (!ReadPaintworksLayout(file.base, (uint32_t)file.length, page, &layout)) return DecodeOutcome();

    // Every byte of both is written below.
    uint8_t* screen = (uint8_t*)AllocateDecodeMemory(1, layout.bytes, 0, ALLOCATE_UNFILLED);
    uint8_t* planar = layout.packed && layout.planes > 1
                          ? (uint8_t*)AllocateDecodeMemory(1, layout.bytes, 0, ALLOCATE_UNFILLED)
                          : nullptr;
    if (!screen || (layout.packed && layout.planes > 1 && !planar)) {
        ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
        free(screen);
        free(planar);
        return DecodeOutcome();
    }
    ByteReader data = SubReader(file, PAINTWORKS_HEADER_BYTES, file.length);
    if (!layout.packed) {
        CopyBytes(&data, screen, layout.bytes);
    } else if (planar) {
        UnpackPaintworksRuns(&data, planar, layout.bytes);
        InterleavePlanes(planar, screen, layout.bytes, layout.planes);
    } else {
        UnpackPaintworksRuns(&data, screen, layout.bytes);
    }
    free(planar);

    if (BeginPaintworksImage(layout)) {
        if (layout.planes == 2) displayImage.isMediumRes = 1;
        ByteReader palette = SubReader(file, PAINTWORKS_PALETTE_OFFSET, 2 * ST_PALETTE_COLOURS);
        if (layout.planes == 1) {
            // The monochrome monitor shows white on black where bit 0 of
            // colour 0 is clear (Paintworks' reversed screens), else black
            // on white.
            int reversed = !(Get16BE(&palette) & 1);
            SetStPaletteEntry(0, reversed ? 0 : 0x777);
            SetStPaletteEntry(1, reversed ? 0x777 : 0);
        } else {
            ReadStPalette(&palette);
        }
        // Each screen's pixels take 32000 bytes of the image at 4 and at 1
        // bit, 64000 at medium resolution's 4 bits.
        size_t half = layout.planes == 2 ? 2 * ST_SCREEN_BYTES : ST_SCREEN_BYTES;
        size_t room = DisplayImageSize();
        for (uint32_t s = 0; s < layout.bytes / ST_SCREEN_BYTES && half * s < room; s++) {
            ByteReader part = MakeReader(screen + (size_t)ST_SCREEN_BYTES * s, ST_SCREEN_BYTES);
            uint8_t* bits = displayImage.bits + half * s;
            if (layout.planes == 4) PlanesToChunkyLow(bits, room - half * s, &part);
            else if (layout.planes == 2) PlanesToChunkyMedium(bits, room - half * s, &part);
            else CopyBytes(&part, bits, room - half * s < half ? room - half * s : half);
        }
        ShowDisplayImage();
    }
    free(screen);
    return DecodeOutcome();
}

// Screens, clips and pages, each at three resolutions. A page's header may
// not say it is one: its probe tells the decoder.
static const FormatName kPaintworksNames[] = {
    {".sc0", 1 << 0, "image/x-sc0", "Paintworks low resolution screen"},
    {".sc1", 1 << 0, "image/x-sc1", "Paintworks medium resolution screen"},
    {".sc2", 1 << 0, "image/x-sc2", "Paintworks high resolution screen"},
    {".cl0", 1 << 1, "image/x-cl0", "Paintworks low resolution clip"},
    {".cl1", 1 << 1, "image/x-cl1", "Paintworks medium resolution clip"},
    {".cl2", 1 << 1, "image/x-cl2", "Paintworks high resolution clip"},
    {".pg0", 1 << 2, "image/x-pg0", "Paintworks low resolution page"},
    {".pg1", 1 << 2, "image/x-pg1", "Paintworks medium resolution page"},
    {".pg2", 1 << 2, "image/x-pg2", "Paintworks high resolution page"},
};

// Graphics Processor saves .pg1 and .pg2 files too. A page that carries
// the "ANvisionA" id is Paintworks'; one without it that has the shape of
// a Graphics Processor picture is left to that format.
static int PaintworksPageFits(const uint8_t* bytes, uint32_t size)
{
    if (size >= PAINTWORKS_ID_OFFSET + 9 && memcmp(bytes + PAINTWORKS_ID_OFFSET, "ANvisionA", 9) == 0) return 1;
    return !GraphicsProcessorShaped(bytes, size);
}

// Any file of the names: the format's refusal says what is wrong with one
// it cannot show.
static const FormatProbe kPaintworksProbes[] = {
    {.rule = 43, .size = {SIZE_ANY, 0}, .signatures = {}, .fits = nullptr},
    {.rule = 44, .size = {SIZE_ANY, 0}, .signatures = {}, .fits = nullptr},
    {.rule = 45, .size = {SIZE_ANY, 0}, .signatures = {}, .fits = PaintworksPageFits, .arg = 1},
};

const FormatRow kPaintworksFormat = {
    .name = "Paintworks",
    .kind = ANIMATION_NONE,
    .decode = DecodePaintworks,
    .largestFile = PAINTWORKS_LARGEST_FILE,
    .refusal = PaintworksRefusal,
    .names = Table(kPaintworksNames),
    .probes = Table(kPaintworksProbes),
    .dialogLabel = "Paintworks",
};
