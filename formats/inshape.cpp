// InShape (.iim), the Falcon ray tracer's pictures: "IS_IMAGE" at 0, a
// zero byte, the pixel type at 9, the width and the height at 12 and 14,
// then the pixels row after row from 16 and nothing after: type 0 rows of
// whole bytes with bit 7 leftmost and 1 black, type 1 a grey byte a pixel,
// type 4 red, green, blue bytes, type 5 a byte not used and red, green,
// blue.
#include <string.h>

#include "formats/falcon_pixels.h"
#include "formats/format_table.h"

static const FalconTexts kInShapeTexts = FALCON_TEXTS("InShape");
enum { INSHAPE_HEADER = 16 };

// The layout of the pixels of a pixel type, or 0.
static int InShapeLayout(unsigned type, FalconPixels* layout)
{
    switch (type) {
    case 0: *layout = FALCON_MONO; return 1;
    case 1: *layout = FALCON_GREY; return 1;
    case 4: *layout = FALCON_RGB888; return 1;
    case 5: *layout = FALCON_XRGB; return 1;
    default: return 0;
    }
}

static const char* InShapeRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size < INSHAPE_HEADER || memcmp(bytes, "IS_IMAGE", 8) != 0 || bytes[8] != 0) return "Not an InShape picture";
    FalconPixels layout;
    if (!InShapeLayout(bytes[9], &layout)) return "The InShape picture has a pixel type that is not read";
    ByteReader r = MakeReader(bytes + 12, 4);
    uint32_t width = Get16BE(&r), height = Get16BE(&r);
    return FalconSizeRefusal(kInShapeTexts, width, height, INSHAPE_HEADER, layout, size);
}

static LoadOutcome DecodeInShape(ByteReader* file, int)
{
    ByteReader r = *file;
    Skip(&r, 9);
    FalconPixels layout;
    if (!InShapeLayout(Get8(&r), &layout)) return DecodeOutcome();
    Skip(&r, 2);
    int32_t width = Get16BE(&r), height = Get16BE(&r);
    ShowFalconPixels(r, width, height, layout, nullptr, 0, INSHAPE_HEADER);
    return DecodeOutcome();
}

static const MagicMatch kInShapeMagic[] = {{"string", 0, "IS_IMAGE"}};
static const FormatName kInShapeNames[] = {
    {".iim", 1 << 0, "image/x-inshape", "InShape picture", Table(kInShapeMagic)},
};
static const FormatProbe kInShapeProbes[] = {{.rule = 54}};

const FormatRow kInShapeFormat = {
    .name = "InShape",
    .decode = DecodeInShape,
    .largestFile = INSHAPE_HEADER + 4 * FALCON_LARGEST_PIXELS,
    .refusal = InShapeRefusal,
    .names = Table(kInShapeNames),
    .probes = Table(kInShapeProbes),
    .dialogLabel = "InShape",
};
