// The display image as the converter writes it: one byte per pixel (a
// palette index) or three (red, green, blue), at the output's scale, with
// the colour table of the moment. Every output format is made from it.
#pragma once

#include <stdint.h>

#include <vector>

#include "image/win_types.h"

struct Picture {
    int width;
    int height;
    int indexed;      // 1: pixels are palette indices; 0: red, green, blue
    int paletteSize;  // entries of palette the bit count uses (indexed only)
    RGBQUAD palette[256];
    std::vector<uint8_t> pixels;
};

// How many output pixels one display pixel becomes across and down.
struct PictureScale {
    int across;
    int down;
};

// The scale for --zoom and --aspect: zoom both ways, and the medium
// resolution's height doubled once more with aspect, as the window shows it.
PictureScale ScaleForDisplay(int zoom, int aspect);

// Makes picture from the display image as it is now. Returns 1, or 0 when
// there are no pixels or the bit count is not 1, 4, 8 or 24.
int RenderDisplayImage(const PictureScale& scale, Picture* picture);

// An indexed copy of picture with at most 256 colours: an indexed picture
// as it is, an RGB one through a table of its colours in the order they
// first appear. Returns 0 when an RGB picture shows more than 256.
int IndexPicture(const Picture& picture, Picture* out);

// Red, green and blue of pixel (x, y).
void PictureRgb(const Picture& picture, int x, int y, uint8_t rgb[3]);

// 1 when both show the same: size, pixels and the colours they use (the
// colours of entries no pixel uses may differ).
int SamePicture(const Picture& a, const Picture& b);

// A 64-bit digest of the display image's state: pixels, the palette entries
// its bit count uses, the animation fields, the ticker's own position and
// the running timers with the time left to each. Two equal digests mean the animation is at the same
// point of its loop.
uint64_t DigestDisplayState();
