// The directory slideshow: one picture every three seconds on its own timer.
#pragma once

enum SlideshowMode { SLIDESHOW_START, SLIDESHOW_STOP, SLIDESHOW_TICK };

void RunSlideshow(int mode);
