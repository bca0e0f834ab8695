// The in-process Windows tests run against the real main window: main()
// starts the application as WinMain does (without its message loop), then
// runs the tests, which pump messages themselves.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/st_files.h"

// Handles every message waiting for the test thread, then returns.
void PumpMessages();
// A fresh temporary folder for the calling test (removed at exit).
std::string TempFolder();
// Writes bytes to TempFolder()\name and returns the full path.
std::string WriteTempFile(const std::string& name, const Bytes& bytes);
// Loads a file as the Open command does: on success the picture items are
// enabled. Returns the loader's result.
int OpenPicture(const std::string& path);
// The client area's size, and the status bar's outer height.
SIZE ClientSize();
int StatusBarHeight();
// Menu item state bits (MF_GRAYED, MF_CHECKED) of a command id.
UINT MenuState(int commandId);
// Sends a key to the main window through the accelerator table, as the
// message loop does, with Ctrl held or not. Returns 1 if it was translated.
int PressAccelerator(UINT virtualKey, int control);
// Stores RunCount in HKEY_CURRENT_USER\Software\Thornvale\Pixmoor, so that
// the start that follows is not the first run.
void StoreRunCount(DWORD count);
// Back to zoom 1, aspect correction on, both check marks as they start.
void ResetView();

// The header of dialog template id as the resource holds it: style, number
// of controls, place and size in dialog units, caption and font.
struct DialogTemplate {
    int found;
    DWORD style;
    int controls;
    int x, y, cx, cy;
    std::wstring caption;
    int pointSize;
    std::wstring font;
};
DialogTemplate ReadDialogTemplate(int id);

// Palette entry index of the display image as a GDI colour.
COLORREF PaletteColour(int index);
// The status bar's text as it stands now.
std::string StatusText();
// The menu states, status text and window rectangle right after start-up
// and the first paint, before any test ran.
extern UINT startAspectState, startDoubleSizeState;
extern std::string startStatusText;
extern RECT startOuter;
extern int startFirstPaintDone;

// A low-resolution test picture in 16 colours, and a medium and high one.
Bytes LowPicture();
Bytes MediumPicture();
Bytes HighPicture();
