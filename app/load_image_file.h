// The window's door to the loader: every picture the window shows (the
// Open command, a dropped file, the command line, directory browsing, the
// speed test, batch conversion and slideshow) comes in by LoadImageFile,
// which loads it with the window's view and puts the core's reason in the
// status bar.
#pragma once

#include "formats/loader.h"

// Loads the file at path. path is lowercased in place (A-Z become a-z) and
// the unchanged path is kept in appState.currentPath, whatever comes of the
// load. Returns 1 when a decoder was called, 0 when the file was not shown
// (the shown picture, its animation and menu states then stay as they
// were). A path longer than currentPath holds is refused unread and leaves
// both as they were.
int LoadImageFile(char* path);

// The load options of the window's view: appState's zoom, aspect
// correction and cycling, the colour scale as set (the window's), the file
// system alone.
LoadOptions WindowLoadOptions();

// Shows result's reason in the status bar, when it has one, and returns 1
// when a decoder was called.
int ShowLoadResult(const LoadResult& result);

// Hands appState's zoom and aspect correction to the core, which fits the
// window and paints by them: after either changes.
void ShareViewWithCore();
