// WM_PAINT of the main window, and the view over a picture larger than the
// window.
#pragma once

// Draws the display image at the current zoom between BeginPaint and
// EndPaint, moved by the scroll bars' positions; with no picture it draws
// nothing. The application shell does the start-up work of the first
// WM_PAINT itself and calls this from the second one on.
void PaintMainWindow();

// The size in pixels the picture is drawn at (zoom and double height
// applied); 0 x 0 without a picture.
void ShownPictureSize(int* width, int* height);
// Sets the main window's scroll bars to the part of the picture that the
// client area shows above the status bar, back at the top-left corner. A
// picture that fits the window gets no scroll bars.
void FitScrollBars();
// Moves the view over the picture to position on bar (SB_HORZ or SB_VERT),
// kept within the picture, and repaints. Returns 1 if the view moved.
int ScrollPictureTo(int bar, int position);
// The view's position on bar, and how far it can go (0 without a scroll bar).
int ScrollPosition(int bar);
int ScrollLimit(int bar);
