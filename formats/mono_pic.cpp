// Monochrome screens saved as they stand under the name .pic: exactly
// 32,000 bytes, the ST's high-resolution screen of 640 x 400 pixels (80
// bytes a line, bit 7 of a byte the leftmost pixel, a set bit black) with
// no header, as a Doodle picture holds it.
#include "formats/format_table.h"
#include "formats/paletteless.h"

enum { MONO_PIC_BYTES = 32000 };

// The .pic name is PaintPro's, whose descriptor gives its type and whose
// refusal names both when a .pic file is of neither's size.
static const FormatName kMonoPicNames[] = {
    {".pic", 1 << 0, nullptr, nullptr},
};
static const FormatProbe kMonoPicProbes[] = {{.rule = 58, .size = {SIZE_EQUAL, MONO_PIC_BYTES}}};

const FormatRow kMonoPicFormat = {
    .name = "Monochrome screen",
    .decode = DecodeDoodle,
    .names = Table(kMonoPicNames),
    .probes = Table(kMonoPicProbes),
};
