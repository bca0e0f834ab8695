// NeoChrome pictures and their colour cycle, with files built by the test.
#include <string.h>

#include "formats/colour_cycle.h"
#include "formats/formats.h"
#include "image/animation.h"
#include "res/resource.h"
#include "tests/native/test_support.h"

namespace {

// Sixteen colours that differ from each other in every gun combination.

int Pixel(int x, int y) { return (x / 5 + y * 3) % 16; }

}  // namespace

class NeoChrome : public CoreTest {};

TEST_F(NeoChrome, ShowsALowResolutionPictureWhateverItsResolutionWord)
{
    for (uint16_t resolution : {0, 1, 2}) {
        SCOPED_TRACE(resolution);
        ASSERT_EQ(LoadBytes("x.neo", MakeNeoFile({resolution, 0, 0, 0, 0}, Pixel)), 1);
        const BITMAPINFOHEADER& h = displayImage.header;
        EXPECT_EQ(h.biWidth, 320);
        EXPECT_EQ(h.biHeight, -200);
        EXPECT_EQ(h.biBitCount, 4);
        EXPECT_EQ(h.biClrUsed, 16u);
        EXPECT_EQ(h.biClrImportant, 16u);
        EXPECT_EQ(displayImage.stPlanes, 4);
        EXPECT_EQ(displayImage.dataOffset, 128);
        EXPECT_EQ(displayImage.packing, 0);
        EXPECT_EQ(displayImage.isMediumRes, 0);
        EXPECT_EQ(displayImage.fileBuffer.data, nullptr);
        EXPECT_EQ(displayImage.animationKind, ANIMATION_NONE);
        EXPECT_EQ(FindHostTimer(IDT_NEO_CYCLE), nullptr);
        for (int i = 0; i < 16; i++) EXPECT_TRUE(ShowsStColour(displayImage.palette[i], kTestPalette[i])) << i;
        EXPECT_EQ(PixelsDifferingFrom(Pixel, 320, 200), 0);
    }
}

TEST_F(NeoChrome, SpeedWordStartsTheCycle)
{
    struct Case {
        const char* what;
        NeoFields fields;
        int allowed;
        int wantCycle;
        unsigned wantPeriod;
        int wantDirection;
    };
    const Case cases[] = {
        {"speed 0x05", {0, 0x80, 0x13, 0x80, 0x05}, 1, 1, 100, 1},
        {"speed 0xFE", {0, 0x80, 0x13, 0x80, 0xFE}, 1, 1, 40, -1},
        {"speed 0x80", {0, 0x80, 0x13, 0x80, 0x80}, 1, 1, 2560, -1},
        {"limits bit 15 clear", {0, 0x00, 0x13, 0x80, 0x05}, 1, 1, 100, 1},
        {"speed bit 15 clear", {0, 0x80, 0x13, 0x7F, 0x05}, 1, 0, 0, 0},
        {"cycling held off", {0, 0x80, 0x13, 0x80, 0x05}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        appState.cyclingAllowed = c.allowed;
        ASSERT_EQ(LoadBytes("x.neo", MakeNeoFile(c.fields, Pixel)), 1);
        const HostTimer* timer = FindHostTimer(IDT_NEO_CYCLE);
        if (!c.wantCycle) {
            EXPECT_EQ(displayImage.animationKind, ANIMATION_NONE);
            EXPECT_EQ(timer, nullptr);
            EXPECT_EQ(displayImage.animationTimer, 0u);
            continue;
        }
        EXPECT_EQ(displayImage.animationKind, ANIMATION_NEO_CYCLE);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->periodMs, c.wantPeriod);
        EXPECT_EQ(displayImage.animationTimer, (unsigned)IDT_NEO_CYCLE);
        // Range 1-3: after a step +1 moves colours up, -1 down.
        TickNeoColourCycle(0);
        int from[4] = {0, 3, 1, 2};
        if (c.wantDirection < 0) from[1] = 2, from[2] = 3, from[3] = 1;
        for (int i = 0; i < 4; i++) EXPECT_TRUE(ShowsStColour(displayImage.palette[i], kTestPalette[from[i]])) << i;
    }
}

