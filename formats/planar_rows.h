// Pictures of any width whose rows are bit-planes (GEM Image, IFF ILBM):
// the colour numbers of a planar row, and the display image's rows written
// from them. Up to 4 planes are shown with a colour table (1 or 4 bits per
// pixel), 5 to 8 planes at 24 bits through a table of 256 colours.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/win_types.h"

// The largest picture these formats show: each side at most 16384 pixels
// and at most 16 million pixels in all (48 MB of 24-bit pixels).
enum {
    PLANAR_LARGEST_SIDE = 16384,
    PLANAR_LARGEST_PIXELS = 16 * 1024 * 1024,
};

// The colours of a picture that asks for greys: count entries (2 or more)
// from white at 0 down to black at count - 1, in even steps.
void SetGreyRamp(RGBQUAD* colours, int count);

// 1 when a width x height picture is within those bounds.
int PlanarSizeShowable(uint32_t width, uint32_t height);

// The display image's bits per pixel for a picture of planes bit-planes.
int PlanarBitCount(int planes);

// Colour numbers of one row: plane p's rowBytes bytes start at
// row + p * planeStride (bit 7 the leftmost pixel). Writes 8 * rowBytes
// numbers to indices.
void PlanarRowToIndices(const uint8_t* row, size_t planeStride, int planes, size_t rowBytes, uint8_t* indices);

// Writes line y of the display image from width colour numbers: packed
// at 1 or 4 bits, or looked up in colours at 24 bits. Lines outside the
// picture are not written.
void PutIndexedLine(int y, const uint8_t* indices, int width, const RGBQUAD* colours);

// 256 colours as the 24-bit pixels PutPlanarLine stores (blue in the low
// byte).
void PackColours(const RGBQUAD* colours, uint32_t* packed);

// Writes line y of the display image straight from a planar row laid out
// as for PlanarRowToIndices: 1 plane copied, 2-4 planes as 4-bit pixels,
// 5-8 through packed colours at 24 bits (indices: room for 8 * rowBytes
// numbers, used on the way).
void PutPlanarLine(int y, const uint8_t* row, size_t planeStride, int planes, size_t rowBytes,
                   const uint32_t* packed, uint8_t* indices);

// Copies line from of the display image to lines from + 1 .. from + count
// (cut at the picture's last line).
void RepeatLine(int from, int count);

// Start of line y of the display image's pixels, or null outside it.
uint8_t* DisplayLine(int y);
// Bytes of one line of the display image's pixels.
size_t DisplayLineBytes();
