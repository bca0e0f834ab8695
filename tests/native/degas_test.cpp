// Degas pictures in the three ST resolutions.
#include "tests/native/test_support.h"

namespace {


// Seven times 16 is a multiple of 16, so without the x / 16 term every 16-pixel group in a row
// would look alike and swapped groups would go unnoticed.
int LowPixel(int x, int y) { return (x * 7 + y * 3 + (x / 16)) % 16; }
int MediumPixel(int x, int y) { return (x / 3 + y) % 4; }
int HighPixel(int x, int y) { return ((x ^ (y * 3)) >> 1) & 1; }

// bitCount is the depth of the display image and planes that of the ST screen; they differ for
// medium resolution, where 2 planes are shown in a 4-bit image.
struct DegasCase {
    const char* name;
    int resolution;
    int (*pixel)(int, int);
    int width, height, bitCount, planes, medium;
};

const DegasCase kCases[] = {
    {"low.pi1", 0, LowPixel, 320, 200, 4, 4, 0},
    {"medium.pi2", 1, MediumPixel, 640, 200, 4, 2, 1},
    {"high.pi3", 2, HighPixel, 640, 400, 1, 1, 0},
};

}  // namespace

class Degas : public CoreTest {};

TEST_F(Degas, EachResolutionShowsItsPixelsAndPalette)
{
    for (const DegasCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Taken before each load because the count carries over from the previous case; one load
        // must add exactly one redraw.
        int redraws = hostWindow.redrawCount;
        ASSERT_EQ(LoadBytes(c.name, MakeDegasFile(c.resolution, kTestPalette, c.pixel)), 1);
        EXPECT_EQ(DisplayWidth(), c.width);
        // Negative height marks a top-down DIB, with row 0 first in memory.
        EXPECT_EQ(displayImage.header.biHeight, -c.height);
        EXPECT_EQ(displayImage.header.biBitCount, c.bitCount);
        EXPECT_EQ(displayImage.stPlanes, c.planes);
        EXPECT_EQ(displayImage.isMediumRes, c.medium);
        // 2 bytes of resolution word plus 16 palette words of 2 bytes.
        EXPECT_EQ(displayImage.dataOffset, 34);
        EXPECT_EQ(displayImage.packing, 0);
        EXPECT_EQ(displayImage.animationKind, ANIMATION_NONE);
        EXPECT_EQ(displayImage.fileBuffer.data, nullptr);
        EXPECT_EQ(hostWindow.redrawCount, redraws + 1);
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(displayImage.palette[i].rgbRed, StLevel(kTestPalette[i] >> 8)) << i;
            // The shifted word still has the red bits above green, so StLevel must look at the low
            // bits alone.
            EXPECT_EQ(displayImage.palette[i].rgbGreen, StLevel(kTestPalette[i] >> 4)) << i;
            EXPECT_EQ(displayImage.palette[i].rgbBlue, StLevel(kTestPalette[i])) << i;
        }
        EXPECT_EQ(PixelsDifferingFrom(c.pixel, c.width, c.height), 0);
    }
}

TEST_F(Degas, WindowFitsEachResolution)
{
    struct Case {
        int resolution, zoom, aspect, wantWidth, wantHeight;
    };
    // Aspect correction doubles the height of medium resolution only: 640x200 becomes 640x400, and
    // 1280x800 at zoom 2.
    const Case cases[] = {
        {0, 1, 1, 320, 200}, {0, 2, 1, 640, 400}, {1, 1, 1, 640, 400},
        {1, 2, 1, 1280, 800}, {1, 1, 0, 640, 200}, {2, 1, 1, 640, 400},
    };
    for (const Case& c : cases) {
        // Set before loading, since the load sizes the window.
        appState.zoom = c.zoom;
        appState.aspectCorrection = c.aspect;
        ASSERT_EQ(LoadBytes("x.pi1", MakeDegasFile(c.resolution, kTestPalette, LowPixel)), 1);
        EXPECT_EQ(hostWindow.outerWidth - hostWindow.frameWidth, c.wantWidth);
        EXPECT_EQ(hostWindow.outerHeight - hostWindow.frameHeight - hostWindow.statusHeight, c.wantHeight);
    }
}

TEST_F(Degas, ResolutionWordBitsAboveTheLowTwoAreIgnored)
{
    Bytes file = MakeDegasFile(1, kTestPalette, MediumPixel);
    // The word is 0x8005: bits 15 and 2 are set as well and must not change the result.
    file[0] = 0x80, file[1] = 0x05;  // bits 0-1 = 1: medium
    ASSERT_EQ(LoadBytes("x.pi2", file), 1);
    EXPECT_EQ(displayImage.stPlanes, 2);
    EXPECT_EQ(DisplayPixel(5, 7), MediumPixel(5, 7));
}

TEST_F(Degas, ReplacingAPictureLeavesOneDib)
{
    // Three loads in a row; each must release the DIB it replaces, or the count would reach 3.
    for (const DegasCase& c : kCases) ASSERT_EQ(LoadBytes(c.name, MakeDegasFile(c.resolution, kTestPalette, c.pixel)), 1);
    EXPECT_EQ(hostWindow.dibCount, 1);
}
