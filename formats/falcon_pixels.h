// The pixels of the Falcon's pictures and of its neighbours' true-colour
// files: the 16-bit true-colour word (red in bits 15-11, green in 10-5,
// blue in 4-0, big-endian), 8-bit RGB triplets, grey bytes, palette bytes
// and 1-bit rows, written into a 24-bit display image. Each gun is widened
// to the full 0-255 range by repeating its top bits in the freed low bits,
// at either colour scale: the Falcon has no 3-bit levels to scale.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/byte_reader.h"

// The bounds of every picture these files give, as the other formats of
// any size: each side 1 to 16384, 16 million pixels at most.
enum { FALCON_LARGEST_SIDE = 16384, FALCON_LARGEST_PIXELS = 16 * 1024 * 1024 };

// The layouts of the pixels a file may hold.
enum FalconPixels {
    FALCON_RGB565,  // a big-endian word a pixel
    FALCON_RGB888,  // red, green, blue bytes
    FALCON_XRGB,    // a byte not used, then red, green, blue
    FALCON_GREY,    // a byte a pixel, 0 black
    FALCON_INDEX,   // a byte a pixel, into a palette of 256 red, green, blue
    FALCON_MONO,    // rows of whole bytes, bit 7 leftmost, 1 black
};

// The bytes width x height pixels of the layout take, in a wide type.
uint64_t FalconPixelBytes(FalconPixels layout, uint64_t width, uint64_t height);

// What a format says of a file whose picture it cannot show.
struct FalconTexts {
    const char* empty;
    const char* tooLarge;
    const char* cutShort;
    const char* tooLong;
};
#define FALCON_TEXTS(format)                                                                           \
    {                                                                                                  \
        "The " format " picture is empty", "The " format " picture is too large to show",              \
            "The " format " picture is cut short", "The " format " file is longer than its picture" \
    }

// The reason a picture of width x height pixels of layout at offset in a
// file of size bytes cannot be shown, or null. A file longer than its
// picture is refused too: these files end with their pixels.
const char* FalconSizeRefusal(const FalconTexts& texts, uint64_t width, uint64_t height, uint64_t offset,
                              FalconPixels layout, uint64_t size);

// Makes the 24-bit display image of width x height pixels (each drawn
// twice side by side when doubleWidth is 1) from the pixels pixels reads
// in layout; palette holds 768 bytes (256 reds, greens, blues) for
// FALCON_INDEX and is null otherwise. Returns 1 when the pixels were all
// there and the picture is shown, 0 when nothing was shown.
int ShowFalconPixels(ByteReader pixels, int32_t width, int32_t height, FalconPixels layout, const uint8_t* palette,
                     int doubleWidth, int dataOffset);
