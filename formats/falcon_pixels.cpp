// Falcon true-colour and 8-bit pixels into the 24-bit display image.
#include "formats/falcon_pixels.h"

#include "image/display_image.h"

// Measures raw pixel data, refuses files whose length does not match it, and expands the pixels
// into blue, green, red bytes. FalconPixelBytes is the shared measure: FalconSizeRefusal adds it
// to the pixel offset to get the exact file size, and ShowFalconPixels uses it to check the data
// left and to derive the length of a row.
uint64_t FalconPixelBytes(FalconPixels layout, uint64_t width, uint64_t height)
{
    switch (layout) {
    case FALCON_RGB565: return 2 * width * height;
    case FALCON_RGB888: return 3 * width * height;
    case FALCON_XRGB: return 4 * width * height;
    // Each row starts on a new byte, so a width of 9 takes 2 bytes a row.
    case FALCON_MONO: return (width + 7) / 8 * height;
    default: return width * height;
    }
}

const char* FalconSizeRefusal(const FalconTexts& texts, uint64_t width, uint64_t height, uint64_t offset,
                              FalconPixels layout, uint64_t size)
{
    if (width == 0 || height == 0) return texts.empty;
    // The sides are tested before the product, which therefore stays within 2^28.
    if (width > FALCON_LARGEST_SIDE || height > FALCON_LARGEST_SIDE || width * height > FALCON_LARGEST_PIXELS)
        return texts.tooLarge;
    uint64_t need = offset + FalconPixelBytes(layout, width, height);
    if (size < need) return texts.cutShort;
    if (size > need) return texts.tooLong;
    return nullptr;
}

// A 5-bit or 6-bit gun widened to 8 bits by repeating its top bits.
static inline uint8_t Widen5(unsigned v)
{
    // 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132, so full intensity reaches 255.
    return (uint8_t)(v << 3 | v >> 2);
}
static inline uint8_t Widen6(unsigned v)
{
    return (uint8_t)(v << 2 | v >> 4);
}

int ShowFalconPixels(ByteReader pixels, int32_t width, int32_t height, FalconPixels layout, const uint8_t* palette,
                     int doubleWidth, int dataOffset)
{
    uint64_t bytes = FalconPixelBytes(layout, (uint64_t)width, (uint64_t)height);
    // Checked before the display image is begun, so short data returns without starting one.
    if (Remaining(&pixels) < bytes) return 0;
    int32_t shownWidth = doubleWidth ? 2 * width : width;
    if (!BeginDisplayImage(shownWidth, height, 24, 0, dataOffset)) return 0;
    // Output rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, stored as 16.
    size_t rowBytes = ((size_t)shownWidth * 3 + 3) & ~(size_t)3;
    // The word's two bytes give blue and green from the low byte and red
    // and green from the high one.
    uint8_t red5[256], greenHigh[256], blue5[256], greenLow[256];
    // Filled for this layout alone; no other case below reads these tables.
    if (layout == FALCON_RGB565)
        for (unsigned b = 0; b < 256; b++) {
            red5[b] = Widen5(b >> 3);
            greenHigh[b] = (uint8_t)(b & 7);
            blue5[b] = Widen5(b & 31);
            greenLow[b] = (uint8_t)(b >> 5);
        }
    size_t lineBytes = (size_t)(bytes / (uint64_t)height);
    for (int32_t y = 0; y < height; y++) {
        const uint8_t* in = Peek(&pixels, lineBytes);
        if (!in) return 0;
        Skip(&pixels, lineBytes);
        uint8_t* out = displayImage.bits + rowBytes * (size_t)y;
        for (int32_t x = 0; x < width; x++) {
            uint8_t r, g, b;
            switch (layout) {
            case FALCON_RGB565:
                r = red5[in[2 * x]];
                // Green straddles the bytes: 07 E0 gives 7 << 3 | 7 = 63, widened to 255.
                g = Widen6((unsigned)greenHigh[in[2 * x]] << 3 | greenLow[in[2 * x + 1]]);
                b = blue5[in[2 * x + 1]];
                break;
            case FALCON_RGB888: r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2]; break;
            case FALCON_XRGB: r = in[4 * x + 1], g = in[4 * x + 2], b = in[4 * x + 3]; break;
            case FALCON_GREY: r = g = b = in[x]; break;
            case FALCON_INDEX: r = palette[in[x]], g = palette[256 + in[x]], b = palette[512 + in[x]]; break;
            // FALCON_MONO lands here: x = 10 tests bit 5 of byte 1.
            default: r = g = b = (in[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255; break;
            }
            out[0] = b, out[1] = g, out[2] = r;
            out += 3;
            if (doubleWidth) {
                out[0] = b, out[1] = g, out[2] = r;
                out += 3;
            }
        }
    }
    ShowDisplayImage();
    return 1;
}
