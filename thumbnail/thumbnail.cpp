// One thumbnail through the core: the file goes through the loader into
// the display image, which the converter's rendering turns into pixels at
// the window's aspect; those are scaled down by an integer box filter.
#include "thumbnail/thumbnail.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "render/picture.h"
#include "formats/format_table.h"
#include "formats/loader.h"
#include "image/display_image.h"
#include "image/file_reader.h"
#include "image/platform_host.h"

uint32_t LargestThumbnailInput()
{
    uint32_t largest = LARGEST_PACKED_FILE;
    for (const FormatRow& row : kFormats)
        if (row.largestFile > largest) largest = row.largestFile;
    return largest;
}

void ThumbnailSize(int width, int height, int maxSide, int* outWidth, int* outHeight)
{
    int longer = width > height ? width : height;
    if (maxSide < 1) maxSide = 1;
    if (longer <= maxSide) {
        *outWidth = width;
        *outHeight = height;
        return;
    }
    // Rounded to the nearest pixel, in 64 bits: width x maxSide may pass 2^31.
    *outWidth = (int)(((int64_t)width * maxSide + longer / 2) / longer);
    *outHeight = (int)(((int64_t)height * maxSide + longer / 2) / longer);
    if (*outWidth < 1) *outWidth = 1;
    if (*outHeight < 1) *outHeight = 1;
}

// The source columns [x0, x1) of output column ox when width becomes
// outWidth: at least one.
static void SourceSpan(int o, int size, int outSize, int* from, int* to)
{
    *from = (int)((int64_t)o * size / outSize);
    *to = (int)((int64_t)(o + 1) * size / outSize);
    if (*to <= *from) *to = *from + 1;
}

// One output row from its sums: each pixel the mean of the source pixels
// its columns and rows cover, rounded to the nearest; a shift where the
// count is 1, 2 or 4, as most are.
static void WriteMeans(uint8_t* o, const uint32_t* sum, const int* columns, int outWidth, uint32_t rows)
{
    for (int ox = 0; ox < outWidth; ox++, o += 3, sum += 3) {
        uint32_t count = (uint32_t)(columns[2 * ox + 1] - columns[2 * ox]) * rows;
        if ((count & (count - 1)) == 0 && count <= 4) {
            int shift = count >> 1;
            for (int c = 0; c < 3; c++) o[c] = (uint8_t)((sum[c] + count / 2) >> shift);
            continue;
        }
        for (int c = 0; c < 3; c++) o[c] = (uint8_t)((sum[c] + count / 2) / count);
    }
}

void ScaleRgbDown(const uint8_t* rgb, int width, int height, int outWidth, int outHeight, uint8_t* out)
{
    // The columns each output pixel covers, found once for all rows, and
    // each output row's sums of its source rows.
    std::vector<int> columns(2 * (size_t)outWidth);
    for (int ox = 0; ox < outWidth; ox++) SourceSpan(ox, width, outWidth, &columns[2 * ox], &columns[2 * ox + 1]);
    std::vector<uint32_t> sums(3 * (size_t)outWidth);
    for (int oy = 0; oy < outHeight; oy++) {
        int y0, y1;
        SourceSpan(oy, height, outHeight, &y0, &y1);
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = y0; y < y1; y++) {
            const uint8_t* row = rgb + (size_t)y * width * 3;
            uint32_t* sum = sums.data();
            for (int ox = 0; ox < outWidth; ox++, sum += 3) {
                const uint8_t* p = row + (size_t)columns[2 * ox] * 3;
                const uint8_t* end = row + (size_t)columns[2 * ox + 1] * 3;
                uint32_t r = 0, g = 0, b = 0;
                for (; p < end; p += 3) r += p[0], g += p[1], b += p[2];
                sum[0] += r, sum[1] += g, sum[2] += b;
            }
        }
        uint8_t* o = out + (size_t)oy * outWidth * 3;
        const uint32_t* sum = sums.data();
        uint32_t rows = (uint32_t)(y1 - y0);
        WriteMeans(o, sum, columns.data(), outWidth, rows);
    }
}

