// Degas and Degas Elite pictures: a resolution word, 16 ST colour words and
// a 32000-byte screen (Degas Elite adds a 32-byte trailer, or packs the
// screen line by line and plane by plane).
#pragma once

#include <stdint.h>

// 1 when the resolution word names an ST resolution (low, medium or high);
// 0 for the value 3 in its low two bits, which names none.
int DegasResolutionKnown(const uint8_t* bytes, uint32_t size);
// The loader's check of a packed Degas Elite file: 1 when it holds the 34
// leading bytes and the 32-byte trailer and names an ST resolution.
int DegasElitePackedFits(const uint8_t* bytes, uint32_t size);
