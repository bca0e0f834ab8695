// Doodle pictures (.doo), 32000 bytes: an ST high-resolution screen of 400
// lines of 80 bytes, top line first, bit 7 of each byte the leftmost pixel
// and a set bit black. There is no header and no palette.
#include "formats/format_table.h"
#include "formats/paletteless.h"

// Accepts a file of at least 32000 bytes; a shorter one shows nothing.
LoadOutcome DecodeDoodle(ByteReader* in, int)
{
    ByteReader file = *in;
    if (!BeginDecode(&file, ST_SCREEN_BYTES)) return DecodeOutcome();
    ByteReader screen = SubReader(file, 0, ST_SCREEN_BYTES);
    if (!BeginStScreenImage(1, 0)) return DecodeOutcome();
    SetTwoColourPalette();
    // The screen is byte for byte the layout of a top-down one-bit DIB.
    StScreenToPixels(&screen, 1);
    ShowDisplayImage();
    return DecodeOutcome();
}

static const FormatName kDoodleNames[] = {
    {".doo", 0, "image/x-doo", "Doodle picture"},
};

const FormatRow kDoodleFormat = {
    .name = "Doodle",
    .kind = ANIMATION_NONE,
    .decode = DecodeDoodle,
    .names = Table(kDoodleNames),
};