// A palette picture's source bytes as the red, green, blue of the pixels
// each holds (8 at 1 bit, 2 at 4 bits, 1 at 8 bits), so that a row is one
// look-up a byte.
struct RowColours {
    int bitCount;
    uint8_t colours[256][3];
    uint8_t bytes[256][24];
};

static void MakeRowColours(RowColours* table)
{
    const BITMAPINFOHEADER& h = displayImage.header;
    table->bitCount = h.biBitCount;
    for (int i = 0; i < 256; i++)
        table->colours[i][0] = displayImage.palette[i].rgbRed, table->colours[i][1] = displayImage.palette[i].rgbGreen,
        table->colours[i][2] = displayImage.palette[i].rgbBlue;
    if (h.biBitCount != 1 && h.biBitCount != 4) return;
    int perByte = 8 / h.biBitCount, mask = (1 << h.biBitCount) - 1;
    for (int b = 0; b < 256; b++)
        for (int k = 0; k < perByte; k++)
            memcpy(table->bytes[b] + 3 * k, table->colours[(b >> (8 - h.biBitCount * (k + 1))) & mask], 3);
}

// Display row source (top row 0) as red, green, blue into line, each pixel
// across times.
static void DisplayRowRgb(int source, int across, const RowColours& table, uint8_t* line)
{
    const BITMAPINFOHEADER& h = displayImage.header;
    int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    size_t rowBytes = (((size_t)width * h.biBitCount + 31) / 32) * 4;
    // A bottom-up DIB (positive height) keeps its top row last.
    const uint8_t* row = displayImage.bits + rowBytes * (size_t)(h.biHeight < 0 ? source : height - 1 - source);
    if (across == 1 && (table.bitCount == 1 || table.bitCount == 4)) {
        int perByte = 8 / table.bitCount;
        int whole = width / perByte;
        size_t piece = 3 * (size_t)perByte;
        for (int i = 0; i < whole; i++, line += piece) memcpy(line, table.bytes[row[i]], piece);
        if (width > whole * perByte) memcpy(line, table.bytes[row[whole]], 3 * (size_t)(width - whole * perByte));
        return;
    }
    for (int x = 0; x < width; x++) {
        const uint8_t* rgb;
        uint8_t bgr[3];
        switch (table.bitCount) {
        case 1: rgb = table.colours[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: rgb = table.colours[x & 1 ? row[x >> 1] & 15 : row[x >> 1] >> 4]; break;
        case 8: rgb = table.colours[row[x]]; break;
        default:  // 24 bits: blue, green, red in the DIB
            bgr[0] = row[3 * x + 2], bgr[1] = row[3 * x + 1], bgr[2] = row[3 * x];
            rgb = bgr;
            break;
        }
        for (int k = 0; k < across; k++, line += 3) memcpy(line, rgb, 3);
    }
}

// Adds copies times each byte of line to sums: a loop the compiler may run
// many bytes at once.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("tree-vectorize")))
#endif
static void AddRow(uint32_t* sums, const uint8_t* line, size_t count, uint32_t copies)
{
    for (size_t i = 0; i < count; i++) sums[i] += copies * line[i];
}

// The thumbnail of the display image as it is now, as RenderDisplayImage
// and ScaleRgbDown make it (the same pixels), one source row at a time
// with no copy of the whole picture: each output row sums the rows it
// covers, a display row shown twice (medium resolution) counted twice
// (the sums are those of the whole picture, in 32 bits as there).
// Returns 1, or 0 when it holds no pixels. May throw std::bad_alloc.
static int RenderThumbnail(int maxSide, Thumbnail* out)
{
    // A thumbnail is a still: the picture in the colours its file marks.
    ShowStillColours();
    const BITMAPINFOHEADER& h = displayImage.header;
    int bitCount = h.biBitCount;
    if (!displayImage.bits || h.biWidth <= 0 || h.biHeight == 0) return 0;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return 0;
    PictureScale scale = ScaleForDisplay(1, 1);
    int displayHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (h.biWidth > 65535 || displayHeight > 65535) return 0;
    int width = h.biWidth * scale.across, height = displayHeight * scale.down;
    std::unique_ptr<RowColours> colours(new RowColours);
    MakeRowColours(colours.get());

    ThumbnailSize(width, height, maxSide, &out->width, &out->height);
    size_t lineBytes = (size_t)width * 3;
    out->rgb.resize((size_t)out->width * out->height * 3);
    if (out->width == width && out->height == height) {
        for (int y = 0; y < height; y++)
            DisplayRowRgb(y / scale.down, scale.across, *colours, out->rgb.data() + lineBytes * (size_t)y);
        return 1;
    }
    std::vector<int> columns(2 * (size_t)out->width);
    for (int ox = 0; ox < out->width; ox++) SourceSpan(ox, width, out->width, &columns[2 * ox], &columns[2 * ox + 1]);
    std::vector<uint8_t> line(lineBytes);
    std::vector<uint32_t> columnSums(lineBytes), sums(3 * (size_t)out->width);
    for (int oy = 0; oy < out->height; oy++) {
        int y0, y1;
        SourceSpan(oy, height, out->height, &y0, &y1);
        // The rows' bytes added column by column, then each output pixel's
        // span of columns.
        std::fill(columnSums.begin(), columnSums.end(), 0);
        for (int y = y0; y < y1;) {
            // The display row and how many of the rows here show it.
            int source = y / scale.down;
            int next = (source + 1) * scale.down;
            if (next > y1) next = y1;
            DisplayRowRgb(source, scale.across, *colours, line.data());
            AddRow(columnSums.data(), line.data(), lineBytes, (uint32_t)(next - y));
            y = next;
        }
        uint32_t* spans = sums.data();
        for (int ox = 0; ox < out->width; ox++, spans += 3) {
            const uint32_t* p = columnSums.data() + (size_t)columns[2 * ox] * 3;
            const uint32_t* end = columnSums.data() + (size_t)columns[2 * ox + 1] * 3;
            uint32_t r = 0, g = 0, b = 0;
            for (; p < end; p += 3) r += p[0], g += p[1], b += p[2];
            spans[0] = r, spans[1] = g, spans[2] = b;
        }
        uint8_t* o = out->rgb.data() + (size_t)oy * out->width * 3;
        const uint32_t* sum = sums.data();
        uint32_t rows = (uint32_t)(y1 - y0);
        WriteMeans(o, sum, columns.data(), out->width, rows);
    }
    return 1;
}

ThumbnailStatus MakeThumbnail(const char* path, uint8_t* data, uint32_t size, int maxSide, Thumbnail* out)
{
    ThumbnailStatus status = THUMBNAIL_REFUSED;
    StartWindowlessCore();
    if (size > LargestThumbnailInput()) {
        free(data);
        return THUMBNAIL_REFUSED;
    }
    // The window's view, so the thumbnail shows what the window shows; a
    // companion file is found beside the file, under the name as given.
    try {
        LoadResult result = LoadPicture(path, data, size, DefaultLoadOptions());
        if (result.decoderCalled && RenderThumbnail(maxSide, out)) status = THUMBNAIL_DONE;
    } catch (const std::bad_alloc&) {
        status = THUMBNAIL_NO_MEMORY;
    }
    ResetWindowlessCore();
    return status;
}

ThumbnailStatus MakeFileThumbnail(const char* path, int maxSide, Thumbnail* out)
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // A file too large for any format is refused before it is read.
    struct stat info;
    if (stat(path, &info) != 0 || (uint64_t)info.st_size > LargestThumbnailInput()) return THUMBNAIL_REFUSED;
    if (!ReadWholeFile(path, &data, &size)) return THUMBNAIL_REFUSED;
    return MakeThumbnail(path, data, size, maxSide, out);
}
