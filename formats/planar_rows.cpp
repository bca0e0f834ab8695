// Planar rows of any width to the display image's rows.
#include "formats/planar_rows.h"

#include <string.h>

#include "image/display_image.h"
#include "image/plane_spread.h"

void SetGreyRamp(RGBQUAD* colours, int count)
{
    for (int i = 0; i < count; i++) {
        uint8_t grey = (uint8_t)(count > 1 ? 255 - i * 255 / (count - 1) : 255);
        colours[i].rgbRed = colours[i].rgbGreen = colours[i].rgbBlue = grey;
        colours[i].rgbReserved = 0;
    }
}

int PlanarSizeShowable(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0) return 0;
    if (width > PLANAR_LARGEST_SIDE || height > PLANAR_LARGEST_SIDE) return 0;
    return (uint64_t)width * height <= PLANAR_LARGEST_PIXELS;
}

int PlanarBitCount(int planes)
{
    return planes == 1 ? 1 : planes <= 4 ? 4 : 24;
}

void PlanarRowToIndices(const uint8_t* row, size_t planeStride, int planes, size_t rowBytes, uint8_t* indices)
{
    for (size_t x = 0; x < rowBytes; x++) {
        uint64_t v = 0;
        const uint8_t* p = row + x;
        for (int plane = 0; plane < planes; plane++, p += planeStride) v |= kPlaneSpread.bytes[*p] << plane;
        memcpy(indices + 8 * x, &v, 8);
    }
}

size_t DisplayLineBytes()
{
    const BITMAPINFOHEADER& h = displayImage.header;
    return (((size_t)h.biWidth * h.biBitCount + 31) / 32) * 4;
}

static int DisplayHeightOf()
{
    int32_t h = displayImage.header.biHeight;
    return h < 0 ? -h : h;
}

uint8_t* DisplayLine(int y)
{
    if (!displayImage.bits || y < 0 || y >= DisplayHeightOf()) return nullptr;
    return displayImage.bits + (size_t)y * DisplayLineBytes();
}

void PutIndexedLine(int y, const uint8_t* indices, int width, const RGBQUAD* colours)
{
    uint8_t* out = DisplayLine(y);
    if (!out) return;
    if (width > displayImage.header.biWidth) width = displayImage.header.biWidth;
    switch (displayImage.header.biBitCount) {
    case 1:
        for (int x = 0; x + 8 <= width; x += 8) {
            const uint8_t* i = indices + x;
            *out++ = (uint8_t)((i[0] & 1) << 7 | (i[1] & 1) << 6 | (i[2] & 1) << 5 | (i[3] & 1) << 4 |
                               (i[4] & 1) << 3 | (i[5] & 1) << 2 | (i[6] & 1) << 1 | (i[7] & 1));
        }
        if (width % 8) {
            uint8_t last = 0;
            for (int x = width & ~7; x < width; x++) last |= (uint8_t)((indices[x] & 1) << (7 - x % 8));
            *out = last;
        }
        break;
    case 4:
        for (int x = 0; x + 1 < width; x += 2) *out++ = (uint8_t)((indices[x] & 15) << 4 | (indices[x + 1] & 15));
        if (width & 1) *out = (uint8_t)((indices[width - 1] & 15) << 4);
        break;
    default:
        for (int x = 0; x < width; x++, out += 3) {
            const RGBQUAD& c = colours[indices[x]];
            out[0] = c.rgbBlue;
            out[1] = c.rgbGreen;
            out[2] = c.rgbRed;
        }
        break;
    }
}

void RepeatLine(int from, int count)
{
    const uint8_t* source = DisplayLine(from);
    if (!source) return;
    size_t bytes = DisplayLineBytes();
    for (int y = from + 1; y <= from + count; y++) {
        uint8_t* out = DisplayLine(y);
        if (!out) return;
        memcpy(out, source, bytes);
    }
}

void PackColours(const RGBQUAD* colours, uint32_t* packed)
{
    for (int i = 0; i < 256; i++)
        packed[i] = (uint32_t)colours[i].rgbBlue | (uint32_t)colours[i].rgbGreen << 8 | (uint32_t)colours[i].rgbRed << 16;
}

