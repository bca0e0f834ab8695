// The display image record, the ST conversions and the decoder steps that
// every format shares.
#include "image/display_image.h"
#include "image/load_outcome.h"

#include <stdlib.h>
#include <string.h>

#include "image/animation.h"
#include "image/core_state.h"
#include "image/plane_spread.h"
#include "image/platform.h"

DisplayImage displayImage;
StillColours stillColours;

void ShowStillColours()
{
    int count = stillColours.count < 256 ? stillColours.count : 256;
    if (count > 0) memcpy(displayImage.palette, stillColours.palette, sizeof(RGBQUAD) * (size_t)count);
}

// The scale colour words are shown at, and whether the picture being
// decoded uses the STE's fourth bit anywhere in its palettes.
struct StColourState {
    ColourScale scale;
    int ste;
};
static StColourState stColours;

void SetColourScale(ColourScale scale)
{
    stColours.scale = scale;
}

ColourScale CurrentColourScale()
{
    return stColours.scale;
}

void ForgetSteColours()
{
    stColours.ste = 0;
}

void NoteStColourWords(ByteReader words, size_t count)
{
    for (size_t i = 0; i < count && !AtEnd(&words); i++)
        if (Get16BE(&words) & STE_FOURTH_BITS) stColours.ste = 1;
}

int PictureUsesSteColours()
{
    return stColours.ste;
}

uint8_t StGunLevel(unsigned gun)
{
    unsigned level = gun & 7;
    if (stColours.scale == COLOURS_WINDOW) return (uint8_t)(level * 36.0);
    // The STE keeps its extra, lowest bit in bit 3, so that an ST's 0-7
    // stays nearly the same colour: level n = the three bits shifted up, plus bit 3.
    if (stColours.ste) return (uint8_t)(((level << 1) | ((gun >> 3) & 1)) * 17);
    return (uint8_t)((level * 255 + 3) / 7);
}

uint8_t VdiIntensityLevel(unsigned intensity)
{
    if (intensity > 1000) intensity = 1000;
    return (uint8_t)(intensity * (stColours.scale == COLOURS_WINDOW ? 252 : 255) / 1000);
}

void SetStPaletteEntry(int16_t index, uint16_t colourWord)
{
    if (index < 0 || index >= ST_PALETTE_COLOURS) return;
    SetStColour(&displayImage.palette[index], colourWord);
}

uint16_t SwapBytes16(uint16_t value)
{
    return (uint16_t)((value >> 8) | (value << 8));
}

