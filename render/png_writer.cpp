// The PNG writer. A palette picture is reduced to the colours it shows: a
// 16-colour ST picture that uses four of them is written at 2 bits per
// pixel. An RGB picture (Spectrum 512) that shows at most 256 colours is a
// palette PNG as well, the same pixels in a third to a half fewer bytes;
// one of more colours is 8-bit RGB. Palette rows have the filter "none";
// an RGB picture's rows are all "none" or all Paeth, whichever a trial on
// a sample of them finds smaller. libpng writes the file's signature, IHDR
// and PLTE; the pixels are deflated by libdeflate in one piece and go out
// as one IDAT chunk.
#include "render/png_writer.h"

#include <libdeflate.h>
#include <png.h>
#include <string.h>
#include <zlib.h>

#include <memory>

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

// What the writer keeps from picture to picture: the compressors (their
// tables are some hundreds of KiB) and the buffers, whose pages are then
// in place for the next picture.
static struct {
    libdeflate_compressor* compressor;
    libdeflate_compressor* trial;     // level 1, for the filter trial
    std::vector<uint8_t> filtered;    // the rows, each after its filter byte
    std::vector<uint8_t> sample;      // the trial's rows
    std::vector<uint8_t> compressed;  // their zlib stream, the IDAT's data
} scratch;

// libdeflate's level, of 1 to 12. Measured over the corpus pictures (the
// converter's PNGs, RGB pictures filtered as below), against level 7:
// level 4 writes 2.5% fewer bytes in total than level 7 with every row
// "none" did, in 0.69 of its deflate time; level 3 costs nearly the same
// as 4 for 0.6% more bytes; level 5 writes 2% fewer than 4 in 1.18 times
// its time, level 6 3% fewer in 1.4 times, level 7 3.6% fewer in twice
// the time, and the optimal parse of levels 10 to 12 takes seven to twelve
// times as long as level 7.
enum { kDeflateLevel = 4 };

// The filter byte of a row.
enum { kFilterNone = 0, kFilterPaeth = 4 };

