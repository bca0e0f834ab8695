// The settings store: options, window placement and run count in the
// current user's registry.
#pragma once

#include "app/app_state.h"

// Reads every stored setting over its default (and writes the missing ones).
void LoadSettings();
// Writes the settings back at exit.
void SaveSettings();
// The rectangle that all screens together cover (the virtual screen), in
// the coordinates of window placement; right and bottom are exclusive.
struct ScreenArea {
    int32_t left, top, right, bottom;
};
// Brings values read from outside into the ranges the program relies on:
// zoom 1 or 2, aspectCorrection 0 or 1, runCount 0 or more and below the
// largest count, a window size of 1 to 32767 pixels each way (else the
// default 326 x 264), and a window place whose title bar lies on screen.
void ClampSettings(AppState* state, const ScreenArea& screen);
