// The PNG writer. A palette picture is reduced to the colours it shows: a
// 16-colour ST picture that uses four of them is written at 2 bits per
// pixel. An RGB picture (Spectrum 512) that shows at most 256 colours is a
// palette PNG as well, the same pixels in a third to a half fewer bytes;
// one of more colours is 8-bit RGB. Every row has the filter "none".
// libpng writes the file's signature, IHDR and PLTE; the pixels are
// deflated by libdeflate at its level 7 in one piece, which takes a
// picture to PNG in 60% of the time that zlib at level 6 took, into 1.7%
// fewer bytes, and go out as one IDAT chunk.
#include "render/png_writer.h"

#include <libdeflate.h>
#include <png.h>
#include <string.h>

#include "image/display_image.h"

// The palette and the pixels' new indices for a palette PNG.
struct PngPalette {
    int colours;
    int bitDepth;
    png_color entries[256];
    uint8_t remap[256];  // picture index -> PNG index
};

// The PNG palette of the entries marked in used (of palette): entries of
// equal colour merged, in the order of their first index.
static void ChoosePngPalette(const RGBQUAD* palette, const uint8_t used[256], PngPalette* out)
{
    out->colours = 0;
    for (int i = 0; i < 256; i++) {
        out->remap[i] = 0;
        if (!used[i]) continue;
        const RGBQUAD& c = palette[i];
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
// One loop per depth: the shifts are constants, which keeps the packing a
// small part of the time a picture takes.
static void PackRow(const uint8_t* in, int width, const PngPalette& palette, uint8_t* out)
{
    const uint8_t* remap = palette.remap;
    int x = 0;
    switch (palette.bitDepth) {
    case 8:
        for (; x < width; x++) out[x] = remap[in[x]];
        return;
    case 4:
        for (; x + 2 <= width; x += 2) *out++ = (uint8_t)(remap[in[x]] << 4 | remap[in[x + 1]]);
        break;
    case 2:
        for (; x + 4 <= width; x += 4)
            *out++ = (uint8_t)(remap[in[x]] << 6 | remap[in[x + 1]] << 4 | remap[in[x + 2]] << 2 | remap[in[x + 3]]);
        break;
    default:
        for (; x + 8 <= width; x += 8)
            *out++ = (uint8_t)(remap[in[x]] << 7 | remap[in[x + 1]] << 6 | remap[in[x + 2]] << 5 | remap[in[x + 3]] << 4 |
                               remap[in[x + 4]] << 3 | remap[in[x + 5]] << 2 | remap[in[x + 6]] << 1 | remap[in[x + 7]]);
        break;
    }
    if (x == width) return;
    // The last byte of a row whose width is not a whole number of bytes.
    int depth = palette.bitDepth;
    uint8_t last = 0;
    for (int shift = 8 - depth; x < width; x++, shift -= depth) last |= (uint8_t)(remap[in[x]] << shift);
    *out = last;
}

static void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    std::vector<uint8_t>* out = (std::vector<uint8_t>*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + length);
}

static void FlushNothing(png_structp) {}

// What the writer keeps from picture to picture: the compressor (its
// tables are some hundreds of KiB) and the two buffers, whose pages are
// then in place for the next picture.
static struct {
    libdeflate_compressor* compressor;
    std::vector<uint8_t> filtered;    // the rows, each after its filter byte
    std::vector<uint8_t> compressed;  // their zlib stream, the IDAT's data
} scratch;

// libdeflate's level, of 1 to 12. Measured over the corpus pictures, per
// whole conversion: level 7 takes 0.95 ms where zlib at its level 6 took
// 1.62, for 1.7% fewer bytes. Level 6 takes a quarter less time and writes
// 1% more; level 8 takes 1.7 times as long for 0.9% fewer; the optimal
// parse of levels 10 to 12 takes seven to twelve times as long.
enum { kDeflateLevel = 7 };

// The IDAT data of height rows (rowBytes apart in rows) into
// scratch.compressed: each row after the filter byte 0 ("none"), the whole
// in one zlib stream. "None" suits palette pixels best, and the RGB
// pictures too, which are ST pictures of at most 512 colours (Spectrum
// 512): their pixels repeat exactly, which deflate finds as they are,
// where the differences of the other filters scatter them: "none" writes
// them 13 to 38% smaller than a filter chosen per row by the smallest sum
// of absolute differences, as libpng chooses. Returns the stream's size,
// 0 when there is no compressor (no memory for it).
static size_t CompressRows(const uint8_t* rows, size_t rowBytes, int height)
{
    if (!scratch.compressor) scratch.compressor = libdeflate_alloc_compressor(kDeflateLevel);
    if (!scratch.compressor) return 0;
    size_t lineBytes = rowBytes + 1;
    scratch.filtered.resize(lineBytes * (size_t)height);
    for (int y = 0; y < height; y++) {
        uint8_t* line = scratch.filtered.data() + lineBytes * (size_t)y;
        line[0] = 0;
        memcpy(line + 1, rows + rowBytes * (size_t)y, rowBytes);
    }
    size_t size = scratch.filtered.size();
    scratch.compressed.resize(libdeflate_zlib_compress_bound(scratch.compressor, size));
    return libdeflate_zlib_compress(scratch.compressor, scratch.filtered.data(), size, scratch.compressed.data(),
                                    scratch.compressed.size());
}

// The libpng calls, apart so that its error jump leaves no C++ object
// half-built. libpng writes the signature, IHDR and PLTE; the one IDAT
// chunk (idat, idatSize bytes) and IEND go out as chunks of our own, as
// libpng's png_write_end refuses a file whose rows it did not write
// itself. Returns 1, 0 when libpng reported an error.
static int WritePngChunks(png_structp png, png_infop info, int width, int height, const PngPalette* palette,
                          const uint8_t* idat, size_t idatSize, std::vector<uint8_t>* out)
{
    if (setjmp(png_jmpbuf(png))) return 0;
    png_set_write_fn(png, out, AppendBytes, FlushNothing);
    if (palette) {
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, palette->bitDepth, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, palette->entries, palette->colours);
    } else {
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    png_write_info(png, info);
    png_write_chunk(png, (png_const_bytep) "IDAT", idat, idatSize);
    png_write_chunk(png, (png_const_bytep) "IEND", nullptr, 0);
    return 1;
}

// Writes rows (rowBytes apart in packed) as a PNG of width x height.
static int WritePng(int width, int height, const PngPalette* palette, const uint8_t* packed, size_t rowBytes,
                    std::vector<uint8_t>* out)
{
    size_t idatSize = CompressRows(packed, rowBytes, height);
    if (!idatSize) return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    int ok = 0;
    if (info) {
        out->clear();
        out->reserve(idatSize + 1024);
        ok = WritePngChunks(png, info, width, height, palette, scratch.compressed.data(), idatSize, out);
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok;
}

int EncodePng(const Picture& picture, std::vector<uint8_t>* out)
{
    if (picture.width <= 0 || picture.height <= 0) return 0;
    Picture indexed;
    const Picture* source = &picture;
    if (!picture.indexed && IndexPicture(picture, &indexed)) source = &indexed;
    if (!source->indexed) {
        size_t rowBytes = (size_t)picture.width * 3;
        return WritePng(picture.width, picture.height, nullptr, picture.pixels.data(), rowBytes, out);
    }
    uint8_t used[256] = {0};
    const uint8_t* p = source->pixels.data();
    for (size_t i = 0, n = source->pixels.size(); i < n; i++) used[p[i]] = 1;
    PngPalette palette;
    ChoosePngPalette(source->palette, used, &palette);
    size_t rowBytes = ((size_t)source->width * palette.bitDepth + 7) / 8;
    std::vector<uint8_t> packed(rowBytes * (size_t)source->height);
    for (int y = 0; y < source->height; y++)
        PackRow(p + (size_t)source->width * y, source->width, palette, packed.data() + rowBytes * (size_t)y);
    return WritePng(source->width, source->height, &palette, packed.data(), rowBytes, out);
}

// The display image's own rows, when it is a 1- or 4-bit picture shown at
// its size: each source byte (8 or 2 pixels) becomes its pixels' PNG
// indices through a table of 256, with no picture in between. The PNG is
// the one EncodePng writes of the same pixels.
int EncodeDisplayPng(std::vector<uint8_t>* out)
{
    const BITMAPINFOHEADER& h = displayImage.header;
    int depth = h.biBitCount;
    if (!displayImage.bits || (depth != 1 && depth != 4) || h.biWidth <= 0 || h.biHeight == 0) return 0;
    int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    size_t sourceRow = (((size_t)width * depth + 31) / 32) * 4;
    int perByte = 8 / depth, mask = (1 << depth) - 1;
    int whole = width / perByte;  // source bytes that lie inside the row
    auto rowAt = [&](int y) {
        // A bottom-up DIB (positive height) keeps its top row last.
        return displayImage.bits + sourceRow * (size_t)(h.biHeight < 0 ? y : height - 1 - y);
    };
    auto pixelAt = [&](const uint8_t* row, int x) { return (row[x / perByte] >> (8 - depth * (x % perByte + 1))) & mask; };

    uint8_t seen[256] = {0}, used[256] = {0};
    for (int y = 0; y < height; y++) {
        const uint8_t* row = rowAt(y);
        for (int i = 0; i < whole; i++) seen[row[i]] = 1;
        for (int x = whole * perByte; x < width; x++) used[pixelAt(row, x)] = 1;
    }
    for (int b = 0; b < 256; b++)
        if (seen[b])
            for (int k = 0; k < perByte; k++) used[(b >> (8 - depth * (k + 1))) & mask] = 1;
    PngPalette palette;
    ChoosePngPalette(displayImage.palette, used, &palette);

    // The PNG bits of each source byte: perByte pixels of bitDepth, at most
    // 8 bits (16 colours need 4 bits, 2 pixels a byte), so the table's
    // pieces fill output bytes exactly.
    int pieceBits = perByte * palette.bitDepth;
    uint8_t table[256];
    for (int b = 0; b < 256; b++) {
        unsigned bits = 0;
        for (int k = 0; k < perByte; k++) bits = bits << palette.bitDepth | palette.remap[(b >> (8 - depth * (k + 1))) & mask];
        table[b] = (uint8_t)bits;
    }
    size_t rowBytes = ((size_t)width * palette.bitDepth + 7) / 8;
    std::vector<uint8_t> packed(rowBytes * (size_t)height);
    for (int y = 0; y < height; y++) {
        const uint8_t* row = rowAt(y);
        uint8_t* to = packed.data() + rowBytes * (size_t)y;
        unsigned acc = 0;
        int bits = 0;
        if (pieceBits == 8) {
            for (int i = 0; i < whole; i++) to[i] = table[row[i]];
            to += whole;
        } else {
            for (int i = 0; i < whole; i++) {
                acc = acc << pieceBits | table[row[i]];
                bits += pieceBits;
                if (bits == 8) *to++ = (uint8_t)acc, acc = 0, bits = 0;
            }
        }
        for (int x = whole * perByte; x < width; x++) {
            acc = acc << palette.bitDepth | palette.remap[pixelAt(row, x)];
            bits += palette.bitDepth;
            if (bits == 8) *to++ = (uint8_t)acc, acc = 0, bits = 0;
        }
        if (bits) *to = (uint8_t)(acc << (8 - bits));
    }
    return WritePng(width, height, &palette, packed.data(), rowBytes, out);
}