// The Paeth predictor: of the pixel to the left (a), above (b) and above
// left (c), the one nearest a + b - c, ties to a, then b.
static inline int PaethPredictor(int a, int b, int c)
{
    int pa = b - c, pb = a - c, pc = a + b - 2 * c;
    pa = pa < 0 ? -pa : pa;
    pb = pb < 0 ? -pb : pb;
    pc = pc < 0 ? -pc : pc;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One RGB row (rowBytes, three bytes a pixel) as the Paeth filter writes
// it, after its filter byte; above is the row before, null for the first
// (whose pixels above count as 0).
// Each byte's prediction reads only the rows as they are, so the loop runs
// many bytes at once where the compiler may vectorise it.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("tree-vectorize")))
#endif
static void PaethRow(const uint8_t* row, const uint8_t* above, size_t rowBytes, uint8_t* out)
{
    out[0] = kFilterPaeth;
    out++;
    size_t first = rowBytes < 3 ? rowBytes : 3;
    if (!above) {
        // Above and above left are 0: the predictor is the pixel to the left.
        for (size_t x = 0; x < first; x++) out[x] = row[x];
        for (size_t x = first; x < rowBytes; x++) out[x] = (uint8_t)(row[x] - row[x - 3]);
        return;
    }
    for (size_t x = 0; x < first; x++) out[x] = (uint8_t)(row[x] - above[x]);
    for (size_t x = first; x < rowBytes; x++)
        out[x] = (uint8_t)(row[x] - PaethPredictor(row[x - 3], above[x], above[x - 3]));
}

static void PlainRow(const uint8_t* row, size_t rowBytes, uint8_t* out)
{
    out[0] = kFilterNone;
    memcpy(out + 1, row, rowBytes);
}

// The fast compressor, of level 1, for the filter trial and the quick PNGs.
static libdeflate_compressor* FastCompressor()
{
    if (!scratch.trial) scratch.trial = libdeflate_alloc_compressor(1);
    return scratch.trial;
}

// Room for height rows of lineBytes (a filter byte and the row) in
// scratch.filtered.
static uint8_t* PngLines(size_t lineBytes, int height)
{
    scratch.filtered.resize(lineBytes * (size_t)height);
    return scratch.filtered.data();
}

// Deflates the rows in scratch.filtered (size bytes, made by PngLines) into
// scratch.compressed as one zlib stream, at kDeflateLevel or, quick, at
// level 1. Returns the stream's size, 0 when there is no compressor (no
// memory for it).
static size_t CompressLines(size_t size, int quick)
{
    if (!scratch.compressor && !quick) scratch.compressor = libdeflate_alloc_compressor(kDeflateLevel);
    libdeflate_compressor* compressor = quick ? FastCompressor() : scratch.compressor;
    if (!compressor) return 0;
    scratch.compressed.resize(libdeflate_zlib_compress_bound(compressor, size));
    return libdeflate_zlib_compress(compressor, scratch.filtered.data(), size, scratch.compressed.data(),
                                    scratch.compressed.size());
}

// Filtered rows larger than this are deflated as they are made, through
// zlib's stream, instead of whole through libdeflate: a picture then needs
// the display image, its PNG and a few rows, not two more copies of
// itself. Below it (every ST picture, photos of some megapixels, and any
// of them zoomed) libdeflate's whole pass is faster and smaller.
enum { kWholeLimit = 32 << 20 };
// The filter trial's sample stays below this.
enum { kSampleLimit = 4 << 20 };

// Where the filtered rows go: all into scratch.filtered for libdeflate, or
// one at a time into zlib's stream, whose output is scratch.compressed.
struct LineSink {
    size_t lineBytes;
    int height;
    int quick;
    int whole;
    std::vector<uint8_t> line;  // the streamed row
    z_stream stream;
    int streaming;  // 1 once the stream is open, -1 when it failed
};

static void BeginLines(LineSink* sink, size_t lineBytes, int height, int quick)
{
    sink->lineBytes = lineBytes;
    sink->height = height;
    sink->quick = quick;
    sink->whole = lineBytes * (size_t)height <= (size_t)kWholeLimit;
    sink->streaming = 0;
    if (sink->whole) {
        PngLines(lineBytes, height);
        return;
    }
    sink->line.resize(lineBytes);
    memset(&sink->stream, 0, sizeof sink->stream);
    scratch.compressed.clear();
    sink->streaming = deflateInit(&sink->stream, quick ? 1 : 6) == Z_OK ? 1 : -1;
}

// Where row y is to be written (lineBytes: its filter byte, then the row).
static uint8_t* LineAt(LineSink* sink, int y)
{
    return sink->whole ? scratch.filtered.data() + sink->lineBytes * (size_t)y : sink->line.data();
}

// Feeds zlib's stream until it has taken what it was given (flush: and
// written all of it out). Returns 1, 0 on a failure.
static int RunStream(LineSink* sink, int flush)
{
    z_stream& z = sink->stream;
    for (;;) {
        uint8_t out[1 << 16];
        z.next_out = out;
        z.avail_out = sizeof out;
        int result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR) return 0;
        scratch.compressed.insert(scratch.compressed.end(), out, out + (sizeof out - z.avail_out));
        if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) return 1;
    }
}

// Row y, written at LineAt, is complete.
static void PutLine(LineSink* sink)
{
    if (sink->whole || sink->streaming != 1) return;
    sink->stream.next_in = sink->line.data();
    sink->stream.avail_in = (uInt)sink->lineBytes;
    if (!RunStream(sink, Z_NO_FLUSH)) sink->streaming = -1;
}

// The IDAT data of the rows put, in scratch.compressed. Returns its size,
// 0 on a failure.
static size_t FinishLines(LineSink* sink)
{
    if (sink->whole) return CompressLines(sink->lineBytes * (size_t)sink->height, sink->quick);
    int ok = sink->streaming == 1 && RunStream(sink, Z_FINISH);
    if (sink->streaming) deflateEnd(&sink->stream);
    return ok ? scratch.compressed.size() : 0;
}

