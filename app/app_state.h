// The program-wide record: window handles, command-line tokens, window
// placement, display options and the few flags every part reads.
#pragma once

#include <stdint.h>

#include "image/win_types.h"

enum {
    ARG_SLOTS = 32,
    VERSION_TEXT_BYTES = 128,
    // Holds any path the Open dialog, a drop or the command line can deliver.
    CURRENT_PATH_BYTES = MAX_PATH,
};

struct AppState {
    HINSTANCE instance;
    HWND mainWindow;
    HWND statusBar;
    char* args[ARG_SLOTS];  // slot 0 the program, slot 1 the file to open
    char* commandLineCopy;        // the tokens of args point into it
    int32_t windowX;
    int32_t windowY;
    int32_t windowWidth;
    int32_t windowHeight;
    int32_t zoom;  // 1 or 2 whenever it is used
    int32_t aspectCorrection;
    int32_t runCount;
    int32_t magic;
    char versionText[VERSION_TEXT_BYTES];
    int32_t autoRegister;
    int32_t cyclingAllowed;
    char currentPath[CURRENT_PATH_BYTES];
    int32_t firstPaintDone;
};

extern AppState appState;

// The defaults that start-up sets before the settings are read.
void SetDefaultSettings();
