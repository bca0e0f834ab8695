// The .bmp writer. A Windows bitmap file is a 14-byte file header ("BM",
// file size, two reserved words, offset of the pixels), the 40-byte
// BITMAPINFOHEADER with a positive height, the colour table (2 or 16
// blue-green-red-zero entries; none at 24 bits) and the pixel rows, bottom
// row first, each padded to a multiple of four bytes. All numbers are
// little-endian.
#include "render/bmp_writer.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "image/display_image.h"

enum { BMP_FILE_HEADER_BYTES = 14, BMP_INFO_HEADER_BYTES = 40, BMP_TEMP_TRIES = 100 };

static void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back((uint8_t)value);
    out.push_back((uint8_t)(value >> 8));
}

static void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The colour-table entries a bit count uses: 2, 16 or none; -1 for a bit
// count the writer does not know.
static int PaletteEntries(int bitCount)
{
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 24: return 0;
    default: return -1;
    }
}

// Builds the whole file in out. Returns 1, or 0 when the display image has
// no pixels or a bit count other than 1, 4 or 24.
static int EncodeBmpFile(std::vector<uint8_t>& out)
{
    const BITMAPINFOHEADER& h = displayImage.header;
    int entries = PaletteEntries(h.biBitCount);
    if (!displayImage.bits || entries < 0 || h.biWidth <= 0 || h.biHeight == 0) return 0;
    int64_t height = h.biHeight < 0 ? -(int64_t)h.biHeight : h.biHeight;
    // Rows of the pixel memory and of the file alike: whole 32-bit words.
    // Every ST width gives rows of a multiple of four bytes already.
    int64_t rowBytes = (((int64_t)h.biWidth * h.biBitCount + 31) / 32) * 4;
    int64_t offBits = BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES + 4 * entries;
    int64_t fileSize = offBits + rowBytes * height;
    if (fileSize > 0x7FFFFFFF) return 0;
    out.clear();
    out.reserve((size_t)fileSize);

    out.push_back('B');
    out.push_back('M');
    Put32(out, (uint32_t)fileSize);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, (uint32_t)offBits);

    // The display image's header, stored bottom-up: the height turns positive.
    Put32(out, h.biSize);
    Put32(out, (uint32_t)h.biWidth);
    Put32(out, (uint32_t)height);
    Put16(out, h.biPlanes);
    Put16(out, h.biBitCount);
    Put32(out, h.biCompression);
    Put32(out, h.biSizeImage);
    Put32(out, (uint32_t)h.biXPelsPerMeter);
    Put32(out, (uint32_t)h.biYPelsPerMeter);
    Put32(out, h.biClrUsed);
    Put32(out, h.biClrImportant);

    for (int i = 0; i < entries; i++) {
        const RGBQUAD& c = displayImage.palette[i];
        out.push_back(c.rgbBlue);
        out.push_back(c.rgbGreen);
        out.push_back(c.rgbRed);
        out.push_back(0);
    }

    // The display image is top-down: its last row is the picture's bottom.
    for (int64_t r = 0; r < height; r++) {
        int64_t source = h.biHeight < 0 ? height - 1 - r : r;
        const uint8_t* row = displayImage.bits + source * rowBytes;
        out.insert(out.end(), row, row + rowBytes);
    }
    return 1;
}

// The folder part of path, with its separator ("" for a bare name).
static std::string FolderOf(const char* path)
{
    const char* end = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') end = p + 1;
    return std::string(path, end);
}

static int FileExists(const std::string& name)
{
    FILE* f = fopen(name.c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
}

// Moves the finished file over path, replacing a file of that name.
static int ReplaceWith(const std::string& from, const char* path)
{
#ifdef _WIN32
    return MoveFileExA(from.c_str(), path, MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return rename(from.c_str(), path) == 0;
#endif
}

// Writes bytes to a new file of a free temporary name in folder. Returns 1
// with the name in temp, or 0 with no file left behind.
static int WriteTempFile(const std::string& folder, const std::vector<uint8_t>& bytes, std::string& temp)
{
    FILE* f = nullptr;
    for (int n = 0; n < BMP_TEMP_TRIES && !f; n++) {
        temp = folder + "~pixmoor" + std::to_string(n) + ".tmp";
        if (!FileExists(temp)) f = fopen(temp.c_str(), "wb");
    }
    if (!f) return 0;
    int ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (fclose(f) != 0) ok = 0;
    if (!ok) remove(temp.c_str());
    return ok;
}

int EncodeBmpImage(std::vector<uint8_t>* out)
{
    return EncodeBmpFile(*out);
}

int WriteBmpFile(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!path || !*path || !EncodeBmpFile(bytes)) return 0;
    std::string temp;
    if (!WriteTempFile(FolderOf(path), bytes, temp)) return 0;
    if (ReplaceWith(temp, path)) return 1;
    remove(temp.c_str());
    return 0;
}

int BatchOutputName(const char* name, char* out, size_t size)
{
    const char* dot = strrchr(name, '.');
    size_t keep = dot && dot != name ? (size_t)(dot - name) : strlen(name);
    if (keep + sizeof ".bmp" > size) return 0;
    memcpy(out, name, keep);
    strcpy(out + keep, ".bmp");
    return 1;
}
