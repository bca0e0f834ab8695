// The settings store: options, window placement and run count in the
// current user's registry.
#pragma once

#include "app/app_state.h"

// Reads every stored setting over its default (and writes the missing ones).
void LoadSettings();
// Writes the settings back at exit.
void SaveSettings();
// Brings values read from outside into the ranges the program relies on:
// zoom 1 or 2, aspectCorrection 0 or 1.
void ClampSettings(AppState* state);
