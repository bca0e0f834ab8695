// Rendering the display image into the converter's picture, and the digest
// by which an animation's return to its first state is recognised.
#include "render/picture.h"

#include <string.h>

#include "image/display_image.h"
#include "image/platform_host.h"

PictureScale ScaleForDisplay(int zoom, int aspect)
{
    PictureScale scale = {zoom, zoom};
    if (aspect && displayImage.isMediumRes == 1) scale.down *= 2;
    return scale;
}

static int PaletteEntriesFor(int bitCount)
{
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

static size_t DisplayRowBytes()
{
    const BITMAPINFOHEADER& h = displayImage.header;
    return (((size_t)h.biWidth * h.biBitCount + 31) / 32) * 4;
}

// One display row as one byte per pixel (indices) or three (red, green, blue).
static void UnpackRow(const uint8_t* row, int width, int bitCount, uint8_t* out)
{
    switch (bitCount) {
    case 1:
        for (int x = 0; x < width; x++) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    case 4:
        for (int x = 0; x + 1 < width; x += 2) {
            out[x] = row[x >> 1] >> 4;
            out[x + 1] = row[x >> 1] & 15;
        }
        if (width & 1) out[width - 1] = row[width >> 1] >> 4;
        break;
    case 8: memcpy(out, row, (size_t)width); break;
    default:  // 24 bits: blue, green, red in the DIB
        for (int x = 0; x < width; x++) {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
        break;
    }
}

int RenderDisplayImage(const PictureScale& scale, Picture* picture)
{
    const BITMAPINFOHEADER& h = displayImage.header;
    int bitCount = h.biBitCount;
    if (!displayImage.bits || h.biWidth <= 0 || h.biHeight == 0) return 0;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return 0;
    if (scale.across < 1 || scale.down < 1 || scale.across > 8 || scale.down > 8) return 0;
    int width = h.biWidth;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (width > 65535 || height > 65535) return 0;
    int channels = bitCount == 24 ? 3 : 1;

    picture->width = width * scale.across;
    picture->height = height * scale.down;
    picture->indexed = channels == 1;
    picture->paletteSize = PaletteEntriesFor(bitCount);
    memset(picture->palette, 0, sizeof picture->palette);
    memcpy(picture->palette, displayImage.palette, sizeof(RGBQUAD) * (size_t)picture->paletteSize);
    size_t outRow = (size_t)picture->width * channels;
    picture->pixels.resize(outRow * (size_t)picture->height);

    std::vector<uint8_t> line((size_t)width * channels);
    size_t rowBytes = DisplayRowBytes();
    for (int y = 0; y < height; y++) {
        // A bottom-up DIB (positive height) keeps its top row last.
        int source = h.biHeight < 0 ? y : height - 1 - y;
        UnpackRow(displayImage.bits + rowBytes * (size_t)source, width, bitCount, line.data());
        uint8_t* out = picture->pixels.data() + outRow * (size_t)y * scale.down;
        if (scale.across == 1) {
            memcpy(out, line.data(), outRow);
        } else {
            for (int x = 0; x < width; x++)
                for (int k = 0; k < scale.across; k++)
                    memcpy(out + ((size_t)x * scale.across + k) * channels, &line[(size_t)x * channels], (size_t)channels);
        }
        for (int k = 1; k < scale.down; k++) memcpy(out + outRow * k, out, outRow);
    }
    return 1;
}

int IndexPicture(const Picture& picture, Picture* out)
{
    if (picture.indexed) {
        *out = picture;
        return 1;
    }
    out->width = picture.width;
    out->height = picture.height;
    out->indexed = 1;
    out->paletteSize = 0;
    memset(out->palette, 0, sizeof out->palette);
    size_t count = (size_t)picture.width * picture.height;
    out->pixels.resize(count);
    // Colours found so far, by an open-addressed table of 1024 slots (more
    // than four times the 256 a GIF or palette PNG can hold); 0 marks an
    // empty slot, so keys are stored plus one.
    enum { SLOTS = 1024 };
    uint32_t keys[SLOTS] = {0};
    uint8_t values[SLOTS];
    uint32_t lastKey = 0;
    uint8_t lastIndex = 0;
    const uint8_t* p = picture.pixels.data();
    for (size_t i = 0; i < count; i++, p += 3) {
        uint32_t key = ((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]) + 1;
        if (key != lastKey) {
            uint32_t slot = (key * 2654435761u) >> 22;
            while (keys[slot] && keys[slot] != key) slot = (slot + 1) & (SLOTS - 1);
            if (!keys[slot]) {
                if (out->paletteSize == 256) return 0;
                RGBQUAD& c = out->palette[out->paletteSize];
                c.rgbRed = p[0], c.rgbGreen = p[1], c.rgbBlue = p[2], c.rgbReserved = 0;
                keys[slot] = key;
                values[slot] = (uint8_t)out->paletteSize++;
            }
            lastKey = key;
            lastIndex = values[slot];
        }
        out->pixels[i] = lastIndex;
    }
    return 1;
}

void PictureRgb(const Picture& picture, int x, int y, uint8_t rgb[3])
{
    size_t at = (size_t)y * picture.width + x;
    if (picture.indexed) {
        const RGBQUAD& c = picture.palette[picture.pixels[at]];
        rgb[0] = c.rgbRed, rgb[1] = c.rgbGreen, rgb[2] = c.rgbBlue;
    } else {
        memcpy(rgb, &picture.pixels[3 * at], 3);
    }
}

static int SameColour(const RGBQUAD& a, const RGBQUAD& b)
{
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

int SamePicture(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height || a.indexed != b.indexed) return 0;
    if (a.pixels != b.pixels) return 0;
    if (!a.indexed) return 1;
    // Entries no pixel uses show nothing: only the used ones must agree.
    uint8_t used[256] = {0};
    for (uint8_t index : a.pixels) used[index] = 1;
    for (int i = 0; i < 256; i++)
        if (used[i] && !SameColour(a.palette[i], b.palette[i])) return 0;
    return 1;
}

// A word-at-a-time mix: fast over a frame's pixels, and any changed byte
// changes the digest.
static uint64_t Mix(uint64_t digest, uint64_t word)
{
    digest ^= word + 0x9E3779B97F4A7C15ull + (digest << 6) + (digest >> 2);
    digest *= 0xFF51AFD7ED558CCDull;
    return digest ^ (digest >> 29);
}

static uint64_t MixBytes(uint64_t digest, const uint8_t* bytes, size_t length)
{
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, 8);
        digest = Mix(digest, word);
    }
    uint64_t last = 0;
    memcpy(&last, bytes + i, length - i);
    return Mix(Mix(digest, last), length);
}

