/*
 * Sets the picture's palette by plane count, reading colour words through its own copy of the
 * caller's reader.
 */
#include "formats/screen_colours.h"

#include "formats/paletteless.h"
#include "image/display_image.h"

enum { MEDIUM_COLOURS = 4 };

void SetScreenColours(ByteReader palette, int planes)
{
    if (planes == 1) {
        SetTwoColourPalette();
        return;
    }
    if (planes == 4) {
        ReadStPalette(&palette);
        return;
    }
    // Any plane count other than 1 or 4 ends here.
    NoteStColourWords(palette, MEDIUM_COLOURS);
    for (int i = 0; i < MEDIUM_COLOURS; i++) SetStPaletteEntry((int16_t)i, Get16BE(&palette));
}
