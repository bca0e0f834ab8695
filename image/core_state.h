// What the portable core reads of the application's state. The shell keeps
// these values in its AppState (app/app_state.h) and defines the functions
// over it (app/app_state.cpp); the core includes this header, not the
// shell's, so that the shell depends on the core and not the other way.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/win_types.h"

// The zoom the picture is shown at (1 or 2 once the settings are read).
int32_t CoreZoom();
// Non-zero: medium-resolution pictures are shown at double height.
int32_t CoreAspectCorrection();
// 0 while the speed test or the batch conversion loads a directory, when
// NeoChrome colour cycles do not start.
int32_t CoreCyclingAllowed();
// The buffer that keeps the path of the file last handed to the loader,
// whatever came of it, and its size in bytes.
char* CoreCurrentPath(size_t* capacity);
// The main window and its status bar, for the Win32 side of the seam (null
// before they exist).
HWND CoreMainWindow();
HWND CoreStatusBar();
