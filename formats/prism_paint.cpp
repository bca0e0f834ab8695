// Prism Paint pictures (.pnt), of ST, STE and TT screens:
//   0    "PNT", 0, then the version word 0x0100
//   6    P, the number of palette entries
//   8    width and height
//   12   bit-planes (1, 2, 4 or 8) and the packing (0 none, 1 packed)
//   16   the byte length of the bitmap as stored
//   128  P colours of three VDI intensities 0-1000 (red, green, blue), in
//        the order of the VDI's pens, then the bitmap
// As it stands the bitmap is ST screen memory (groups of 16 pixels of one
// word a plane). Packed it is runs (a control byte c: below 128 the next
// c + 1 bytes as they are, else the next byte 257 - c times) that cross
// lines and planes, and each line of it holds all its words of plane 0,
// then all of plane 1, and so on. A 640 x 200 picture of two planes is
// shown with each line twice (its pixels are twice as tall as wide), and
// a 320 x 480 one of eight planes (the TT's low resolution) with each
// pixel twice across.
#include <stdlib.h>
#include <string.h>

#include "formats/format_table.h"
#include "formats/planar_rows.h"
#include "image/decode_memory.h"
#include "image/display_image.h"
#include "image/platform.h"

enum {
    PRISM_HEADER_BYTES = 128,
    PRISM_LARGEST_WIDTH = 10000,
    PRISM_LARGEST_HEIGHT = 2560,
    PRISM_LARGEST_PIXELS = 2854278,
    PRISM_LARGEST_FILE = 16 * 1024 * 1024,
};

struct PrismLayout {
    uint32_t colours, width, height, planes, packed;
    uint32_t planeBytes;  // of one plane of one line
    uint64_t bitmapAt, storedBytes, unpackedBytes;
};

// Reads the header; returns null when it adds up, else the reason.
static const char* ReadPrismLayout(const uint8_t* bytes, uint32_t size, PrismLayout* l)
{
    if (size < PRISM_HEADER_BYTES || memcmp(bytes, "PNT\0\x01\x00", 6) != 0 || bytes[12] != 0 || bytes[14] != 0)
        return "Not a Prism Paint picture";
    ByteReader r = MakeReader(bytes + 6, 14);
    l->colours = Get16BE(&r);
    l->width = Get16BE(&r);
    l->height = Get16BE(&r);
    l->planes = Get16BE(&r);
    l->packed = Get16BE(&r);
    l->storedBytes = Get32BE(&r);
    if (l->planes != 1 && l->planes != 2 && l->planes != 4 && l->planes != 8)
        return "The Prism Paint picture has a number of bit-planes that is not read";
    if (l->packed > 1) return "The Prism Paint picture is packed in a way that is not read";
    if (l->width == 0 || l->height == 0 || l->storedBytes == 0) return "The Prism Paint picture is empty";
    if (l->width > PRISM_LARGEST_WIDTH || l->height > PRISM_LARGEST_HEIGHT ||
        (uint64_t)l->width * l->height > PRISM_LARGEST_PIXELS)
        return "The Prism Paint picture is too large to show";
    l->planeBytes = (l->width + 15) / 16 * 2;
    l->bitmapAt = PRISM_HEADER_BYTES + 6ull * l->colours;
    l->unpackedBytes = (uint64_t)l->planeBytes * l->planes * l->height;
    if (l->bitmapAt + l->storedBytes > size) return "The Prism Paint picture is cut short";
    if (!l->packed && l->storedBytes != l->unpackedBytes) return "The Prism Paint picture's bitmap is not the size of its picture";
    return nullptr;
}

// Unpacks runs from in into out (room bytes; null: only counts). Returns
// the bytes the runs gave before in ended or out was full.
static size_t UnpackPrismRuns(ByteReader in, uint8_t* out, size_t room)
{
    size_t filled = 0;
    while (filled < room) {
        const uint8_t* c = Peek(&in, 2);
        if (!c) break;
        size_t count = c[0] < 128 ? (size_t)c[0] + 1 : 257 - (size_t)c[0];
        if (count > room - filled) count = room - filled;
        if (c[0] < 128) {
            const uint8_t* literal = Peek(&in, 1 + count);
            if (!literal) break;
            if (out) memcpy(out + filled, literal + 1, count);
            Skip(&in, 1 + (size_t)c[0] + 1);
        } else {
            if (out) memset(out + filled, c[1], count);
            Skip(&in, 2);
        }
        filled += count;
    }
    return filled;
}

static const char* PrismPaintRefusal(const uint8_t* bytes, uint32_t size)
{
    PrismLayout l;
    const char* reason = ReadPrismLayout(bytes, size, &l);
    if (reason || !l.packed) return reason;
    ByteReader runs = SubReader(MakeReader(bytes, size), (size_t)l.bitmapAt, size);
    if (UnpackPrismRuns(runs, nullptr, (size_t)l.unpackedBytes) < l.unpackedBytes)
        return "The Prism Paint picture is damaged or cut short";
    return nullptr;
}

// The colour register a VDI pen sets, for a picture of planes bit-planes:
// pen 1 is the last register, pens 2-15 and 255 follow the VDI's table,
// every other pen is its own register.
static unsigned VdiPenRegister(unsigned pen, unsigned planes)
{
    static const uint8_t kPens[16] = {0, 0, 1, 2, 4, 6, 3, 5, 7, 8, 9, 10, 12, 14, 11, 13};
    if (pen == 1) return (1u << planes) - 1;
    if (pen < 16) return kPens[pen];
    return pen == 255 ? 15 : pen;
}