// Whether the rows of an RGB picture deflate smaller with the Paeth filter
// than as they are. The ST's own pictures (Spectrum 512 and the other
// many-palette pictures) repeat their few hundred colours exactly, which
// deflate finds as they are: "none" writes them 5 to 35% smaller. Photos,
// scans and smooth shading differ little from pixel to pixel: Paeth writes
// them 10 to 85% smaller. Bands of 8 rows, every fourth band (fewer in a
// large picture), are written both ways and deflated fast; the smaller
// tells. row(y, buffer) gives RGB row y, made in buffer or not.
template <typename RowFn>
static int PaethPays(RowFn row, size_t rowBytes, int height)
{
    libdeflate_compressor* trial = FastCompressor();
    if (!trial) return 0;
    size_t lineBytes = rowBytes + 1, lines = 0;
    int every = 4;
    for (;;) {
        lines = 0;
        for (int y = 0; y < height; y++) lines += (y / 8) % every == 0;
        if (2 * lineBytes * lines <= (size_t)kSampleLimit || lines <= 8) break;
        every *= 2;
    }
    scratch.sample.resize(2 * lineBytes * lines);
    uint8_t* plain = scratch.sample.data();
    uint8_t* paeth = plain + lineBytes * lines;
    std::vector<uint8_t> above(rowBytes), current(rowBytes);
    for (int y = 0, n = 0; y < height; y++) {
        if ((y / 8) % every) continue;
        const uint8_t* was = y ? row(y - 1, above.data()) : nullptr;
        const uint8_t* now = row(y, current.data());
        PlainRow(now, rowBytes, plain + lineBytes * n);
        PaethRow(now, was, rowBytes, paeth + lineBytes * n);
        n++;
    }
    size_t size = lineBytes * lines;
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(trial, size));
    size_t asItIs = libdeflate_zlib_compress(trial, plain, size, out.data(), out.size());
    size_t filtered = libdeflate_zlib_compress(trial, paeth, size, out.data(), out.size());
    return asItIs && filtered && filtered < asItIs;
}

