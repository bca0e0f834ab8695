// The core's own record of what it reads from the front end that runs it:
// the view the picture is fitted to, whether colour cycles may start, and
// the name of the file last handed to the loader, by which a decoder finds
// a companion file beside it. Each front end fills it (the load call copies
// its options in); the core never reads a front end's own records.
#pragma once

#include <stdint.h>

#include <string>

#include "image/win_types.h"

struct CoreState {
    int32_t zoom;              // 1 or 2: the picture is shown at zoom times its size
    int32_t aspectCorrection;  // non-zero: medium-resolution pictures at double height
    int32_t cyclingAllowed;    // 0: NeoChrome and Art Director colour cycles do not start
    std::string currentPath;   // as the front end gave it, of any length; empty: none
};

extern CoreState coreState;

// The record as a front end starts it: zoom 1, aspect correction on,
// cycling allowed, no path.
void SetDefaultCoreState();

// Readers of the view, for the drawing side of the window seam.
inline int32_t CoreZoom() { return coreState.zoom; }
inline int32_t CoreAspectCorrection() { return coreState.aspectCorrection; }
inline int32_t CoreCyclingAllowed() { return coreState.cyclingAllowed; }

// The main window and its status bar, for the Win32 side of the seam (null
// before they exist). The window's shell defines them.
HWND CoreMainWindow();
HWND CoreStatusBar();
