// The PNG writer. A palette picture is reduced to the colours it shows: a
// 16-colour ST picture that uses four of them is written at 2 bits per
// pixel. Rows use the filter "none", which suits palette pixels best; RGB
// rows let libpng choose a filter per row.
#include "convert/png_writer.h"

#include <png.h>
#include <string.h>

// The palette and the pixels' new indices for a palette PNG.
struct PngPalette {
    int colours;
    int bitDepth;
    png_color entries[256];
    uint8_t remap[256];  // picture index -> PNG index
};

static void ChoosePngPalette(const Picture& picture, PngPalette* out)
{
    uint8_t used[256] = {0};
    const uint8_t* p = picture.pixels.data();
    size_t n = picture.pixels.size();
    for (size_t i = 0; i < n; i++) used[p[i]] = 1;
    out->colours = 0;
    for (int i = 0; i < 256; i++) {
        out->remap[i] = 0;
        if (!used[i]) continue;
        const RGBQUAD& c = picture.palette[i];
        int k = 0;
        while (k < out->colours && !(out->entries[k].red == c.rgbRed && out->entries[k].green == c.rgbGreen &&
                                     out->entries[k].blue == c.rgbBlue))
            k++;
        if (k == out->colours) {
            out->entries[k].red = c.rgbRed;
            out->entries[k].green = c.rgbGreen;
            out->entries[k].blue = c.rgbBlue;
            out->colours++;
        }
        out->remap[i] = (uint8_t)k;
    }
    if (out->colours == 0) {  // an empty picture still needs one entry
        memset(&out->entries[0], 0, sizeof out->entries[0]);
        out->colours = 1;
    }
    out->bitDepth = out->colours <= 2 ? 1 : out->colours <= 4 ? 2 : out->colours <= 16 ? 4 : 8;
}

// Packs one row of indices at bitDepth, leftmost pixel in the high bits.
static void PackRow(const uint8_t* in, int width, const PngPalette& palette, uint8_t* out)
{
    int depth = palette.bitDepth;
    if (depth == 8) {
        for (int x = 0; x < width; x++) out[x] = palette.remap[in[x]];
        return;
    }
    int perByte = 8 / depth;
    int bytes = (width * depth + 7) / 8;
    memset(out, 0, (size_t)bytes);
    for (int x = 0; x < width; x++) {
        int shift = 8 - depth * (x % perByte + 1);
        out[x / perByte] |= (uint8_t)(palette.remap[in[x]] << shift);
    }
}

static void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    std::vector<uint8_t>* out = (std::vector<uint8_t>*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + length);
}

static void FlushNothing(png_structp) {}

// The libpng calls, apart so that its error jump leaves no C++ object
// half-built. Returns 1, 0 when libpng reported an error.
static int WritePngRows(png_structp png, png_infop info, const Picture& picture, const PngPalette* palette,
                        png_bytepp rows, std::vector<uint8_t>* out)
{
    if (setjmp(png_jmpbuf(png))) return 0;
    png_set_write_fn(png, out, AppendBytes, FlushNothing);
    if (palette) {
        png_set_IHDR(png, info, (png_uint_32)picture.width, (png_uint_32)picture.height, palette->bitDepth,
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, palette->entries, palette->colours);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    } else {
        png_set_IHDR(png, info, (png_uint_32)picture.width, (png_uint_32)picture.height, 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return 1;
}

int EncodePng(const Picture& picture, std::vector<uint8_t>* out)
{
    if (picture.width <= 0 || picture.height <= 0) return 0;
    PngPalette palette;
    size_t rowBytes = (size_t)picture.width * 3;
    if (picture.indexed) {
        ChoosePngPalette(picture, &palette);
        rowBytes = ((size_t)picture.width * palette.bitDepth + 7) / 8;
    }
    std::vector<uint8_t> packed;
    std::vector<png_bytep> rows((size_t)picture.height);
    if (picture.indexed) {
        packed.resize(rowBytes * (size_t)picture.height);
        for (int y = 0; y < picture.height; y++) {
            rows[(size_t)y] = packed.data() + rowBytes * (size_t)y;
            PackRow(picture.pixels.data() + (size_t)picture.width * y, picture.width, palette, rows[(size_t)y]);
        }
    } else {
        for (int y = 0; y < picture.height; y++)
            rows[(size_t)y] = (png_bytep)picture.pixels.data() + rowBytes * (size_t)y;
    }

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    int ok = 0;
    if (info) {
        out->clear();
        out->reserve(rowBytes * (size_t)picture.height / 2 + 1024);
        ok = WritePngRows(png, info, picture, picture.indexed ? &palette : nullptr, rows.data(), out);
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok;
}
