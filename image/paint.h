// WM_PAINT of the main window.
#pragma once

// Draws the display image at the current zoom between BeginPaint and
// EndPaint; with no picture it draws nothing. The application shell does
// the start-up work of the first WM_PAINT itself and calls this from the
// second one on.
void PaintMainWindow();
