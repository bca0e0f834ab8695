// Degas-layout pictures of any number of lines, 320 or 416 pixels wide:
//   0  resolution word (0: low resolution)
//   2  16 ST colour words
//   34 the lines, 160 or 208 bytes each, groups of four plane words
// Overscan pictures and game screens are saved so, taller (or shorter)
// than the 200 lines of a Degas screen; some end in a 32-byte trailer.
#include "formats/degas_large.h"

#include "formats/format_table.h"
#include "image/byte_reader.h"
#include "image/display_image.h"

enum {
    LARGE_HEADER_BYTES = 34,
    LARGE_PALETTE_OFFSET = 2,
    LARGE_TRAILER_BYTES = 32,
    LOW_LINE_BYTES = 160,
    OVERSCAN_LINE_BYTES = 208,
};

static int WholeLines(uint32_t data, uint32_t lineBytes)
{
    return data % lineBytes == 0 && data / lineBytes >= 1 && data / lineBytes <= DEGAS_LARGE_MOST_LINES;
}

// How many bytes of the screen equal the byte one line above them, for
// lines of lineBytes: the right width lines a picture up with itself.
static uint32_t BytesLikeAbove(const ByteReader& file, uint32_t screenBytes, uint32_t lineBytes)
{
    ByteReader above = SubReader(file, LARGE_HEADER_BYTES, screenBytes);
    ByteReader below = SubReader(file, LARGE_HEADER_BYTES + lineBytes, screenBytes - lineBytes);
    uint32_t alike = 0;
    while (!AtEnd(&below)) alike += Get8(&below) == Get8(&above);
    return alike;
}

int FindDegasLines(const uint8_t* bytes, uint32_t size, DegasLines* layout)
{
    ByteReader file = MakeReader(bytes, size);
    uint16_t resolution = Get16BE(&file);
    if (file.overrun || size < LARGE_HEADER_BYTES || (resolution & 3) != 0) return 0;
    static const uint32_t kTrailers[] = {0, LARGE_TRAILER_BYTES};
    for (uint32_t trailer : kTrailers) {
        if (size < LARGE_HEADER_BYTES + trailer) continue;
        uint32_t data = size - LARGE_HEADER_BYTES - trailer;
        int low = WholeLines(data, LOW_LINE_BYTES), overscan = WholeLines(data, OVERSCAN_LINE_BYTES);
        if (!low && !overscan) continue;
        uint32_t lineBytes = low ? LOW_LINE_BYTES : OVERSCAN_LINE_BYTES;
        // Lines of 2080 bytes' multiples divide both ways: the picture says which.
        if (low && overscan && BytesLikeAbove(file, data, OVERSCAN_LINE_BYTES) > BytesLikeAbove(file, data, LOW_LINE_BYTES))
            lineBytes = OVERSCAN_LINE_BYTES;
        layout->lineBytes = lineBytes;
        layout->lines = data / lineBytes;
        return 1;
    }
    return 0;
}

int DegasLargeFits(const uint8_t* bytes, uint32_t size)
{
    DegasLines layout;
    return FindDegasLines(bytes, size, &layout);
}

LoadOutcome DecodeDegasLarge(ByteReader* in, int)
{
    ByteReader file = *in;
    BeginDecode(&file, 0);
    DegasLines layout;
    if (!FindDegasLines(file.base, (uint32_t)file.length, &layout)) return DecodeOutcome();
    uint32_t screenBytes = layout.lineBytes * layout.lines;
    ByteReader palette = SubReader(file, LARGE_PALETTE_OFFSET, 2 * ST_PALETTE_COLOURS);
    ByteReader screen = SubReader(file, LARGE_HEADER_BYTES, screenBytes);
    // Four planes: two pixels per byte, so a line's bytes are its pixels' width / 2.
    if (!BeginDisplayImage((int32_t)(2 * layout.lineBytes), (int32_t)layout.lines, 4, 4, LARGE_HEADER_BYTES)) return DecodeOutcome();
    ReadStPalette(&palette);
    LowPlanesToChunky(displayImage.bits, DisplayImageSize(), &screen, screenBytes);
    ShowDisplayImage();
    return DecodeOutcome();
}

// Degas-layout pictures of more or fewer lines than a screen, 320 or 416
// pixels wide, saved under the low-resolution name.
static const FormatName kDegasLargeNames[] = {
    {".pi1", 1 << 0, nullptr, nullptr},
};
static const FormatProbe kDegasLargeProbes[] = {
    {.rule = 19, .size = {SIZE_AT_MOST, DEGAS_LARGE_MOST_BYTES}, .signatures = {}, .fits = DegasLargeFits},
};

const FormatRow kDegasLargeFormat = {
    .name = "Degas (large)",
    .kind = ANIMATION_NONE,
    .decode = DecodeDegasLarge,
    .accepts = DegasLargeFits,
    .largestFile = DEGAS_LARGE_MOST_BYTES,
    .names = Table(kDegasLargeNames),
    .probes = Table(kDegasLargeProbes),
};
