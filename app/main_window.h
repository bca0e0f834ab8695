// Start-up, the main window, its status bar and its window procedure.
#pragma once

#include <windows.h>

// The settings part of start-up: the defaults, the file-type table, the
// stored settings and their check, and this run counted.
void LoadStartSettings();
// Clears the display image, runs LoadStartSettings and registers the window
// class. Returns 1 on success.
int InitApplication();
// Creates the main window at the stored placement and makes it a drop
// target. Returns the window (also in appState.mainWindow) or null.
HWND CreateMainWindow();
// Creates the status window (id 3000) on parent with text and partCount
// parts. Returns 1 on success, 0 when it cannot be created.
int CreateStatusBar(HWND parent, const char* text, int partCount);
// Gives the status bar partCount parts, the last ending at window's client width.
void LayoutStatusBar(HWND window, int partCount);
// Enables Double Size, Copy and Export once a picture has been shown.
void EnablePictureMenuItems();
// The start-up work of the first WM_PAINT, once the window is on the
// screen: the first-run question, the check marks of the stored options and
// the file named on the command line. Paints nothing, so the window stays
// invalid and a second WM_PAINT draws.
void FirstPaint();

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