uint32_t SwapBytes32(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

void ReadStPalette(ByteReader* words)
{
    // A medium-resolution picture shows colours 0-3 only: the other twelve
    // words do not say whether it was made for the STE.
    NoteStColourWords(*words, displayImage.stPlanes == 2 ? 4 : ST_PALETTE_COLOURS);
    for (int i = 0; i < ST_PALETTE_COLOURS; i++) SetStPaletteEntry((int16_t)i, Get16BE(words));
}

// The plane conversions look up each plane byte (8 pixels, bit 7 the
// leftmost) in a table that spreads its bits to bit 0 of the nibbles of 4
// pixel bytes, laid out as those bytes lie in memory: pixel 0 in the high
// nibble of the first. Plane p's lookup shifted left by p gives its bit of
// every colour number, so a group's 16 pixels are a few ORs of 2 or 4
// lookups per half.
enum { PIXEL_BYTES_PER_GROUP = 8 };  // 16 pixels of 4 bits

static void StorePixels(uint8_t* out, uint32_t left, uint32_t right)
{
    memcpy(out, &left, 4);
    memcpy(out + 4, &right, 4);
}

void PlaneGroupsToNibbles(uint8_t* out, const uint8_t* in, size_t count, int planes)
{
    const uint32_t* t = kPlaneSpread.nibbles;
    if (planes == 4) {
        for (size_t g = 0; g < count; g++, in += 8, out += PIXEL_BYTES_PER_GROUP)
            StorePixels(out, t[in[0]] | t[in[2]] << 1 | t[in[4]] << 2 | t[in[6]] << 3,
                        t[in[1]] | t[in[3]] << 1 | t[in[5]] << 2 | t[in[7]] << 3);
    } else {
        for (size_t g = 0; g < count; g++, in += 4, out += PIXEL_BYTES_PER_GROUP)
            StorePixels(out, t[in[0]] | t[in[2]] << 1, t[in[1]] | t[in[3]] << 1);
    }
}

// One screen of planes-word groups into at most room pixel bytes. The
// groups the reader holds whole and the room takes are converted straight
// from the file; a group cut by the reader's end, and those after it, are
// converted from zeros.
static int PlanesToChunky(uint8_t* bits, size_t room, ByteReader* screen, int planes, size_t screenBytes)
{
    size_t groupBytes = 2 * (size_t)planes;
    size_t groups = screenBytes / groupBytes;
    size_t fit = room / PIXEL_BYTES_PER_GROUP;
    if (fit > groups) fit = groups;
    size_t held = Remaining(screen) / groupBytes;
    int whole = held >= groups && fit == groups;

    if (!bits) fit = 0;
    size_t direct = held < fit ? held : fit;
    if (direct) PlaneGroupsToNibbles(bits, Peek(screen, direct * groupBytes), direct, planes);
    Skip(screen, direct * groupBytes);
    for (size_t g = direct; g < fit; g++) {
        uint8_t group[8];
        CopyBytes(screen, group, groupBytes);
        PlaneGroupsToNibbles(bits + PIXEL_BYTES_PER_GROUP * g, group, 1, planes);
    }
    // A screen larger than the room is still read to its end.
    Skip(screen, (groups - fit) * groupBytes);
    return whole;
}

int PlanesToChunkyLow(uint8_t* bits, size_t room, ByteReader* screen)
{
    return PlanesToChunky(bits, room, screen, 4, ST_SCREEN_BYTES);
}

int PlanesToChunkyMedium(uint8_t* bits, size_t room, ByteReader* screen)
{
    return PlanesToChunky(bits, room, screen, 2, ST_SCREEN_BYTES);
}

int LowPlanesToChunky(uint8_t* bits, size_t room, ByteReader* screen, size_t screenBytes)
{
    return PlanesToChunky(bits, room, screen, 4, screenBytes);
}

static int32_t Magnitude(int64_t value)
{
    return (int32_t)(value < 0 ? -value : value);
}

void FitWindowToImage(int32_t width, int32_t height)
{
    int64_t zoom = CoreZoom();
    int32_t clientWidth = Magnitude(zoom * width);
    int32_t clientHeight = Magnitude(zoom * height);
    // Medium resolution pixels are twice as tall as wide on the ST.
    if (CoreAspectCorrection() && displayImage.isMediumRes)
        clientHeight += Magnitude((int64_t)displayImage.header.biHeight * zoom);
    // The frame is measured on the window as it is. A menu bar wraps onto
    // more rows in a narrow window (and back onto one in a wide one), so a
    // new width can change the frame's height: the size is set again once
    // with the frame measured after the first move.
    for (int attempt = 0; attempt < 2; attempt++) {
        WindowFrame frame;
        PlatformGetWindowFrame(&frame);
        if (attempt == 1 && frame.clientWidth == clientWidth && frame.clientHeight == clientHeight + frame.statusHeight)
            break;
        PlatformSetWindowSize(clientWidth + (frame.outerWidth - frame.clientWidth),
                              clientHeight + (frame.outerHeight - frame.clientHeight) + frame.statusHeight);
    }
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
    stillColours.count = 0;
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
    ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
    return 0;
}

int BeginDecode(const ByteReader* file, size_t size)
{
    displayImage.animationKind = ANIMATION_NONE;
    return Remaining(file) >= size;
}

int StPlanesOfResolution(int resolution)
{
    return resolution == 0 ? 4 : resolution == 1 ? 2 : 1;
}

int BeginStScreenImage(int planes, int dataOffset)
{
    if (planes == 4) return BeginDisplayImage(320, 200, 4, 4, dataOffset);
    if (planes == 2) return BeginDisplayImage(640, 200, 4, 2, dataOffset);
    return BeginDisplayImage(640, 400, 1, 1, dataOffset);
}

int StScreenToPixels(ByteReader* screen, int planes)
{
    uint8_t* bits = displayImage.bits;
    size_t room = bits ? DisplayImageSize() : 0;
    if (planes == 4) return PlanesToChunkyLow(bits, room, screen);
    if (planes == 2) return PlanesToChunkyMedium(bits, room, screen);
    size_t copied = room < (size_t)ST_SCREEN_BYTES ? room : (size_t)ST_SCREEN_BYTES;
    int whole = Remaining(screen) >= ST_SCREEN_BYTES && copied == ST_SCREEN_BYTES;
    if (copied) CopyBytes(screen, bits, copied);
    Skip(screen, ST_SCREEN_BYTES - copied);
    return whole;
}

void ShowDisplayImage()
{
    FitWindowToImage(displayImage.header.biWidth, displayImage.header.biHeight);
    PlatformRedrawNow();
}
