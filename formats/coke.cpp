// COKE (.tg1), a Falcon true-colour paint program: "COKE format." at 0,
// the width and the height as words at 12 and 14, the offset of the pixels
// (always 18) at 16, then the pixels row after row, a Falcon true-colour
// word each, and nothing after.
#include <string.h>

#include "formats/falcon_pixels.h"
#include "formats/format_table.h"

static const FalconTexts kCokeTexts = FALCON_TEXTS("COKE");
enum { COKE_HEADER = 18 };

static const char* CokeRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size < COKE_HEADER || memcmp(bytes, "COKE format.", 12) != 0) return "Not a COKE picture";
    ByteReader r = MakeReader(bytes + 12, 6);
    uint32_t width = Get16BE(&r), height = Get16BE(&r);
    if (Get16BE(&r) != COKE_HEADER) return "Not a COKE picture: its pixels do not follow its header";
    return FalconSizeRefusal(kCokeTexts, width, height, COKE_HEADER, FALCON_RGB565, size);
}

static LoadOutcome DecodeCoke(ByteReader* file, int)
{
    ByteReader r = *file;
    Skip(&r, 12);
    int32_t width = Get16BE(&r), height = Get16BE(&r);
    Skip(&r, 2);
    ShowFalconPixels(r, width, height, FALCON_RGB565, nullptr, 0, COKE_HEADER);
    return DecodeOutcome();
}

static const MagicMatch kCokeMagic[] = {{"string", 0, "COKE format."}};
static const FormatName kCokeNames[] = {
    {".tg1", 1 << 0, "image/x-coke", "COKE true-colour picture", Table(kCokeMagic)},
};
static const FormatProbe kCokeProbes[] = {{.rule = 49}};

const FormatRow kCokeFormat = {
    .name = "COKE",
    .decode = DecodeCoke,
    .largestFile = COKE_HEADER + 2 * FALCON_LARGEST_PIXELS,
    .refusal = CokeRefusal,
    .names = Table(kCokeNames),
    .probes = Table(kCokeProbes),
    .dialogLabel = "COKE",
};