// A 4-bit line of PlaneCount (2-4) planes: whole groups of 8 pixels as 4
// bytes, the last group only as far as the line holds.
template <int PlaneCount>
static void PutNibbleLine(uint8_t* out, const uint8_t* row, size_t planeStride, size_t used, size_t lineBytes)
{
    const uint32_t* n = kPlaneSpread.nibbles;
    const uint8_t *p0 = row, *p1 = row + planeStride, *p2 = row + 2 * planeStride, *p3 = row + 3 * planeStride;
    size_t whole = lineBytes / 4 < used ? lineBytes / 4 : used;
    for (size_t x = 0; x < whole; x++, out += 4) {
        uint32_t v = n[p0[x]] | n[p1[x]] << 1;
        if (PlaneCount > 2) v |= n[p2[x]] << 2;
        if (PlaneCount > 3) v |= n[p3[x]] << 3;
        memcpy(out, &v, 4);
    }
    if (whole == used) return;
    uint32_t v = n[p0[whole]] | n[p1[whole]] << 1;
    if (PlaneCount > 2) v |= n[p2[whole]] << 2;
    if (PlaneCount > 3) v |= n[p3[whole]] << 3;
    for (size_t k = 0; 4 * whole + k < lineBytes; k++) out[k] = (uint8_t)(v >> (8 * k));
}

// A 24-bit line of PlaneCount planes: 8 pixels at a time, each stored as 4
// bytes whose fourth the next pixel overwrites; the line's last pixel
// goes through indices byte by byte. The planes are read at fixed offsets
// from one cursor, and the pixels spelled out: the compiler leaves such
// short loops rolled.
template <int PlaneCount>
static void PutDeepLine(uint8_t* out, const uint8_t* row, size_t planeStride, size_t used, int width,
                        const uint32_t* packed, uint8_t* indices)
{
    size_t whole = (size_t)(width - 1) / 8;  // groups of 8 that leave the last pixel out
    if (whole > used) whole = used;
    const uint64_t* t = kPlaneSpread.bytes;
    const size_t s1 = planeStride, s2 = 2 * planeStride, s3 = 3 * planeStride, s4 = 4 * planeStride;
    const size_t s5 = 5 * planeStride, s6 = 6 * planeStride, s7 = 7 * planeStride;
    const uint8_t* p = row;
    for (const uint8_t* stop = row + whole; p < stop; p++, out += 24) {
        uint64_t v = t[p[0]] | t[p[s1]] << 1 | t[p[s2]] << 2 | t[p[s3]] << 3 | t[p[s4]] << 4;
        if (PlaneCount > 5) v |= t[p[s5]] << 5;
        if (PlaneCount > 6) v |= t[p[s6]] << 6;
        if (PlaneCount > 7) v |= t[p[s7]] << 7;
        uint32_t low = (uint32_t)v, high = (uint32_t)(v >> 32);
        memcpy(out, &packed[low & 0xFF], 4);
        memcpy(out + 3, &packed[(low >> 8) & 0xFF], 4);
        low >>= 16;
        memcpy(out + 6, &packed[low & 0xFF], 4);
        memcpy(out + 9, &packed[low >> 8], 4);
        memcpy(out + 12, &packed[high & 0xFF], 4);
        memcpy(out + 15, &packed[(high >> 8) & 0xFF], 4);
        high >>= 16;
        memcpy(out + 18, &packed[high & 0xFF], 4);
        memcpy(out + 21, &packed[high >> 8], 4);
    }
    if (whole >= used) return;
    PlanarRowToIndices(row + whole, planeStride, PlaneCount, used - whole, indices);
    int left = width - (int)(8 * whole);
    for (int x = 0; x < left; x++, out += 3) {
        uint32_t c = packed[indices[x]];
        out[0] = (uint8_t)c;
        out[1] = (uint8_t)(c >> 8);
        out[2] = (uint8_t)(c >> 16);
    }
}

void PutPlanarLine(int y, const uint8_t* row, size_t planeStride, int planes, size_t rowBytes,
                   const uint32_t* packed, uint8_t* indices)
{
    uint8_t* out = DisplayLine(y);
    if (!out) return;
    int width = displayImage.header.biWidth;
    size_t used = ((size_t)width + 7) / 8;
    if (used > rowBytes) used = rowBytes;
    switch (displayImage.header.biBitCount) {
    case 1: memcpy(out, row, used); break;
    case 4:
        switch (planes) {
        case 2: PutNibbleLine<2>(out, row, planeStride, used, DisplayLineBytes()); break;
        case 3: PutNibbleLine<3>(out, row, planeStride, used, DisplayLineBytes()); break;
        default: PutNibbleLine<4>(out, row, planeStride, used, DisplayLineBytes()); break;
        }
        break;
    default:
        switch (planes) {
        case 5: PutDeepLine<5>(out, row, planeStride, used, width, packed, indices); break;
        case 6: PutDeepLine<6>(out, row, planeStride, used, width, packed, indices); break;
        case 7: PutDeepLine<7>(out, row, planeStride, used, width, packed, indices); break;
        default: PutDeepLine<8>(out, row, planeStride, used, width, packed, indices); break;
        }
        break;
    }
}
