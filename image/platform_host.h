// The native build's window: plain memory standing in for the DIB section,
// the main window's size, its timers, menu states and status text, so that
// tests can see what the core asked of the window.
#pragma once

#include <stddef.h>

enum { HOST_MENU_IDS = 1024, HOST_MAX_TIMERS = 8 };

struct HostTimer {
    unsigned id;
    unsigned periodMs;
    int armCount;  // how often it was set since it was last killed
};

struct HostWindow {
    int outerWidth;
    int outerHeight;
    int frameWidth;    // outer minus client width
    int frameHeight;   // outer minus client height
    int statusHeight;
    int redrawCount;
    int failNextDib;   // 1: the next DIB section cannot be created
    int dibCount;      // DIB sections alive
    HostTimer timers[HOST_MAX_TIMERS];
    char statusText[256];
    int statusTextCount;  // calls of SetStatusText
    signed char menuEnabled[HOST_MENU_IDS];  // -1 never set, else 0 or 1
    signed char menuChecked[HOST_MENU_IDS];
};

extern HostWindow hostWindow;

// Back to a window of the default size with no timers, texts or menu states;
// frees the DIB section if one is alive and clears the display image.
void ResetHostWindow();
// The running timer with this id, or null.
const HostTimer* FindHostTimer(unsigned id);
