// The directory slideshow. This build has none: starting, stopping and a
// tick of its timer do nothing.
#include "tools/slideshow.h"

void RunSlideshow(int)
{
}
