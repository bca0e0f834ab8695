// IndyPaint (.tru), a Falcon true-colour paint program: "Indy" at 0, the
// width and the height as words at 4 and 6, a header of 256 bytes in all,
// then the pixels row after row, a Falcon true-colour word each, and
// nothing after.
#include <string.h>

#include "formats/falcon_pixels.h"
#include "formats/format_table.h"

static const FalconTexts kIndyPaintTexts = FALCON_TEXTS("IndyPaint");
enum { INDYPAINT_HEADER = 256 };

static const char* IndyPaintRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size < INDYPAINT_HEADER || memcmp(bytes, "Indy", 4) != 0) return "Not an IndyPaint picture";
    ByteReader r = MakeReader(bytes + 4, 4);
    uint32_t width = Get16BE(&r), height = Get16BE(&r);
    return FalconSizeRefusal(kIndyPaintTexts, width, height, INDYPAINT_HEADER, FALCON_RGB565, size);
}

static LoadOutcome DecodeIndyPaint(ByteReader* file, int)
{
    ByteReader r = *file;
    Skip(&r, 4);
    int32_t width = Get16BE(&r), height = Get16BE(&r);
    Seek(&r, INDYPAINT_HEADER);
    ShowFalconPixels(r, width, height, FALCON_RGB565, nullptr, 0, INDYPAINT_HEADER);
    return DecodeOutcome();
}

static const MagicMatch kIndyPaintMagic[] = {{"string", 0, "Indy"}};
static const FormatName kIndyPaintNames[] = {
    {".tru", 1 << 0, "image/x-indypaint", "IndyPaint true-colour picture", Table(kIndyPaintMagic)},
};
static const FormatProbe kIndyPaintProbes[] = {{.rule = 51}};

const FormatRow kIndyPaintFormat = {
    .name = "IndyPaint",
    .decode = DecodeIndyPaint,
    .largestFile = INDYPAINT_HEADER + 2 * FALCON_LARGEST_PIXELS,
    .refusal = IndyPaintRefusal,
    .names = Table(kIndyPaintNames),
    .probes = Table(kIndyPaintProbes),
    .dialogLabel = "IndyPaint",
};
