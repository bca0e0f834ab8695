// Kid Painter (.kid), a paint program for children drawing on the STE's
// overscan screen: exactly 63,054 bytes, "KD" at 0, 16 ST colour words at
// 2, then 274 lines of 230 bytes in the low-resolution layout (groups of
// four plane words). The first 224 bytes of each line, 448 pixels, are the
// picture; the last six bytes of a line lie past the visible border.
#include <string.h>

#include "formats/format_table.h"
#include "image/display_image.h"

enum {
    KID_FILE_BYTES = 63054,
    KID_PALETTE_OFFSET = 2,
    KID_SCREEN_OFFSET = 34,
    KID_LINE_BYTES = 230,
    KID_SHOWN_BYTES = 224,
    KID_WIDTH = 448,
    KID_HEIGHT = 274,
};

static const char* KidRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size < 2 || memcmp(bytes, "KD", 2) != 0) return "Not a Kid Painter picture";
    if (size < KID_FILE_BYTES) return "The Kid Painter picture is cut short";
    if (size > KID_FILE_BYTES) return "The Kid Painter file is longer than its picture";
    return nullptr;
}

static LoadOutcome DecodeKidPainter(ByteReader* file, int)
{
    if (!BeginDecode(file, KID_FILE_BYTES)) return DecodeOutcome();
    ByteReader palette = SubReader(*file, KID_PALETTE_OFFSET, 2 * ST_PALETTE_COLOURS);
    if (!BeginDisplayImage(KID_WIDTH, KID_HEIGHT, 4, 4, KID_SCREEN_OFFSET)) return DecodeOutcome();
    ReadStPalette(&palette);
    // A 4-bit line of 448 pixels is 224 bytes, as many as its plane words.
    size_t room = DisplayImageSize();
    for (int y = 0; y < KID_HEIGHT; y++) {
        ByteReader line = SubReader(*file, KID_SCREEN_OFFSET + (size_t)y * KID_LINE_BYTES, KID_SHOWN_BYTES);
        size_t at = (size_t)y * KID_SHOWN_BYTES;
        LowPlanesToChunky(displayImage.bits + at, room - at, &line, KID_SHOWN_BYTES);
    }
    ShowDisplayImage();
    return DecodeOutcome();
}

static const MagicMatch kKidMagic[] = {{"string", 0, "KD"}};
static const FormatName kKidNames[] = {
    {".kid", 1 << 0, "image/x-kid-painter", "Kid Painter picture", Table(kKidMagic)},
};
// Any file of the name: the refusal says what is wrong with one it cannot show.
static const FormatProbe kKidProbes[] = {{.rule = 55}};

const FormatRow kKidPainterFormat = {
    .name = "Kid Painter",
    .decode = DecodeKidPainter,
    .largestFile = KID_FILE_BYTES,
    .refusal = KidRefusal,
    .names = Table(kKidNames),
    .probes = Table(kKidProbes),
    .dialogLabel = "Kid Painter",
};
