// PCI (.pci), STE overscan pictures of 352 x 278 pixels in two frames that
// the screen flicked between every 50th of a second, each line with its
// own palette in each frame. Exactly 115,648 bytes and no signature:
//   0       frame 1: four planes one after the other, each 278 lines of
//           44 bytes (bit 7 of a byte the leftmost pixel), plane 0 first
//   48928   frame 2, the same
//   97856   556 palettes of 16 ST colour words: lines 0-277 of frame 1,
//           then lines 0-277 of frame 2
// The still is what the eye saw: each pixel the mean of its two frames'
// colours, rounded down.
#include "formats/colour_pictures.h"
#include "formats/format_table.h"
#include "formats/planar_rows.h"
#include "image/display_image.h"

enum {
    PCI_WIDTH = 352,
    PCI_HEIGHT = 278,
    PCI_ROW_BYTES = PCI_WIDTH / 8,
    PCI_PLANE_BYTES = PCI_ROW_BYTES * PCI_HEIGHT,
    PCI_FRAME_BYTES = 4 * PCI_PLANE_BYTES,
    PCI_PALETTE_OFFSET = 2 * PCI_FRAME_BYTES,
    PCI_PALETTE_WORDS = 2 * PCI_HEIGHT * ST_PALETTE_COLOURS,
    PCI_FILE_BYTES = PCI_PALETTE_OFFSET + 2 * PCI_PALETTE_WORDS,
};
static_assert(PCI_FILE_BYTES == 115648, "a PCI file is 115,648 bytes");

// The colours of one line's 16 entries, read from words.
static void LinePalette(ByteReader* words, uint32_t* packed)
{
    uint16_t line[ST_PALETTE_COLOURS];
    for (uint16_t& w : line) w = Get16BE(words);
    StWordsToPackedBgr(line, ST_PALETTE_COLOURS, packed);
}

static const char* PciRefusal(const uint8_t*, uint32_t size)
{
    if (size < PCI_FILE_BYTES) return "The PCI picture is cut short";
    if (size > PCI_FILE_BYTES) return "The PCI file is longer than its picture";
    return nullptr;
}

static void DecodePci(ByteReader* file, int)
{
    if (!BeginDecode(file, PCI_FILE_BYTES)) return;
    // Whether the picture uses the STE's fourth bits is one test over all
    // the palettes of both frames.
    NoteStColourWords(SubReader(*file, PCI_PALETTE_OFFSET, 2 * PCI_PALETTE_WORDS), PCI_PALETTE_WORDS);
    if (!BeginDisplayImage(PCI_WIDTH, PCI_HEIGHT, 24, 4, 0)) return;
    ByteReader first = SubReader(*file, PCI_PALETTE_OFFSET, PCI_PALETTE_WORDS);
    ByteReader second = SubReader(*file, PCI_PALETTE_OFFSET + PCI_PALETTE_WORDS, PCI_PALETTE_WORDS);
    const uint8_t* frames = file->base;
    uint8_t a[PCI_WIDTH], b[PCI_WIDTH];
    uint32_t colourA[ST_PALETTE_COLOURS], colourB[ST_PALETTE_COLOURS];
    for (int y = 0; y < PCI_HEIGHT; y++) {
        LinePalette(&first, colourA);
        LinePalette(&second, colourB);
        const uint8_t* row = frames + (size_t)y * PCI_ROW_BYTES;
        PlanarRowToIndices(row, PCI_PLANE_BYTES, 4, PCI_ROW_BYTES, a);
        PlanarRowToIndices(row + PCI_FRAME_BYTES, PCI_PLANE_BYTES, 4, PCI_ROW_BYTES, b);
        uint8_t* out = DisplayLine(y);
        for (int x = 0; x < PCI_WIDTH; x++, out += 3) {
            uint32_t p = colourA[a[x]], q = colourB[b[x]];
            // The mean of each of the three bytes, rounded down.
            uint32_t mean = (p & q) + (((p ^ q) & 0xFEFEFE) >> 1);
            out[0] = (uint8_t)mean;
            out[1] = (uint8_t)(mean >> 8);
            out[2] = (uint8_t)(mean >> 16);
        }
    }
    ShowDisplayImage();
}

static const FormatName kPciNames[] = {
    {".pci", 1 << 0, "image/x-pci", "PCI STE overscan picture"},
};
// No signature: any file of the name, whose size alone tells a PCI picture.
static const FormatProbe kPciProbes[] = {{.rule = 56}};

const FormatRow kPciFormat = {
    .name = "PCI",
    .decode = DecodePci,
    .largestFile = PCI_FILE_BYTES,
    .refusal = PciRefusal,
    .names = Table(kPciNames),
    .probes = Table(kPciProbes),
    .dialogLabel = "PCI overscan pictures",
};
