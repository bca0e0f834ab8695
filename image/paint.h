// WM_PAINT of the main window.
#pragma once

// The first call does the start-up work of the first paint and paints
// nothing; later calls draw the display image at the current zoom.
void PaintMainWindow();
