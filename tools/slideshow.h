// The directory slideshow: one picture every three seconds on its own timer.
#pragma once

enum SlideshowMode { SLIDESHOW_START = 0, SLIDESHOW_TICK = 1, SLIDESHOW_STOP = 2 };

enum { SLIDESHOW_PERIOD_MS = 3000 };

// SLIDESHOW_START ends a running slideshow, asks for a directory and shows
// its first picture at once; SLIDESHOW_TICK (the slideshow's timer) shows
// the next picture of the listing, or ends the slideshow when there is none;
// SLIDESHOW_STOP ends a running slideshow with its closing text and does
// nothing when none runs. The directory search stays open between ticks and
// is closed whenever the slideshow ends.
void RunSlideshow(int mode);
