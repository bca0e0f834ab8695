// The display image record, the ST conversions and the decoder steps that
// every format shares.
#include "image/display_image.h"

#include <stdlib.h>
#include <string.h>

#include "app/app_state.h"
#include "image/animation.h"
#include "image/platform.h"

DisplayImage displayImage;

void SetStPaletteEntry(int16_t index, uint16_t colourWord)
{
    if (index < 0 || index >= ST_PALETTE_COLOURS) return;
    RGBQUAD& entry = displayImage.palette[index];
    entry.rgbRed = (BYTE)(((colourWord >> 8) & 7) * 36.0);
    entry.rgbGreen = (BYTE)(((colourWord >> 4) & 7) * 36.0);
    entry.rgbBlue = (BYTE)((colourWord & 7) * 36.0);
    entry.rgbReserved = 0;
}

uint16_t SwapBytes16(uint16_t value)
{
    return (uint16_t)((value >> 8) | (value << 8));
}

uint32_t SwapBytes32(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

static uint16_t ReadWordBE(const uint8_t* p)
{
    return (uint16_t)((p[0] << 8) | p[1]);
}

// Spreads the 16 bits of a plane word to bit 0 of each nibble of a 64-bit
// value: pixel 0 (bit 15) lands in the top nibble, pixel 15 in the bottom one.
static uint64_t SpreadPlaneWord(uint16_t word)
{
    uint64_t x = word;
    x = (x | (x << 24)) & 0x000000FF000000FFull;
    x = (x | (x << 12)) & 0x000F000F000F000Full;
    x = (x | (x << 6)) & 0x0303030303030303ull;
    x = (x | (x << 3)) & 0x1111111111111111ull;
    return x;
}

// Stores 16 four-bit pixels (pixel 0 in the top nibble) as 8 bytes.
static void StoreNibbles(uint8_t* out, uint64_t pixels)
{
    for (int i = 0; i < 8; i++) out[i] = (uint8_t)(pixels >> (56 - 8 * i));
}

void PlanesToChunkyLow(uint8_t* bits, const uint8_t* screen)
{
    for (int group = 0; group < ST_SCREEN_BYTES / 8; group++) {
        const uint8_t* words = screen + 8 * group;
        uint64_t pixels = SpreadPlaneWord(ReadWordBE(words)) | (SpreadPlaneWord(ReadWordBE(words + 2)) << 1) |
                          (SpreadPlaneWord(ReadWordBE(words + 4)) << 2) | (SpreadPlaneWord(ReadWordBE(words + 6)) << 3);
        StoreNibbles(bits + 8 * group, pixels);
    }
}

void PlanesToChunkyMedium(uint8_t* bits, const uint8_t* screen)
{
    for (int group = 0; group < ST_SCREEN_BYTES / 4; group++) {
        const uint8_t* words = screen + 4 * group;
        uint64_t pixels = SpreadPlaneWord(ReadWordBE(words)) | (SpreadPlaneWord(ReadWordBE(words + 2)) << 1);
        StoreNibbles(bits + 8 * group, pixels);
    }
}

static int32_t Magnitude(int64_t value)
{
    return (int32_t)(value < 0 ? -value : value);
}

void FitWindowToImage(int32_t width, int32_t height)
{
    WindowFrame frame;
    PlatformGetWindowFrame(&frame);
    int64_t zoom = appState.zoom;
    int32_t outerWidth = Magnitude(zoom * width) + (frame.outerWidth - frame.clientWidth);
    int32_t outerHeight = Magnitude(zoom * height) + (frame.outerHeight - frame.clientHeight) + frame.statusHeight;
    // Medium resolution pixels are twice as tall as wide on the ST.
    if (appState.aspectCorrection && displayImage.isMediumRes)
        outerHeight += Magnitude((int64_t)displayImage.header.biHeight * zoom);
    PlatformSetWindowSize(outerWidth, outerHeight);
}

void UnloadImage()
{
    StopAnimationData(displayImage.animationKind);
    if (displayImage.hasBitmap == 1 && displayImage.bitmap) {
        PlatformDeleteDibSection();
        displayImage.bitmap = nullptr;
        displayImage.bits = nullptr;
    }
    if (displayImage.animationTimer != 0) PlatformKillTimer(displayImage.animationTimer);
    displayImage.animationTimer = 0;
    // A buffer kept for a ticker (the sprite bank's) goes with its picture.
    ReleaseFileBuffer();
}

void ReleaseFileBuffer()
{
    free(displayImage.fileBuffer.data);
    displayImage.fileBuffer.data = nullptr;
    displayImage.fileBuffer.length = 0;
}

size_t DisplayImageSize()
{
    const BITMAPINFOHEADER& h = displayImage.header;
    int64_t height = h.biHeight < 0 ? -(int64_t)h.biHeight : h.biHeight;
    int64_t rowBytes = (((int64_t)h.biWidth * h.biBitCount + 31) / 32) * 4;
    return (size_t)(rowBytes * height);
}

int BeginDisplayImage(int32_t width, int32_t height, int bitCount, int stPlanes, int dataOffset)
{
    displayImage.hasBitmap = 1;
    displayImage.stPlanes = stPlanes;
    displayImage.dataOffset = dataOffset;
    displayImage.packing = 0;

    BITMAPINFOHEADER& h = displayImage.header;
    memset(&h, 0, sizeof h);
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = -height;
    h.biPlanes = 1;
    h.biBitCount = (WORD)bitCount;
    h.biCompression = BI_RGB;
    h.biXPelsPerMeter = 1;
    h.biYPelsPerMeter = 1;

    if (PlatformCreateDibSection() && displayImage.bits) return 1;
    displayImage.bitmap = nullptr;
    displayImage.bits = nullptr;
    ReleaseFileBuffer();
    displayImage.animationKind = ANIMATION_NONE;
    SetStatusText("Not enough memory to show this image");
    return 0;
}

void ShowDisplayImage()
{
    FitWindowToImage(displayImage.header.biWidth, displayImage.header.biHeight);
    PlatformRedrawNow();
}
