// EggPaint (.trp), a Falcon true-colour paint program: "TRUP" (or "tru?")
// at 0, the width and the height as words at 4 and 6, then the picture's
// pixels row after row, a Falcon true-colour word each, and nothing after.
#include <string.h>

#include "formats/falcon_pixels.h"
#include "formats/format_table.h"

static const FalconTexts kEggPaintTexts = FALCON_TEXTS("EggPaint");
enum { EGGPAINT_HEADER = 8 };

static const char* EggPaintRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size < EGGPAINT_HEADER || (memcmp(bytes, "TRUP", 4) != 0 && memcmp(bytes, "tru?", 4) != 0))
        return "Not an EggPaint picture";
    ByteReader r = MakeReader(bytes + 4, 4);
    uint32_t width = Get16BE(&r), height = Get16BE(&r);
    return FalconSizeRefusal(kEggPaintTexts, width, height, EGGPAINT_HEADER, FALCON_RGB565, size);
}

static LoadOutcome DecodeEggPaint(ByteReader* file, int)
{
    ByteReader r = *file;
    Skip(&r, 4);
    int32_t width = Get16BE(&r), height = Get16BE(&r);
    ShowFalconPixels(r, width, height, FALCON_RGB565, nullptr, 0, EGGPAINT_HEADER);
    return DecodeOutcome();
}

static const MagicMatch kEggPaintMagic[] = {{"string", 0, "TRUP"}, {"string", 0, "tru?"}};
static const FormatName kEggPaintNames[] = {
    {".trp", 1 << 0, "image/x-eggpaint", "EggPaint true-colour picture", Table(kEggPaintMagic)},
};
// Any file of the name: the refusal says what is wrong with one it cannot show.
static const FormatProbe kEggPaintProbes[] = {{.rule = 48}};

const FormatRow kEggPaintFormat = {
    .name = "EggPaint",
    .decode = DecodeEggPaint,
    .largestFile = EGGPAINT_HEADER + 2 * FALCON_LARGEST_PIXELS,
    .refusal = EggPaintRefusal,
    .names = Table(kEggPaintNames),
    .probes = Table(kEggPaintProbes),
    .dialogLabel = "EggPaint",
};
