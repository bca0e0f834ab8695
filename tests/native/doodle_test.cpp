// Doodle pictures: the high-resolution screen shown unchanged with the
// two-colour palette.
#include <string.h>

#include "tests/native/test_support.h"

namespace {

int Rings(int x, int y)
{
    int dx = x - 320, dy = y - 200;
    return ((dx * dx + dy * dy) / 900 + (x < 8 && y == 0)) & 1;
}

bool IsLight(const RGBQUAD& e) { return e.rgbRed == 252 && e.rgbGreen == 252 && e.rgbBlue == 252 && !e.rgbReserved; }
bool IsBlack(const RGBQUAD& e) { return !e.rgbRed && !e.rgbGreen && !e.rgbBlue && !e.rgbReserved; }

}  // namespace

class Doodle : public CoreTest {};

TEST_F(Doodle, ShowsTheScreenUnchangedInTheTwoColours)
{
    struct Case {
        const char* what;
        Bytes file;
        int lightPixels;  // pixels showing entry 0, of 640 x 400
    };
    const Case cases[] = {
        {"every byte 0xFF", Bytes(32000, 0xFF), 0},
        {"every byte 0", Bytes(32000, 0x00), 640 * 400},
        {"rings", MakeStScreen(1, Rings), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A picture with other colours first: the Doodle sets its own two.
        const uint16_t palette[16] = {0x123, 0x456};
        ASSERT_EQ(LoadBytes("x.pi1", MakeDegasFile(0, palette, Rings)), 1);
        ASSERT_EQ(LoadBytes("PIC.DOO", c.file), 1);
        const BITMAPINFOHEADER& h = displayImage.header;
        EXPECT_EQ(h.biWidth, 640);
        EXPECT_EQ(h.biHeight, -400);
        EXPECT_EQ(h.biBitCount, 1);
        EXPECT_EQ(h.biClrUsed, 0u);
        EXPECT_EQ(displayImage.stPlanes, 1);
        EXPECT_EQ(displayImage.dataOffset, 0);
        EXPECT_EQ(displayImage.animationKind, ANIMATION_NONE);
        EXPECT_EQ(displayImage.fileBuffer.data, nullptr);
        EXPECT_TRUE(IsLight(displayImage.palette[0]));
        EXPECT_TRUE(IsBlack(displayImage.palette[1]));
        EXPECT_EQ(memcmp(displayImage.bits, c.file.data(), 32000), 0);
        if (c.lightPixels >= 0) {
            int light = 0;
            for (int y = 0; y < 400; y++)
                for (int x = 0; x < 640; x++) light += DisplayPixel(x, y) == 0;
            EXPECT_EQ(light, c.lightPixels);
        } else {
            EXPECT_EQ(PixelsDifferingFrom(Rings, 640, 400), 0);
        }
        EXPECT_EQ(hostWindow.outerWidth, 640 + hostWindow.frameWidth);
        EXPECT_EQ(hostWindow.outerHeight, 400 + hostWindow.frameHeight + hostWindow.statusHeight);
    }
}
