// NeoChrome pictures (.neo), 32128 bytes: a 128-byte header holding the
// palette (16 ST colour words at 4) and a colour cycle (limits byte at 49,
// speed word at 50), then a 32000-byte low-resolution screen at 128.
// The cycle rotates palette entries on a window timer; pixels stay.
#include "formats/colour_cycle.h"
#include "formats/formats.h"
#include "image/byte_reader.h"
#include "image/core_state.h"
#include "image/display_image.h"
#include "res/resource.h"

enum {
    NEO_PALETTE_OFFSET = 4,
    NEO_LIMITS_OFFSET = 49,  // low byte of the limits word
    NEO_SPEED_OFFSET = 50,   // bit 15: cycling on; low byte: signed speed
    NEO_SCREEN_OFFSET = 128,
    NEO_FILE_BYTES = 32128,
};

static ColourCycle neoCycle;

// Accepts a file of at least 32128 bytes; a shorter one shows nothing.
void DecodeNeoChrome(ByteReader* in, int)
{
    ByteReader file = *in;
    if (!BeginDecode(&file, NEO_FILE_BYTES)) return;
    ByteReader palette = SubReader(file, NEO_PALETTE_OFFSET, 2 * ST_PALETTE_COLOURS);
    ByteReader screen = SubReader(file, NEO_SCREEN_OFFSET, ST_SCREEN_BYTES);
    Seek(&file, NEO_LIMITS_OFFSET);
    uint8_t limits = Get8(&file);
    uint16_t speedWord = Get16BE(&file);
    if (file.overrun) return;

    // Every NeoChrome picture is low resolution, whatever its resolution word.
    if (!BeginStScreenImage(4, NEO_SCREEN_OFFSET)) return;
    displayImage.header.biClrUsed = ST_PALETTE_COLOURS;
    displayImage.header.biClrImportant = ST_PALETTE_COLOURS;
    ReadStPalette(&palette);
    StScreenToPixels(&screen, 4);
    // The opening's size test holds the header and the whole screen.
    if (palette.overrun || screen.overrun) return;

    if ((speedWord & 0x8000) && CoreCyclingAllowed())
        StartColourCycle(&neoCycle, limits, (uint8_t)speedWord, IDT_NEO_CYCLE, ANIMATION_NEO_CYCLE);
    ShowDisplayImage();
}

// The cycle may run under a NeoChrome animation as its background's, so
// its state, not the shown kind, says whether a tick is due; the stop
// kills its own timer, which is not the animation timer then.
void TickNeoColourCycle(int stop)
{
    TickColourCycle(&neoCycle, IDT_NEO_CYCLE, ANIMATION_NEO_CYCLE, stop);
}
