// Degas-layout pictures larger or smaller than a screen: the resolution
// word (low resolution), 16 ST colour words, then whole low-resolution
// lines of 160 bytes (320 pixels) or of 208 bytes (the 416-pixel overscan
// width), as many as the file holds.
#pragma once

#include <stdint.h>

#include "image/byte_reader.h"
#include "image/load_outcome.h"

enum {
    DEGAS_LARGE_MOST_LINES = 4096,
    // The header, the most lines of the widest layout and a 32-byte trailer.
    DEGAS_LARGE_MOST_BYTES = 34 + 208 * DEGAS_LARGE_MOST_LINES + 32,
};

// The layout a file's size gives: lineBytes 160 or 208, and its lines.
struct DegasLines {
    uint32_t lineBytes;
    uint32_t lines;
};

// Finds the layout of a file of size bytes: a low-resolution word, then
// whole lines after the 34-byte header, with or without a 32-byte trailer
// (as Degas Elite writes), 1 to 4096 of them. Where both widths divide the
// data, the one whose lines look most like the line above wins. Returns 1
// with the layout, 0 when the bytes are no such picture.
int FindDegasLines(const uint8_t* bytes, uint32_t size, DegasLines* layout);
// The loader's check: 1 when FindDegasLines finds a layout.
int DegasLargeFits(const uint8_t* bytes, uint32_t size);
// Shows the picture at its own size. A file without a layout shows nothing.
LoadOutcome DecodeDegasLarge(ByteReader* file, int arg);
