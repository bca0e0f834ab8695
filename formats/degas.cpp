// Degas pictures (.pi1 low, .pi2 medium, .pi3 high resolution), 32034 bytes:
//   0  resolution word (bits 0-1: 0 low, 1 medium, 2 high)
//   2  16 ST colour words
//   34 32000 bytes of ST screen memory
// Degas Elite adds a 32-byte trailer (32066 bytes), or in .pc1-.pc3 files
// packs the screen by run-length units, line by line and plane by plane.
#include "formats/degas.h"

#include <stdlib.h>
#include <string.h>

#include "formats/format_table.h"
#include "formats/formats.h"
#include "formats/pack_bits.h"
#include "image/byte_reader.h"
#include "image/decode_memory.h"
#include "image/display_image.h"
#include "image/platform.h"

enum {
    DEGAS_PALETTE_OFFSET = 2,
    DEGAS_SCREEN_OFFSET = 34,
    DEGAS_FILE_BYTES = 32034,
    ELITE_TRAILER_BYTES = 32,
    ELITE_FILE_BYTES = 32066,
    ELITE_LINES = 200,
};

int DegasResolutionKnown(const uint8_t* bytes, uint32_t size)
{
    ByteReader r = MakeReader(bytes, size);
    return (Get16BE(&r) & 3) != 3 && !r.overrun;
}

int DegasElitePackedFits(const uint8_t* bytes, uint32_t size)
{
    return size >= DEGAS_SCREEN_OFFSET + ELITE_TRAILER_BYTES && DegasResolutionKnown(bytes, size);
}

// Shows a Degas layout: resolution word, palette, 32000-byte screen. A
// layout shorter than 32034 bytes shows nothing.
static void ShowDegasScreen(ByteReader file)
{
    if (!BeginDecode(&file, DEGAS_FILE_BYTES)) return;
    int planes = StPlanesOfResolution(Get16BE(&file) & 3);
    ByteReader palette = SubReader(file, DEGAS_PALETTE_OFFSET, 2 * ST_PALETTE_COLOURS);
    ByteReader screen = SubReader(file, DEGAS_SCREEN_OFFSET, ST_SCREEN_BYTES);
    if (file.overrun) return;

    if (!BeginStScreenImage(planes, DEGAS_SCREEN_OFFSET)) return;
    // Only medium resolution is shown at double height for aspect correction.
    if (planes == 2) displayImage.isMediumRes = 1;
    ReadStPalette(&palette);
    StScreenToPixels(&screen, planes);
    // The opening's size test holds the header and the whole screen.
    if (palette.overrun || screen.overrun) return;
    ShowDisplayImage();
}

LoadOutcome DecodeDegas(ByteReader* file, int)
{
    ShowDegasScreen(*file);
    return DecodeOutcome();
}

// Unpacks the packed screen into the screen area of a zeroed rebuilt image.
// Low and medium resolution: every line holds one packed line per plane
// (40 or 80 bytes), each begun with a fresh unit, stored as that plane's
// words of the line. High resolution: one stream over all 32000 bytes, in
// which a unit may run from one line into the next. Returns 1 when the data
// filled the whole screen, 0 when it ended first.
static int UnpackDegasEliteScreen(ByteReader* in, int planes, uint8_t* screen)
{
    if (planes == 1) {
        size_t filled = UnpackPackBits(in, screen, ST_SCREEN_BYTES);
        memset(screen + filled, 0, ST_SCREEN_BYTES - filled);
        return filled == ST_SCREEN_BYTES;
    }
    size_t planeBytes = ST_LINE_BYTES / planes;
    // Each plane's line, with room for what its last unit may make past it.
    uint8_t lines[4][ST_LINE_BYTES / 2 + PACKBITS_SPARE];
    int whole = 1;
    for (int l = 0; l < ELITE_LINES; l++) {
        for (int p = 0; p < planes; p++) {
            size_t filled = whole ? UnpackPackBitsSpare(in, lines[p], planeBytes) : 0;
            if (filled < planeBytes) {
                memset(lines[p] + filled, 0, planeBytes - filled);
                whole = 0;
            }
        }
        // Word j of each plane's line becomes word j of the line's group j.
        uint8_t* words = screen + ST_LINE_BYTES * l;
        if (planes == 4) {
            for (size_t j = 0; j < planeBytes; j += 2, words += 8) {
                memcpy(words, lines[0] + j, 2);
                memcpy(words + 2, lines[1] + j, 2);
                memcpy(words + 4, lines[2] + j, 2);
                memcpy(words + 6, lines[3] + j, 2);
            }
        } else {
            for (size_t j = 0; j < planeBytes; j += 2, words += 4) {
                memcpy(words, lines[0] + j, 2);
                memcpy(words + 2, lines[1] + j, 2);
            }
        }
    }
    return whole;
}

