// Graphics Processor pictures (.pg1-.pg3), whose first two names are also
// Paintworks pages'.
#pragma once

#include <stdint.h>

// 1 when bytes have the shape of a Graphics Processor picture: a zero
// byte, then a mode of 0-2 in a file of exactly 32,331 bytes or a packed
// mode of 10-12 in one of 493 bytes or more and less than 64,128. A
// Paintworks page without its "ANvisionA" id is a whole page only from
// 64,128 bytes up, so no file that Paintworks shows as a page has this
// shape.
int GraphicsProcessorShaped(const uint8_t* bytes, uint32_t size);