// The IDAT data of an RGB picture's height rows (row as PaethPays takes
// it): every row "none", or every row Paeth where that pays.
template <typename RowFn>
static size_t CompressRgbRows(RowFn row, size_t rowBytes, int height, int quick)
{
    int paeth = PaethPays(row, rowBytes, height);
    LineSink sink;
    BeginLines(&sink, rowBytes + 1, height, quick);
    // Two row buffers, taken in turn: the row and the one above it.
    std::vector<uint8_t> buffers(2 * rowBytes);
    const uint8_t* above = nullptr;
    for (int y = 0; y < height; y++) {
        const uint8_t* now = row(y, buffers.data() + rowBytes * (size_t)(y & 1));
        uint8_t* line = LineAt(&sink, y);
        if (paeth) PaethRow(now, above, rowBytes, line);
        else PlainRow(now, rowBytes, line);
        PutLine(&sink);
        above = now;
    }
    return FinishLines(&sink);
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

// Writes the PNG of width x height whose IDAT data (idatSize bytes) lies
// in scratch.compressed; 0 for no data (no compressor).
static int WritePng(int width, int height, const PngPalette* palette, size_t idatSize, std::vector<uint8_t>* out)
{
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

static int EncodePngAt(const Picture& picture, int quick, std::vector<uint8_t>* out)
{
    if (picture.width <= 0 || picture.height <= 0) return 0;
    Picture indexed;
    const Picture* source = &picture;
    if (!picture.indexed && IndexPicture(picture, &indexed)) source = &indexed;
    if (!source->indexed) {
        size_t rowBytes = (size_t)picture.width * 3;
        const uint8_t* rows = picture.pixels.data();
        auto row = [&](int y, uint8_t*) { return rows + rowBytes * (size_t)y; };
        size_t idatSize = CompressRgbRows(row, rowBytes, picture.height, quick);
        return WritePng(picture.width, picture.height, nullptr, idatSize, out);
    }
    uint8_t used[256] = {0};
    const uint8_t* p = source->pixels.data();
    for (size_t i = 0, n = source->pixels.size(); i < n; i++) used[p[i]] = 1;
    PngPalette palette;
    ChoosePngPalette(source->palette, used, &palette);
    // Palette rows go out as they are ("none"): the filters' differences of
    // packed indices scatter the repeats that deflate finds.
    size_t lineBytes = ((size_t)source->width * palette.bitDepth + 7) / 8 + 1;
    uint8_t* lines = PngLines(lineBytes, source->height);
    for (int y = 0; y < source->height; y++) {
        uint8_t* line = lines + lineBytes * (size_t)y;
        line[0] = kFilterNone;
        PackRow(p + (size_t)source->width * y, source->width, palette, line + 1);
    }
    size_t idatSize = CompressLines(lineBytes * (size_t)source->height, quick);
    return WritePng(source->width, source->height, &palette, idatSize, out);
}

int EncodePng(const Picture& picture, std::vector<uint8_t>* out)
{
    return EncodePngAt(picture, 0, out);
}

int EncodeQuickPng(const Picture& picture, std::vector<uint8_t>* out)
{
    return EncodePngAt(picture, 1, out);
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
    // Eight bytes as the eight before them (a flat stretch) add nothing.
    uint64_t last = 0;
    int haveLast = 0;
    for (int y = 0; y < height; y++) {
        const uint8_t* row = rowAt(y);
        int i = 0;
        for (; i + 8 <= whole; i += 8) {
            uint64_t eight;
            memcpy(&eight, row + i, 8);
            if (haveLast && eight == last) continue;
            last = eight;
            haveLast = 1;
            for (int k = 0; k < 8; k++) seen[row[i + k]] = 1;
        }
        for (; i < whole; i++) seen[row[i]] = 1;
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
    size_t lineBytes = ((size_t)width * palette.bitDepth + 7) / 8 + 1;
    uint8_t* lines = PngLines(lineBytes, height);
    for (int y = 0; y < height; y++) {
        const uint8_t* row = rowAt(y);
        uint8_t* to = lines + lineBytes * (size_t)y;
        *to++ = kFilterNone;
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
    return WritePng(width, height, &palette, CompressLines(lineBytes * (size_t)height, 0), out);
}

// The colours of a 24-bit display image in the order they first appear,
// while there are at most 256: an open-addressed table of 1024 slots, keys
// stored plus one so that 0 marks an empty slot, and the last colour asked
// for (pixels come in runs).
struct ColourIndex {
    uint32_t keys[1024];
    uint8_t values[1024];
    int count;
    uint32_t lastKey;
    int lastIndex;
    RGBQUAD colours[256];
};

// The index of the colour of a DIB pixel (blue, green, red), added when
// new. Returns -1 when a 257th colour would be needed.
static inline int IndexOfColour(ColourIndex* index, const uint8_t* bgr)
{
    uint32_t key = ((uint32_t)bgr[2] << 16 | (uint32_t)bgr[1] << 8 | bgr[0]) + 1;
    if (key == index->lastKey) return index->lastIndex;
    uint32_t slot = (key * 2654435761u) >> 22;
    while (index->keys[slot] && index->keys[slot] != key) slot = (slot + 1) & 1023;
    if (!index->keys[slot]) {
        if (index->count == 256) return -1;
        RGBQUAD& c = index->colours[index->count];
        c.rgbRed = bgr[2], c.rgbGreen = bgr[1], c.rgbBlue = bgr[0], c.rgbReserved = 0;
        index->keys[slot] = key;
        index->values[slot] = (uint8_t)index->count++;
    }
    index->lastKey = key;
    index->lastIndex = index->values[slot];
    return index->lastIndex;
}

int EncodeDisplayImagePng(const PictureScale& scale, std::vector<uint8_t>* out)
{
    const BITMAPINFOHEADER& h = displayImage.header;
    int bitCount = h.biBitCount;
    if (!displayImage.bits || h.biWidth <= 0 || h.biHeight == 0) return 0;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return 0;
    if (scale.across < 1 || scale.down < 1 || scale.across > 8 || scale.down > 8) return 0;
    int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (width > 65535 || height > 65535) return 0;
    int outWidth = width * scale.across, outHeight = height * scale.down;
    size_t sourceRow = (((size_t)width * bitCount + 31) / 32) * 4;
    auto rowAt = [&](int y) {
        // A bottom-up DIB (positive height) keeps its top row last.
        return displayImage.bits + sourceRow * (size_t)(h.biHeight < 0 ? y : height - 1 - y);
    };
    auto indexAt = [&](const uint8_t* row, int x) -> int {
        switch (bitCount) {
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4: return x & 1 ? row[x >> 1] & 15 : row[x >> 1] >> 4;
        default: return row[x];
        }
    };

    // The colours shown: the palette entries used, or the 24-bit picture's
    // own colours while there are at most 256 of them.
    std::unique_ptr<ColourIndex> index;
    const RGBQUAD* entries = displayImage.palette;
    uint8_t used[256] = {0};
    // The indices of a picture of at most 256 colours are kept from the
    // search when they take at most a whole deflate's room (a third of its
    // display image), else looked up again row by row.
    std::vector<uint8_t> kept;
    if (bitCount == 24) {
        index.reset(new ColourIndex());
        size_t pixels = (size_t)width * height;
        if (pixels <= (size_t)kWholeLimit) kept.resize(pixels);
        uint8_t* to = kept.data();
        for (int y = 0; y < height && index; y++) {
            const uint8_t* row = rowAt(y);
            for (int x = 0; x < width; x++) {
                int i = IndexOfColour(index.get(), row + 3 * x);
                if (i < 0) {
                    index.reset();
                    break;
                }
                if (to) *to++ = (uint8_t)i;
            }
        }
        if (!index) {
            // More than 256 colours: 8-bit RGB, each pixel across times.
            size_t rowBytes = (size_t)outWidth * 3;
            auto rgbRow = [&](int y, uint8_t* buffer) -> const uint8_t* {
                const uint8_t* row = rowAt(y / scale.down);
                uint8_t* to = buffer;
                if (scale.across == 1) {
                    for (int x = 0; x < width; x++, to += 3, row += 3) to[0] = row[2], to[1] = row[1], to[2] = row[0];
                    return buffer;
                }
                for (int x = 0; x < width; x++, row += 3)
                    for (int k = 0; k < scale.across; k++, to += 3) to[0] = row[2], to[1] = row[1], to[2] = row[0];
                return buffer;
            };
            return WritePng(outWidth, outHeight, nullptr, CompressRgbRows(rgbRow, rowBytes, outHeight, 0), out);
        }
        for (int i = 0; i < index->count; i++) used[i] = 1;
        entries = index->colours;
    } else {
        // A byte's pixels are marked once for all the rows that hold it.
        int perByte = 8 / bitCount, whole = width / perByte;
        uint8_t seen[256] = {0};
        for (int y = 0; y < height; y++) {
            const uint8_t* row = rowAt(y);
            for (int i = 0; i < whole; i++) seen[row[i]] = 1;
            for (int x = whole * perByte; x < width; x++) used[indexAt(row, x)] = 1;
        }
        for (int b = 0; b < 256; b++)
            if (seen[b])
                for (int k = 0; k < perByte; k++) used[(b >> (8 - bitCount * (k + 1))) & ((1 << bitCount) - 1)] = 1;
    }
    PngPalette palette;
    ChoosePngPalette(entries, used, &palette);

    // Palette rows, "none": a display row's indices, each across times,
    // packed; a row shown down times is written down times.
    size_t lineBytes = ((size_t)outWidth * palette.bitDepth + 7) / 8 + 1;
    LineSink sink;
    BeginLines(&sink, lineBytes, outHeight, 0);
    std::vector<uint8_t> indices((size_t)outWidth), last(lineBytes);
    for (int y = 0; y < outHeight; y++) {
        uint8_t* line = LineAt(&sink, y);
        if (y % scale.down) {
            memcpy(line, last.data(), lineBytes);
        } else {
            const uint8_t* row = rowAt(y / scale.down);
            const uint8_t* from = kept.empty() ? nullptr : kept.data() + (size_t)width * (y / scale.down);
            const uint8_t* source = from;
            if (!from || scale.across > 1) {
                uint8_t* to = indices.data();
                for (int x = 0; x < width; x++) {
                    int i = from ? from[x] : index ? IndexOfColour(index.get(), row + 3 * x) : indexAt(row, x);
                    for (int k = 0; k < scale.across; k++) *to++ = (uint8_t)i;
                }
                source = indices.data();
            }
            line[0] = kFilterNone;
            PackRow(source, outWidth, palette, line + 1);
            if (scale.down > 1) memcpy(last.data(), line, lineBytes);
        }
        PutLine(&sink);
    }
    return WritePng(outWidth, outHeight, &palette, FinishLines(&sink), out);
}
