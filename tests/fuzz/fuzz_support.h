// Shared set-up of the fuzz targets: a fresh display image and host window
// for each input, and a heap copy of the input as the loader would read it.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "app/app_state.h"
#include "image/display_image.h"
#include "image/platform_host.h"

// Resets the state a previous input left and returns a malloc'd copy of
// data (never null) that the loader or a decoder may own.
inline uint8_t* StartFuzzInput(const uint8_t* data, size_t size)
{
    UnloadImage();
    ResetHostWindow();
    memset(&appState, 0, sizeof appState);
    SetDefaultSettings();
    appState.cyclingAllowed = 1;
    uint8_t* copy = (uint8_t*)malloc(size + 1);
    if (size) memcpy(copy, data, size);
    return copy;
}