static void SetPrismColours(ByteReader triplets, const PrismLayout& l, RGBQUAD* colours)
{
    memset(colours, 0, 256 * sizeof *colours);
    for (uint32_t i = 0; i < l.colours; i++) {
        unsigned red = Get16BE(&triplets), green = Get16BE(&triplets), blue = Get16BE(&triplets);
        unsigned reg = VdiPenRegister(i, l.planes);
        if (reg > 255) continue;
        colours[reg].rgbRed = VdiIntensityLevel(red);
        colours[reg].rgbGreen = VdiIntensityLevel(green);
        colours[reg].rgbBlue = VdiIntensityLevel(blue);
    }
}

// Puts line y (planeBytes bytes a plane, the planes one after the other)
// with each pixel twice across.
static void PutDoubledLine(int y, const uint8_t* row, const PrismLayout& l, const uint32_t* packed, uint8_t* indices)
{
    uint8_t* out = DisplayLine(y);
    if (!out) return;
    PlanarRowToIndices(row, l.planeBytes, (int)l.planes, l.planeBytes, indices);
    // Four bytes a store, the fourth overwritten by the next; the line's
    // last pixel is stored in three-byte pieces.
    uint32_t x = 0;
    for (; x + 1 < l.width; x++, out += 6) {
        uint32_t c = packed[indices[x]];
        memcpy(out, &c, 4);
        memcpy(out + 3, &c, 4);
    }
    uint32_t c = packed[indices[x]];
    memcpy(out, &c, 3);
    memcpy(out + 3, &c, 3);
}

static LoadOutcome DecodePrismPaint(ByteReader* file, int)
{
    if (!BeginDecode(file, PRISM_HEADER_BYTES)) return DecodeOutcome();
    PrismLayout l;
    if (ReadPrismLayout(file->base, (uint32_t)file->length, &l)) return DecodeOutcome();
    size_t lineBytes = (size_t)l.planeBytes * l.planes;
    uint8_t* bitmap = (uint8_t*)AllocateDecodeMemory(l.unpackedBytes, 1, 0, ALLOCATE_UNFILLED);
    uint8_t* work = (uint8_t*)AllocateDecodeMemory(lineBytes, 9, 0, ALLOCATE_ZEROED);
    if (!bitmap || !work) {
        free(bitmap);
        free(work);
        ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
        return DecodeOutcome();
    }
    ByteReader stored = SubReader(*file, (size_t)l.bitmapAt, l.packed ? file->length : (size_t)l.storedBytes);
    // What the runs do not reach (the check before refuses such a file) is 0.
    if (l.packed) {
        size_t filled = UnpackPrismRuns(stored, bitmap, (size_t)l.unpackedBytes);
        memset(bitmap + filled, 0, (size_t)l.unpackedBytes - filled);
    } else {
        CopyBytes(&stored, bitmap, (size_t)l.unpackedBytes);
    }

    int doubleWidth = l.planes == 8 && l.width == 320 && l.height == 480;
    int32_t width = (int32_t)l.width * (doubleWidth ? 2 : 1);
    if (BeginDisplayImage(width, (int32_t)l.height, PlanarBitCount((int)l.planes), (int)l.planes, (int)l.bitmapAt)) {
        if (l.planes == 2 && l.width == 640 && l.height == 200) displayImage.isMediumRes = 1;
        SetPrismColours(SubReader(*file, PRISM_HEADER_BYTES, 6 * (size_t)l.colours), l, displayImage.palette);
        uint32_t packed[256];
        PackColours(displayImage.palette, packed);
        uint8_t* row = work;
        uint8_t* indices = work + lineBytes;
        for (uint32_t y = 0; y < l.height; y++) {
            const uint8_t* line = bitmap + y * lineBytes;
            if (!l.packed) {
                // Screen memory: word g of plane p at 2 * (g * planes + p).
                for (uint32_t p = 0; p < l.planes; p++)
                    for (uint32_t g = 0; g < l.planeBytes / 2; g++)
                        memcpy(row + p * l.planeBytes + 2 * g, line + 2 * (g * l.planes + p), 2);
                line = row;
            }
            if (doubleWidth) PutDoubledLine((int)y, line, l, packed, indices);
            else PutPlanarLine((int)y, line, l.planeBytes, (int)l.planes, l.planeBytes, packed, indices);
        }
        ShowDisplayImage();
    }
    free(bitmap);
    free(work);
    return DecodeOutcome();
}

static const MagicMatch kPrismMagic[] = {{"big32", 0, "0x504e5400"}};
static const FormatName kPrismNames[] = {
    {".pnt", 1 << 0, "image/x-prism-paint", "Prism Paint picture", Table(kPrismMagic)},
};
// Any file of the name: the refusal says what is wrong with one it cannot show.
static const FormatProbe kPrismProbes[] = {{.rule = 60}};

const FormatRow kPrismPaintFormat = {
    .name = "Prism Paint",
    .decode = DecodePrismPaint,
    .largestFile = PRISM_LARGEST_FILE,
    .refusal = PrismPaintRefusal,
    .names = Table(kPrismNames),
    .probes = Table(kPrismProbes),
    .dialogLabel = "Prism Paint",
};
