// NeoChrome pictures (.neo), 32128 bytes: a 128-byte header holding the
// palette (16 ST colour words at 4) and a colour cycle (limits byte at 49,
// speed word at 50), then a 32000-byte low-resolution screen at 128.
// The cycle rotates palette entries on a window timer; pixels stay.
#include "app/app_state.h"
#include "formats/colour_cycle.h"
#include "formats/formats.h"
#include "image/byte_reader.h"
#include "image/display_image.h"
#include "image/platform.h"
#include "res/resource.h"

enum {
    NEO_PALETTE_OFFSET = 4,
    NEO_LIMITS_OFFSET = 49,  // low byte of the limits word
    NEO_SPEED_OFFSET = 50,   // bit 15: cycling on; low byte: signed speed
    NEO_SCREEN_OFFSET = 128,
    NEO_FILE_BYTES = 32128,
    CYCLE_UNIT_MS = 20,  // one step of speed is 20 ms
};

ColourCycle neoCycle;

void RotatePaletteRange(const ColourCycle& cycle)
{
    int left = cycle.left, right = cycle.right;
    if (left < 0 || left >= ST_PALETTE_COLOURS || right < 0 || right >= ST_PALETTE_COLOURS) return;
    RGBQUAD* palette = displayImage.palette;
    if (left > right) {
        // A range given backwards makes one copy and no rotation.
        if (cycle.direction > 0)
            palette[left] = palette[right];
        else
            palette[right] = palette[left];
        return;
    }
    if (cycle.direction > 0) {
        RGBQUAD kept = palette[right];
        for (int i = right; i > left; i--) palette[i] = palette[i - 1];
        palette[left] = kept;
    } else {
        RGBQUAD kept = palette[left];
        for (int i = left; i < right; i++) palette[i] = palette[i + 1];
        palette[right] = kept;
    }
}

void ReadColourCycle(ColourCycle* cycle, uint8_t limits, uint8_t speed)
{
    int s = (int8_t)speed;
    cycle->left = limits >> 4;
    cycle->right = limits & 0x0F;
    cycle->direction = s < 0 ? -1 : 1;
    cycle->periodMs = CYCLE_UNIT_MS * (s < 0 ? -s : s);
}

// Accepts a file of at least 32128 bytes; a shorter one shows nothing.
void DecodeNeoChrome(ByteReader* in, int)
{
    ByteReader file = *in;
    displayImage.animationKind = ANIMATION_NONE;
    if (Remaining(&file) < NEO_FILE_BYTES) return;
    // Every NeoChrome picture is low resolution, whatever its resolution word.
    if (!BeginDisplayImage(320, 200, 4, 4, NEO_SCREEN_OFFSET)) return;
    displayImage.header.biClrUsed = ST_PALETTE_COLOURS;
    displayImage.header.biClrImportant = ST_PALETTE_COLOURS;

    Seek(&file, NEO_PALETTE_OFFSET);
    for (int i = 0; i < ST_PALETTE_COLOURS; i++) SetStPaletteEntry((int16_t)i, Get16BE(&file));
    PlanesToChunkyLow(displayImage.bits, file.base + NEO_SCREEN_OFFSET);

    Seek(&file, NEO_LIMITS_OFFSET);
    uint8_t limits = Get8(&file);
    uint16_t speedWord = Get16BE(&file);
    displayImage.animationKind = ANIMATION_NONE;
    if ((speedWord & 0x8000) && appState.cyclingAllowed) {
        ReadColourCycle(&neoCycle, limits, (uint8_t)speedWord);
        neoCycle.running = 1;
        displayImage.animationTimer = PlatformSetTimer(IDT_NEO_CYCLE, (unsigned)neoCycle.periodMs);
        displayImage.animationKind = ANIMATION_NEO_CYCLE;
    }

    ShowDisplayImage();
}

// The cycle may run under a NeoChrome animation as its background's, so
// its state, not the shown kind, says whether a tick is due. The stop kills
// its own timer, which is not the animation timer then.
void TickNeoColourCycle(int stop)
{
    if (stop) {
        if (neoCycle.running) PlatformKillTimer(IDT_NEO_CYCLE);
        neoCycle.running = 0;
        return;
    }
    // A tick posted before the cycle was stopped may still arrive; it finds
    // another picture and must leave it alone.
    if (!neoCycle.running) return;
    unsigned timer = PlatformSetTimer(IDT_NEO_CYCLE, (unsigned)neoCycle.periodMs);
    if (displayImage.animationKind == ANIMATION_NEO_CYCLE) displayImage.animationTimer = timer;
    RotatePaletteRange(neoCycle);
    PlatformRedrawNow();
}
