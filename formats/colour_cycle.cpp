// Colour cycles: reading one from its limits and speed bytes, one rotation
// step on the display image's palette, and the ticker every cycle runs.
#include "formats/colour_cycle.h"

#include "image/platform.h"

enum { CYCLE_UNIT_MS = 20 };  // one step of speed is 20 ms

void ReadColourCycle(ColourCycle* cycle, uint8_t limits, uint8_t speed)
{
    int s = (int8_t)speed;
    cycle->left = limits >> 4;
    cycle->right = limits & 0x0F;
    cycle->direction = s < 0 ? -1 : 1;
    cycle->periodMs = CYCLE_UNIT_MS * (s < 0 ? -s : s);
}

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

void StartColourCycle(ColourCycle* cycle, uint8_t limits, uint8_t speed, unsigned timerId, AnimationKind kind)
{
    ReadColourCycle(cycle, limits, speed);
    cycle->running = 1;
    displayImage.animationTimer = PlatformSetTimer(timerId, (unsigned)cycle->periodMs);
    displayImage.animationKind = kind;
}

void TickColourCycle(ColourCycle* cycle, unsigned timerId, AnimationKind kind, int stop)
{
    if (stop) {
        if (cycle->running) PlatformKillTimer(timerId);
        cycle->running = 0;
        return;
    }
    if (!cycle->running) return;
    unsigned timer = PlatformSetTimer(timerId, (unsigned)cycle->periodMs);
    if (displayImage.animationKind == kind) displayImage.animationTimer = timer;
    RotatePaletteRange(*cycle);
    PlatformRedrawNow();
}
