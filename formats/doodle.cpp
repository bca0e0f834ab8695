// Doodle pictures (.doo), 32000 bytes: an ST high-resolution screen of 400
// lines of 80 bytes, top line first, bit 7 of each byte the leftmost pixel
// and a set bit black. There is no header and no palette.
#include "formats/paletteless.h"

void DecodeDoodle(ByteReader* in, int)
{
    ByteReader file = *in;
    displayImage.animationKind = ANIMATION_NONE;
    if (!BeginDisplayImage(640, 400, 1, 1, 0)) return;
    SetTwoColourPalette();
    // The screen is byte for byte the layout of a top-down one-bit DIB.
    CopyBytes(&file, displayImage.bits, ST_SCREEN_BYTES);
    ShowDisplayImage();
}
