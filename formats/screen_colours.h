// The colours of an ST screen of a given resolution from the 16 colour
// words a picture file stores with it.
#pragma once

#include "image/byte_reader.h"

// planes 4: all 16 words. planes 2: the first 4, the only ones a medium
// screen shows, and only they decide whether the picture's colours are
// the STE's. planes 1: black on white, whatever the words say.
void SetScreenColours(ByteReader palette, int planes);
