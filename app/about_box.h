// The About box, dialog 400: modeless, any number at once.
#pragma once

#include <windows.h>

// The texts the About box shows.
extern const char kAboutTitle[];
extern const char kAboutVersion[];
extern const char kAboutDedication[];
extern const char kAboutOwner[];

// Creates a new About box owned by owner. Returns it, or null.
HWND ShowAboutBox(HWND owner);

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
