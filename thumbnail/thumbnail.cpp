// One thumbnail through the core: the file goes through the loader into
// the display image, which the converter's rendering turns into pixels at
// the window's aspect; those are scaled down by an integer box filter.
#include "thumbnail/thumbnail.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <new>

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

void ScaleRgbDown(const uint8_t* rgb, int width, int height, int outWidth, int outHeight, uint8_t* out)
{
    for (int oy = 0; oy < outHeight; oy++) {
        // Output row oy covers source rows [y0, y1): at least one.
        int y0 = (int)((int64_t)oy * height / outHeight);
        int y1 = (int)((int64_t)(oy + 1) * height / outHeight);
        if (y1 <= y0) y1 = y0 + 1;
        for (int ox = 0; ox < outWidth; ox++) {
            int x0 = (int)((int64_t)ox * width / outWidth);
            int x1 = (int)((int64_t)(ox + 1) * width / outWidth);
            if (x1 <= x0) x1 = x0 + 1;
            uint32_t sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; y++) {
                const uint8_t* p = rgb + ((size_t)y * width + x0) * 3;
                for (int x = x0; x < x1; x++, p += 3) sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
            }
            uint32_t count = (uint32_t)(x1 - x0) * (uint32_t)(y1 - y0);
            uint8_t* o = out + ((size_t)oy * outWidth + ox) * 3;
            for (int c = 0; c < 3; c++) o[c] = (uint8_t)((sum[c] + count / 2) / count);
        }
    }
}

// The thumbnail of the display image as it is now. Returns 1, or 0 when it
// holds no pixels. May throw std::bad_alloc.
static int RenderThumbnail(int maxSide, Thumbnail* out)
{
    // A thumbnail is a still: the picture in the colours its file marks.
    ShowStillColours();
    Picture picture;
    if (!RenderDisplayImage(ScaleForDisplay(1, 1), &picture)) return 0;
    std::vector<uint8_t> rgb((size_t)picture.width * picture.height * 3);
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++) PictureRgb(picture, x, y, &rgb[((size_t)y * picture.width + x) * 3]);
    ThumbnailSize(picture.width, picture.height, maxSide, &out->width, &out->height);
    if (out->width == picture.width && out->height == picture.height) {
        out->rgb.swap(rgb);
        return 1;
    }
    out->rgb.resize((size_t)out->width * out->height * 3);
    ScaleRgbDown(rgb.data(), picture.width, picture.height, out->width, out->height, out->rgb.data());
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
