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
#include <string.h>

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
static void LinePalette(const PackedBgrTable& table, ByteReader* words, uint32_t* packed)
{
    for (int i = 0; i < ST_PALETTE_COLOURS; i++) packed[i] = PackedBgr(table, Get16BE(words));
}

static const char* PciRefusal(const uint8_t*, uint32_t size)
{
    if (size < PCI_FILE_BYTES) return "The PCI picture is cut short";
    if (size > PCI_FILE_BYTES) return "The PCI file is longer than its picture";
    return nullptr;
}

// Each byte's eight bits spread to the low bits of eight bytes, its bit 7
// (the leftmost pixel) to the lowest byte.
static void MakeSpreadTable(uint64_t* spread)
{
    for (int v = 0; v < 256; v++) {
        uint64_t s = 0;
        for (int k = 0; k < 8; k++) s |= (uint64_t)((v >> (7 - k)) & 1) << (8 * k);
        spread[v] = s;
    }
}

static LoadOutcome DecodePci(ByteReader* file, int)
{
    if (!BeginDecode(file, PCI_FILE_BYTES)) return DecodeOutcome();
    // Whether the picture uses the STE's fourth bits is one test over all
    // the palettes of both frames.
    NoteStColourWords(SubReader(*file, PCI_PALETTE_OFFSET, 2 * PCI_PALETTE_WORDS), PCI_PALETTE_WORDS);
    if (!BeginDisplayImage(PCI_WIDTH, PCI_HEIGHT, 24, 4, 0)) return DecodeOutcome();
    ByteReader first = SubReader(*file, PCI_PALETTE_OFFSET, PCI_PALETTE_WORDS);
    ByteReader second = SubReader(*file, PCI_PALETTE_OFFSET + PCI_PALETTE_WORDS, PCI_PALETTE_WORDS);
    PackedBgrTable table;
    MakePackedBgrTable(&table);
    uint64_t spread[256];
    MakeSpreadTable(spread);
    const uint8_t* frames = file->base;
    uint32_t colourA[ST_PALETTE_COLOURS], colourB[ST_PALETTE_COLOURS];
    // The shown colour of each pair of colour numbers: frame 1's in the
    // low four bits, frame 2's in the high four.
    uint32_t mixed[256];
    for (int y = 0; y < PCI_HEIGHT; y++) {
        LinePalette(table, &first, colourA);
        LinePalette(table, &second, colourB);
        for (int b = 0; b < ST_PALETTE_COLOURS; b++)
            for (int a = 0; a < ST_PALETTE_COLOURS; a++) {
                uint32_t p = colourA[a], q = colourB[b];
                // The mean of each of the three bytes, rounded down.
                mixed[b << 4 | a] = (p & q) + (((p ^ q) & 0xFEFEFE) >> 1);
            }
        const uint8_t* row = frames + (size_t)y * PCI_ROW_BYTES;
        uint8_t* out = DisplayLine(y);
        for (int bx = 0; bx < PCI_ROW_BYTES; bx++) {
            const uint8_t* a = row + bx;
            const uint8_t* b = a + PCI_FRAME_BYTES;
            uint64_t pairs = spread[a[0]] | spread[a[PCI_PLANE_BYTES]] << 1 | spread[a[2 * PCI_PLANE_BYTES]] << 2 |
                             spread[a[3 * PCI_PLANE_BYTES]] << 3 | spread[b[0]] << 4 |
                             spread[b[PCI_PLANE_BYTES]] << 5 | spread[b[2 * PCI_PLANE_BYTES]] << 6 |
                             spread[b[3 * PCI_PLANE_BYTES]] << 7;
            // Four bytes a pixel, each store's fourth byte overwritten by
            // the next pixel; the line's last pixel stores three.
            int last = bx == PCI_ROW_BYTES - 1;
            for (int k = 0; k < 8 - last; k++, out += 3, pairs >>= 8) memcpy(out, &mixed[pairs & 255], 4);
            if (last) {
                uint32_t c = mixed[pairs & 255];
                out[0] = (uint8_t)c;
                out[1] = (uint8_t)(c >> 8);
                out[2] = (uint8_t)(c >> 16);
            }
        }
    }
    ShowDisplayImage();
    return DecodeOutcome();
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
