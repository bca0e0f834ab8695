// The native build's window: plain memory standing in for the DIB section,
// the main window's size, its timers, menu states and status text, so that
// tests can see what the core asked of the window.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    HOST_MENU_IDS = 1024,
    HOST_MAX_TIMERS = 8,
    // A window timer never fires faster than this (USER_TIMER_MINIMUM):
    // shorter periods, 0 included, are raised to it.
    HOST_TIMER_MINIMUM_MS = 10,
};

// A window timer of the host window. Like a Win32 timer it is periodic: it
// falls due every periodMs from the moment it was last set, until killed.
struct HostTimer {
    unsigned id;
    unsigned periodMs;   // as asked for
    int armCount;        // how often it was set since it was last killed
    uint64_t dueMs;      // virtual time of its next firing
    uint64_t armOrder;   // when it was last set, in setting order: breaks ties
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
    // The virtual clock: milliseconds since the last reset. Only
    // FireDueHostTimers moves it; nothing here follows the real clock.
    uint64_t nowMs;
    uint64_t armSequence;  // timers set since the last reset
    char statusText[256];
    int statusTextCount;  // calls of SetStatusText
    signed char menuEnabled[HOST_MENU_IDS];  // -1 never set, else 0 or 1
    signed char menuChecked[HOST_MENU_IDS];
};

extern HostWindow hostWindow;

// Back to a window of the default size with no timers, texts or menu states;
// frees the DIB section if one is alive and clears the display image.
void ResetHostWindow();
// The core as a program without a window starts it: a fresh host window
// and the core reset as below.
void StartWindowlessCore();
// Between two pictures of a front end without a window: unloads the shown
// picture (its DIB, kept file and timers), clears the colour table, sets
// the virtual clock back to 0
// and the core's record to its defaults (zoom 1, aspect correction on,
// colour cycling allowed so that an animated format sets up its first frame
// as the window does, no current path), the window's colours and the file
// system alone as the source of files.
void ResetWindowlessCore();
// The running timer with this id, or null.
const HostTimer* FindHostTimer(unsigned id);

// Kills every timer and sets the virtual clock back to 0.
void ResetHostClock();
// Virtual time. The earliest due time of the running timers: returns 1 with
// *dueMs, or 0 when no timer runs.
int NextHostTimerDue(uint64_t* dueMs);
// Moves the clock to the earliest due time and fires every timer due then,
// in the order a window's timers fire (earliest due first; at the same time
// the one set first), each through the animation timer routing as WM_TIMER
// would. A timer is rescheduled one period on before its ticker runs, so a
// ticker that re-arms or kills it has the last word. Returns the number of
// timers fired, 0 when none runs (the clock then stays).
int FireDueHostTimers();
