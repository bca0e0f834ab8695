// GodPaint (.god), a Falcon true-colour paint program: a word of no fixed
// value (0x0400 in pictures, "G4" in icons), the width and the height as
// words, then the pixels row after row, a Falcon true-colour word each, and
// nothing after. Nothing but the name and the exact size marks the files.
#include "formats/falcon_pixels.h"
#include "formats/format_table.h"

static const FalconTexts kGodPaintTexts = FALCON_TEXTS("GodPaint");
enum { GODPAINT_HEADER = 6 };

static const char* GodPaintRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size <= GODPAINT_HEADER) return "Not a GodPaint picture";
    ByteReader r = MakeReader(bytes + 2, 4);
    uint32_t width = Get16BE(&r), height = Get16BE(&r);
    return FalconSizeRefusal(kGodPaintTexts, width, height, GODPAINT_HEADER, FALCON_RGB565, size);
}

static LoadOutcome DecodeGodPaint(ByteReader* file, int)
{
    ByteReader r = *file;
    Skip(&r, 2);
    int32_t width = Get16BE(&r), height = Get16BE(&r);
    ShowFalconPixels(r, width, height, FALCON_RGB565, nullptr, 0, GODPAINT_HEADER);
    return DecodeOutcome();
}

static const FormatName kGodPaintNames[] = {
    {".god", 1 << 0, "image/x-godpaint", "GodPaint true-colour picture"},
};
static const FormatProbe kGodPaintProbes[] = {{.rule = 50}};

const FormatRow kGodPaintFormat = {
    .name = "GodPaint",
    .decode = DecodeGodPaint,
    .largestFile = GODPAINT_HEADER + 2 * FALCON_LARGEST_PIXELS,
    .refusal = GodPaintRefusal,
    .names = Table(kGodPaintNames),
    .probes = Table(kGodPaintProbes),
    .dialogLabel = "GodPaint",
};