// Each tick re-arms the timer, moves palette entries by the rotation step
// and repaints; pixels never change. Entry by entry after one step and
// after right - left + 1 steps.
TEST_F(NeoChrome, TicksRotateThePaletteRange)
{
    struct Case {
        const char* what;
        uint8_t limits, speed;
        int oneStep[16];   // which original colour each entry shows after one tick
        int fullCycle[16]; // and after right - left + 1 ticks
        int steps;
    };
    const Case cases[] = {
        {"whole palette up", 0x0F, 0x05,
         {15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 16},
        {"range 4-7 down", 0x47, 0xFE,
         {0, 1, 2, 3, 5, 6, 7, 4, 8, 9, 10, 11, 12, 13, 14, 15},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 4},
        {"equal limits", 0x33, 0x05,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1},
        // Left above right: entry 5 takes entry 2's colour and keeps it.
        {"limits 0x52 up", 0x52, 0x05,
         {0, 1, 2, 3, 4, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         {0, 1, 2, 3, 4, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 4},
        // Going down, entry 2 takes entry 5's colour.
        {"limits 0x52 down", 0x52, 0xFB,
         {0, 1, 5, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         {0, 1, 5, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(LoadBytes("x.neo", MakeNeoFile({0, 0x80, c.limits, 0x80, c.speed}, Pixel)), 1);
        std::vector<uint8_t> pixels(displayImage.bits, displayImage.bits + 32000);
        int arms = FindHostTimer(IDT_NEO_CYCLE)->armCount;
        int redraws = hostWindow.redrawCount;
        ASSERT_EQ(RouteAnimationTimer(IDT_NEO_CYCLE), 1);
        for (int i = 0; i < 16; i++) EXPECT_TRUE(ShowsStColour(displayImage.palette[i], kTestPalette[c.oneStep[i]])) << i;
        for (int step = 1; step < c.steps; step++) RouteAnimationTimer(IDT_NEO_CYCLE);
        for (int i = 0; i < 16; i++) EXPECT_TRUE(ShowsStColour(displayImage.palette[i], kTestPalette[c.fullCycle[i]])) << i;
        EXPECT_EQ(FindHostTimer(IDT_NEO_CYCLE)->armCount, arms + c.steps);
        EXPECT_EQ(displayImage.animationTimer, (unsigned)IDT_NEO_CYCLE);
        EXPECT_EQ(hostWindow.redrawCount, redraws + c.steps);
        EXPECT_EQ(memcmp(pixels.data(), displayImage.bits, pixels.size()), 0);
    }
}

// Loading another file kills the cycle's timer, and a tick that was already
// on its way does not touch the new picture.
TEST_F(NeoChrome, NoTickReachesALaterPicture)
{
    const uint16_t gray[16] = {0x111, 0x222, 0x333, 0x444, 0x555, 0x666, 0x777, 0x000,
                               0x123, 0x234, 0x345, 0x456, 0x567, 0x670, 0x701, 0x012};
    struct Next {
        const char* name;
        Bytes file;
    };
    const Next nexts[] = {
        {"next.pi1", MakeDegasFile(0, gray, Pixel)},
        {"still.neo", MakeNeoFile({0, 0x80, 0x0F, 0x00, 0x05}, Pixel)},
    };
    for (const Next& next : nexts) {
        SCOPED_TRACE(next.name);
        ASSERT_EQ(LoadBytes("cycle.neo", MakeNeoFile({0, 0x80, 0x0F, 0x80, 0x05}, Pixel)), 1);
        ASSERT_NE(FindHostTimer(IDT_NEO_CYCLE), nullptr);
        ASSERT_EQ(LoadBytes(next.name, next.file), 1);
        EXPECT_EQ(FindHostTimer(IDT_NEO_CYCLE), nullptr);
        EXPECT_EQ(displayImage.animationTimer, 0u);
        RGBQUAD before[16];
        memcpy(before, displayImage.palette, sizeof before);
        int redraws = hostWindow.redrawCount;
        RouteAnimationTimer(IDT_NEO_CYCLE);
        EXPECT_EQ(memcmp(before, displayImage.palette, sizeof before), 0);
        EXPECT_EQ(FindHostTimer(IDT_NEO_CYCLE), nullptr);
        EXPECT_EQ(hostWindow.redrawCount, redraws);
    }
}
