#include "tests/native/test_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "app/load_image_file.h"
#include "formats/format_table.h"
#include "formats/loader.h"
#include "image/core_state.h"
#include "image/platform.h"

void CoreTest::SetUp()
{
    StartWindowlessCore();
    // The window's record as the window starts it, past the first run.
    memset(&appState, 0, sizeof appState);
    SetDefaultSettings();
    appState.cyclingAllowed = 1;
    appState.runCount = 1;
}

void CoreTest::TearDown()
{
    UnloadImage();
    ReleaseFileBuffer();
    ResetHostWindow();
    if (!tempDir_.empty()) {
        std::string command = "rm -rf '" + tempDir_ + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << tempDir_;
    }
}

std::string CoreTest::TempDir()
{
    if (tempDir_.empty()) {
        char pattern[] = "/tmp/pixmoor_test_XXXXXX";
        char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        tempDir_ = made ? made : "/tmp";
    }
    return tempDir_;
}

std::string CoreTest::WriteTempFile(const std::string& name, const Bytes& bytes)
{
    std::string path = TempDir() + "/" + name;
    EXPECT_TRUE(WriteFileBytes(path, bytes)) << path;
    return path;
}

int LoadBytes(const std::string& name, const Bytes& bytes)
{
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    // At the colour scale the test set.
    LoadOptions options = WindowLoadOptions();
    options.colours = CurrentColourScale();
    return ShowLoadResult(LoadPicture(lower.c_str(), ExactCopy(bytes), (uint32_t)bytes.size(), options));
}

uint8_t* ExactCopy(const Bytes& bytes)
{
    // No spare byte after the file: a read one past its end is one ASan sees.
    uint8_t* data = (uint8_t*)malloc(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty()) memcpy(data, bytes.data(), bytes.size());
    return data;
}

void DecodeAs(FormatId format, int arg, const Bytes& bytes)
{
    // The window's view, as the window's load would hand it over.
    LoadOptions options = WindowLoadOptions();
    coreState.zoom = options.zoom;
    coreState.aspectCorrection = options.aspectCorrection;
    coreState.cyclingAllowed = options.cyclingAllowed;
    const char* reason = nullptr;
    DecodeWithFormat(&kFormats[format], arg, ExactCopy(bytes), (uint32_t)bytes.size(), &reason);
    // The status bar says what the window would say.
    if (reason) SetStatusText(reason);
}

int DisplayWidth()
{
    return displayImage.header.biWidth;
}

int DisplayHeight()
{
    return displayImage.header.biHeight < 0 ? -displayImage.header.biHeight : displayImage.header.biHeight;
}

static size_t RowBytes()
{
    return (((size_t)displayImage.header.biWidth * displayImage.header.biBitCount + 31) / 32) * 4;
}

int DisplayPixel(int x, int y)
{
    const uint8_t* row = displayImage.bits + RowBytes() * y;
    switch (displayImage.header.biBitCount) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
    default: ADD_FAILURE() << "not a palette image"; return -1;
    }
}

int PixelsDifferingFrom(int (*pixel)(int x, int y), int width, int height)
{
    int wrong = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) wrong += DisplayPixel(x, y) != pixel(x, y);
    return wrong;
}

void DisplayRgb(int x, int y, uint8_t rgb[3])
{
    if (displayImage.header.biBitCount == 24) {
        const uint8_t* p = displayImage.bits + RowBytes() * y + 3 * x;
        rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
        return;
    }
    const RGBQUAD& q = displayImage.palette[DisplayPixel(x, y)];
    rgb[0] = q.rgbRed, rgb[1] = q.rgbGreen, rgb[2] = q.rgbBlue;
}
