// Shared fixtures of the native core tests: a clean display image and host
// window for every test, ST files built from drawn pixels, temporary files,
// and readers of the display image.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/load_image_file.h"
#include "formats/format_table.h"
#include "image/display_image.h"
#include "image/platform_host.h"
#include "tests/fixtures/st_files.h"

// Resets AppState to the start-up defaults and the host window to its
// default size before each test, and frees what a test left behind.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A fresh folder for this test's files.
    std::string TempDir();
    // Writes bytes to TempDir()/name and returns the path.
    std::string WriteTempFile(const std::string& name, const Bytes& bytes);

private:
    std::string tempDir_;
};

// Loads bytes as if read from a file of that name (the name is lowercased
// as the loader does). Returns the loader's result.
int LoadBytes(const std::string& name, const Bytes& bytes);

// A heap block (malloc) holding bytes and not one byte more.
uint8_t* ExactCopy(const Bytes& bytes);
// Hands bytes to a format's decoder with the row argument arg as the loader
// does once its rules have chosen, past the rules and the format's check.
void DecodeAs(FormatId format, int arg, const Bytes& bytes);

// The colour number of pixel (x, y) of a 1- or 4-bit display image.
int DisplayPixel(int x, int y);
// How many pixels of the display image's width x height differ from the
// colour numbers that pixel(x, y) gives.
int PixelsDifferingFrom(int (*pixel)(int x, int y), int width, int height);
// Red, green and blue of pixel (x, y) as shown: through the palette for
// 1- and 4-bit images, straight from the pixel for 24-bit ones.
void DisplayRgb(int x, int y, uint8_t rgb[3]);
// Pixel width and height of the display image.
int DisplayWidth();
int DisplayHeight();
