// The one check of the settings record, made after they are read and before
// anything uses them. Pure, so it is tested natively.
#include "settings/settings.h"

enum {
    DEFAULT_WINDOW_WIDTH = 326,
    DEFAULT_WINDOW_HEIGHT = 264,
    LARGEST_WINDOW_SIDE = 32767,  // window coordinates are 16-bit on the way to the screen
    GRAB_WIDTH = 48,              // of the title bar, to drag the window back by
    GRAB_HEIGHT = 24,
};

static int64_t Clamp(int64_t value, int64_t low, int64_t high)
{
    return value < low ? low : value > high ? high : value;
}

void ClampSettings(AppState* state, const ScreenArea& screen)
{
    // The paint and the window fit scale by zoom; any stored value other
    // than double size means normal size.
    if (state->zoom != 2) state->zoom = 1;
    if (state->aspectCorrection != 0) state->aspectCorrection = 1;

    // A count of starts is never negative: a damaged one counts as none.
    // The highest value is kept one below the top so that counting this
    // start cannot overflow.
    if (state->runCount < 0) state->runCount = 0;
    if (state->runCount > INT32_MAX - 1) state->runCount = INT32_MAX - 1;

    if (state->windowWidth < 1 || state->windowWidth > LARGEST_WINDOW_SIDE) state->windowWidth = DEFAULT_WINDOW_WIDTH;
    if (state->windowHeight < 1 || state->windowHeight > LARGEST_WINDOW_SIDE)
        state->windowHeight = DEFAULT_WINDOW_HEIGHT;

    // A stored place is kept while the top of the window, title bar and a
    // piece of its width, lies on some screen (negative coordinates on a
    // screen left of or above the first are such places); otherwise the
    // window moves the least distance that brings it back.
    if (screen.right - screen.left < GRAB_WIDTH || screen.bottom - screen.top < GRAB_HEIGHT) return;
    int64_t grab = state->windowWidth < GRAB_WIDTH ? state->windowWidth : GRAB_WIDTH;
    state->windowX = (int32_t)Clamp(state->windowX, (int64_t)screen.left + grab - state->windowWidth,
                                    (int64_t)screen.right - grab);
    state->windowY = (int32_t)Clamp(state->windowY, screen.top, (int64_t)screen.bottom - GRAB_HEIGHT);
}
