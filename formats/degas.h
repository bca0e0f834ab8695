// Degas and Degas Elite pictures: a resolution word, 16 ST colour words and
// a 32000-byte screen (Degas Elite adds a 32-byte trailer, or packs the
// screen line by line and plane by plane).
#pragma once

#include <stdint.h>

#include "image/byte_reader.h"

// 1 when the resolution word names an ST resolution (low, medium or high);
// 0 for the value 3 in its low two bits, which names none.
int DegasResolutionKnown(const uint8_t* bytes, uint32_t size);
// The loader's check of a packed Degas Elite file: 1 when it holds the 34
// leading bytes and the 32-byte trailer and names an ST resolution.
int DegasElitePackedFits(const uint8_t* bytes, uint32_t size);

// Rebuilds a packed Degas Elite file as the 32066-byte uncompressed layout
// in image (32066 bytes, each written): its first 34 bytes, the unpacked
// screen and its last 32 bytes. Returns 1 when the packed data filled the
// whole screen, 0 when it ended first (the rest of the screen is then 0).
int RebuildDegasElite(ByteReader file, uint8_t* image);
