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

// The slideshow's open directory search: the FindFirstFileA handle, the
// folder it lists and the entry it stands on. handle is null while no
// search is open.
struct SlideshowSearch {
    void* handle;
    char folder[MAX_PATH];
    char name[MAX_PATH];
    DWORD attributes;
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
    // The slideshow: its timer id (0 while none runs), the pictures it has
    // shown and its search, kept open between ticks.
    uintptr_t slideshowTimer;
    int32_t slideshowCount;
    SlideshowSearch slideshowSearch;
};

extern AppState appState;

// The defaults that start-up sets before the settings are read.
void SetDefaultSettings();
