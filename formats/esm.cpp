// ESM (.esm), the "TMS" pictures of the Falcon's image tools: "TMS" and a
// zero byte at 0, the header's length (812) at 4, the width and the height
// at 6 and 8, the bits a pixel (1, 8 or 24) at 10; three tables of 256 red,
// green and blue bytes from 36; the pixels from 812 row after row and
// nothing after: 24 bits as red, green, blue bytes, 8 bits as an index
// into the tables, 1 bit as rows of whole bytes with bit 7 leftmost and 1
// black.
#include <string.h>

#include "formats/falcon_pixels.h"
#include "formats/format_table.h"

static const FalconTexts kEsmTexts = FALCON_TEXTS("ESM");
enum { ESM_HEADER = 812, ESM_PALETTE = 36 };

// The layout of the pixels that the header's depth gives, or 0.
static int EsmLayout(unsigned depth, FalconPixels* layout)
{
    if (depth == 24) *layout = FALCON_RGB888;
    else if (depth == 8) *layout = FALCON_INDEX;
    else if (depth == 1) *layout = FALCON_MONO;
    else return 0;
    return 1;
}

static const char* EsmRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size < ESM_HEADER || memcmp(bytes, "TMS\0", 4) != 0) return "Not an ESM picture";
    ByteReader r = MakeReader(bytes + 4, 8);
    if (Get16BE(&r) != ESM_HEADER) return "Not an ESM picture: its header is not 812 bytes long";
    uint32_t width = Get16BE(&r), height = Get16BE(&r);
    FalconPixels layout;
    if (!EsmLayout(Get16BE(&r), &layout)) return "The ESM picture has a number of bits a pixel that is not read";
    return FalconSizeRefusal(kEsmTexts, width, height, ESM_HEADER, layout, size);
}

static LoadOutcome DecodeEsm(ByteReader* file, int)
{
    ByteReader r = *file;
    Skip(&r, 6);
    int32_t width = Get16BE(&r), height = Get16BE(&r);
    FalconPixels layout;
    if (!EsmLayout(Get16BE(&r), &layout)) return DecodeOutcome();
    uint8_t palette[768];
    ByteReader tables = SubReader(*file, ESM_PALETTE, sizeof palette);
    CopyBytes(&tables, palette, sizeof palette);
    Seek(&r, ESM_HEADER);
    ShowFalconPixels(r, width, height, layout, palette, 0, ESM_HEADER);
    return DecodeOutcome();
}

static const MagicMatch kEsmMagic[] = {{"string", 0, "TMS"}};
static const FormatName kEsmNames[] = {
    {".esm", 1 << 0, "image/x-esm", "ESM picture", Table(kEsmMagic)},
};
static const FormatProbe kEsmProbes[] = {{.rule = 53}};

const FormatRow kEsmFormat = {
    .name = "ESM",
    .decode = DecodeEsm,
    .largestFile = ESM_HEADER + 3 * FALCON_LARGEST_PIXELS,
    .refusal = EsmRefusal,
    .names = Table(kEsmNames),
    .probes = Table(kEsmProbes),
    .dialogLabel = "ESM",
};
