// The settings store: options, window placement and run count in the
// current user's registry, under "Software\Thornvale\Pixmoor".
#pragma once

#include <stdint.h>

#include "app/app_state.h"
#include "settings/registry.h"

// A screen's rectangle in virtual-screen pixels (right and bottom exclusive).
struct ScreenRect {
    int32_t left, top, right, bottom;
};

// Reads every stored setting over its default and writes the missing ones
// with their default (read or create), then the per-type records.
void LoadSettings();
// Writes the settings that change during a run back at exit.
void SaveSettings();
// The check of every setting read from outside, against the screens as they
// are now; start-up calls it right after LoadSettings.
void ClampSettings(AppState* state);

// The pure check behind ClampSettings, given the screens (screens[0] the
// primary one; screenCount 0 means none is known): zoom 1 or 2,
// aspectCorrection 0 or 1, a run count that can be counted on, and a
// window that lies at least partly on a screen.
void ClampSettingsToScreens(AppState* state, const ScreenRect* screens, int screenCount);

#ifdef _WIN32
#include <windows.h>

// The outer rectangle of window in screen coordinates to store for the next
// start: for a minimised window its restored placement. Returns 1 on
// success, 0 when the window has no rectangle.
int GetStoredWindowRect(HWND window, RECT* outer);
// Measures, on a window that is neither minimised nor maximised, how the
// restored rectangle GetWindowPlacement reports differs from the screen
// rectangle; GetStoredWindowRect converts with the last measure. The main
// window calls it whenever it moves.
void NoteWindowPlacement(HWND window);
#endif
