// The directory slideshow arrives with the directory functions; stopping a
// slideshow that never started does nothing.
#include "tools/slideshow.h"

void RunSlideshow(int)
{
}