// Rebuilds a packed file as the 32066-byte uncompressed layout in image: the
// first 34 bytes and the last 32 as in the file, the screen unpacked from
// offset 34 up to the file's end (files without a trailer exist). Returns 1
// when the data filled the whole screen, 0 when it ended first; the rest of
// the screen, and a missing trailer, are then zeros. Every byte of image is
// written.
int RebuildDegasElite(ByteReader file, uint8_t* image)
{
    CopyBytes(&file, image, DEGAS_SCREEN_OFFSET);
    int planes = StPlanesOfResolution((image[0] << 8 | image[1]) & 3);
    ByteReader packed = SubReader(file, DEGAS_SCREEN_OFFSET, file.length);
    int whole = UnpackDegasEliteScreen(&packed, planes, image + DEGAS_SCREEN_OFFSET);
    if (file.length >= DEGAS_SCREEN_OFFSET + ELITE_TRAILER_BYTES) {
        ByteReader trailer = SubReader(file, file.length - ELITE_TRAILER_BYTES, ELITE_TRAILER_BYTES);
        CopyBytes(&trailer, image + DEGAS_FILE_BYTES, ELITE_TRAILER_BYTES);
    } else {
        memset(image + DEGAS_FILE_BYTES, 0, ELITE_TRAILER_BYTES);
    }
    return whole && !file.overrun;
}

LoadOutcome DecodeDegasElite(ByteReader* file, int compressed)
{
    displayImage.animationKind = ANIMATION_NONE;
    if (compressed != 1) {
        // The trailer of an uncompressed file has no effect on the picture.
        ShowDegasScreen(*file);
        return DecodeOutcome();
    }
    uint8_t* image = (uint8_t*)AllocateDecodeMemory(1, ELITE_FILE_BYTES, 0, ALLOCATE_UNFILLED);
    if (!image) {
        return ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
    }
    // A packed screen cut short is still shown: what its data gave, and
    // colour 0 for the rest of the screen.
    RebuildDegasElite(*file, image);
    ShowDegasScreen(MakeReader(image, ELITE_FILE_BYTES));
    free(image);
    return DecodeOutcome();
}

// The names of Degas pictures, one per resolution; Degas Elite saves its
// uncompressed pictures under the same names.
static const FormatName kDegasNames[] = {
    {".pi1", 0, "image/x-pi1", "Degas low resolution picture"},
    {".pi2", 0, "image/x-pi2", "Degas medium resolution picture"},
    {".pi3", 0, "image/x-pi3", "Degas high resolution picture"},
};
static const FormatName kDegasElitePackedNames[] = {
    {".pc1", 0, "image/x-pc1", "Degas Elite compressed low resolution picture"},
    {".pc2", 0, "image/x-pc2", "Degas Elite compressed medium resolution picture"},
    {".pc3", 0, "image/x-pc3", "Degas Elite compressed high resolution picture"},
};

const FormatRow kDegasFormat = {
    .name = "Degas",
    .kind = ANIMATION_NONE,
    .decode = DecodeDegas,
    .accepts = DegasResolutionKnown,
    .names = Table(kDegasNames),
};

const FormatRow kDegasEliteFormat = {
    .name = "Degas Elite",
    .kind = ANIMATION_NONE,
    .decode = DecodeDegasElite,
    .accepts = DegasResolutionKnown,
    .names = Table(kDegasNames),
};

const FormatRow kDegasElitePackedFormat = {
    .name = "Degas Elite (packed)",
    .kind = ANIMATION_NONE,
    .decode = DecodeDegasElite,
    .accepts = DegasElitePackedFits,
    .names = Table(kDegasElitePackedNames),
};
