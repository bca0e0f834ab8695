// PaintPro pictures (.pic): the Degas layout, a resolution word (0 low,
// 1 medium, 2 high), 16 ST colour words at 2 and the screen at 34, in two
// sizes: 32,034 bytes hold one ST screen, 64,034 bytes a screen of twice
// the height (64,000 bytes): 320 x 400 in low, 640 x 400 in medium (shown
// with each line twice, as medium always is) and 640 x 800 in high.
#include "formats/format_table.h"
#include "formats/screen_colours.h"
#include "image/display_image.h"

enum {
    PAINTPRO_SCREEN_OFFSET = 34,
    PAINTPRO_SINGLE_BYTES = 32034,
    PAINTPRO_DOUBLE_BYTES = PAINTPRO_SCREEN_OFFSET + 2 * ST_SCREEN_BYTES,
};

static const char* PaintProRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size != PAINTPRO_SINGLE_BYTES && size != PAINTPRO_DOUBLE_BYTES)
        return "Not a PaintPro picture or monochrome screen: its size is none of theirs";
    if (bytes[0] != 0 || bytes[1] > 2) return "Not a PaintPro picture: its resolution is none of the ST's";
    return nullptr;
}

// One screen or the double-height one: screens of 32,000 bytes, one under
// the other, each laid out as an ST screen.
static LoadOutcome DecodePaintPro(ByteReader* file, int)
{
    if (!BeginDecode(file, PAINTPRO_SINGLE_BYTES)) return DecodeOutcome();
    int screens = file->length == PAINTPRO_DOUBLE_BYTES ? 2 : 1;
    int planes = StPlanesOfResolution(file->base[1]);
    int width = planes == 4 ? 320 : 640, height = (planes == 1 ? 400 : 200) * screens;
    ByteReader palette = SubReader(*file, 2, 2 * ST_PALETTE_COLOURS);
    if (!BeginDisplayImage(width, height, planes == 1 ? 1 : 4, planes, PAINTPRO_SCREEN_OFFSET)) return DecodeOutcome();
    if (planes == 2) displayImage.isMediumRes = 1;
    SetScreenColours(palette, planes);
    size_t part = DisplayImageSize() / screens;
    for (int s = 0; s < screens; s++) {
        ByteReader screen = SubReader(*file, PAINTPRO_SCREEN_OFFSET + (size_t)s * ST_SCREEN_BYTES, ST_SCREEN_BYTES);
        uint8_t* bits = displayImage.bits + s * part;
        if (planes == 4) PlanesToChunkyLow(bits, part, &screen);
        else if (planes == 2) PlanesToChunkyMedium(bits, part, &screen);
        else CopyBytes(&screen, bits, part < (size_t)ST_SCREEN_BYTES ? part : (size_t)ST_SCREEN_BYTES);
    }
    ShowDisplayImage();
    return DecodeOutcome();
}

static const FormatName kPaintProNames[] = {
    {".pic", 1 << 0, "image/x-paintpro", "PaintPro picture"},
};
// Any file of the name: the refusal says why one is not a PaintPro picture,
// and the 32,000-byte monochrome screens of the same name follow in the list.
static const FormatProbe kPaintProProbes[] = {{.rule = 57}};

const FormatRow kPaintProFormat = {
    .name = "PaintPro",
    .decode = DecodePaintPro,
    .largestFile = PAINTPRO_DOUBLE_BYTES,
    .refusal = PaintProRefusal,
    .names = Table(kPaintProNames),
    .probes = Table(kPaintProProbes),
    .dialogLabel = "PaintPro and monochrome .pic pictures",
};