uint64_t DigestDisplayState()
{
    uint64_t digest = 0x243F6A8885A308D3ull;
    if (displayImage.bits) digest = MixBytes(digest, displayImage.bits, DisplayImageSize());
    int entries = PaletteEntriesFor(displayImage.header.biBitCount);
    for (int i = 0; i < entries; i++) {
        const RGBQUAD& c = displayImage.palette[i];
        digest = Mix(digest, (uint64_t)c.rgbRed << 16 | (uint64_t)c.rgbGreen << 8 | c.rgbBlue);
    }
    // A ticker's own position counts as much as what it shows: the frame
    // and sprite counters and a palette sequence's palette number (which
    // two equal palettes of the file would hide) are animationFrame, and a
    // colour cycle's position is its palette.
    digest = Mix(digest, (uint64_t)(uint32_t)displayImage.animationFrame << 8 | (uint64_t)displayImage.animationKind);
    digest = MixBytes(digest, (const uint8_t*)&displayImage.header, sizeof displayImage.header);
    // The running timers as a set: summed, so the slots they sit in do not count.
    uint64_t timers = 0;
    for (const HostTimer& timer : hostWindow.timers) {
        if (timer.id == 0) continue;
        timers += Mix(Mix(1, (uint64_t)timer.id << 32 | timer.periodMs), timer.dueMs - hostWindow.nowMs);
    }
    return Mix(digest, timers);
}
