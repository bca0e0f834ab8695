// The one check of the settings record, made after they are read and before
// anything uses them. Pure, so it is tested natively.
#include <stdint.h>

#include "settings/settings.h"

enum {
    DEFAULT_WINDOW_WIDTH = 326,
    DEFAULT_WINDOW_HEIGHT = 264,
    LARGEST_WINDOW_SIDE = 32767,  // window coordinates are 16-bit on the way to the screen
};

// 1 when the window's outer rectangle shares at least one pixel with the
// screen. Wide arithmetic: a stored position plus a stored size may not fit
// 32 bits.
static int OverlapsScreen(const AppState* state, const ScreenRect& screen)
{
    int64_t left = state->windowX, top = state->windowY;
    int64_t right = left + state->windowWidth, bottom = top + state->windowHeight;
    return left < screen.right && right > screen.left && top < screen.bottom && bottom > screen.top;
}

// Moves the window by the least amount that puts it on the screen, its
// top-left corner first when it is larger than the screen.
static void MoveOntoScreen(AppState* state, const ScreenRect& screen)
{
    int64_t x = state->windowX, y = state->windowY;
    if (x > (int64_t)screen.right - state->windowWidth) x = (int64_t)screen.right - state->windowWidth;
    if (y > (int64_t)screen.bottom - state->windowHeight) y = (int64_t)screen.bottom - state->windowHeight;
    if (x < screen.left) x = screen.left;
    if (y < screen.top) y = screen.top;
    state->windowX = (int32_t)x;
    state->windowY = (int32_t)y;
}

static void ClampWindowPlacement(AppState* state, const ScreenRect* screens, int screenCount)
{
    // A window has a size that can be drawn; anything else stored there is
    // replaced by the size of the first start. Windows itself keeps a size
    // within what a captioned window may have.
    if (state->windowWidth <= 0 || state->windowHeight <= 0 || state->windowWidth > LARGEST_WINDOW_SIDE ||
        state->windowHeight > LARGEST_WINDOW_SIDE) {
        state->windowWidth = DEFAULT_WINDOW_WIDTH;
        state->windowHeight = DEFAULT_WINDOW_HEIGHT;
    }
    if (screenCount <= 0 || !screens) return;
    // A window partly on any screen stays where it was stored, also left of
    // or above the primary screen; one off every screen (a screen removed,
    // a value changed by hand) comes back onto the primary screen.
    for (int i = 0; i < screenCount; i++)
        if (OverlapsScreen(state, screens[i])) return;
    MoveOntoScreen(state, screens[0]);
}

void ClampSettingsToScreens(AppState* state, const ScreenRect* screens, int screenCount)
{
    // The paint and the window fit scale by zoom; any stored value other
    // than double size means normal size.
    if (state->zoom != 2) state->zoom = 1;
    if (state->aspectCorrection != 0) state->aspectCorrection = 1;
    // Start-up adds 1 after this check: a negative count counts as no run
    // yet (the first-run question comes again), and the largest count stays
    // one below the top so that the increment cannot overflow.
    if (state->runCount < 0) state->runCount = 0;
    if (state->runCount > INT32_MAX - 1) state->runCount = INT32_MAX - 1;
    ClampWindowPlacement(state, screens, screenCount);
}
