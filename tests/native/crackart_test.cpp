// CrackArt: stored and packed screens of the three resolutions, every
// command of the packing, offsets that walk the screen in columns, and
// every truncation.
#include <string.h>

#include "formats/loader.h"
#include "image/platform_host.h"
#include "tests/native/test_support.h"

namespace {

int Low(int x, int y) { return (x / 3 + y / 2) & 15; }
int Medium(int x, int y) { return (x / 7 ^ y) & 3; }
int High(int x, int y) { return ((x + y) / 9) & 1; }

// The packed form of screen written offset apart: literals, escape pairs,
// short (escape, 0, n, b) and word (escape, 1, n, b) runs, the fill byte's
// long runs (escape, 2, word n: its high byte is never 0, which ends) and
// the end (escape, 2, 0); n - 1 counts. The
// screen's first four bytes go through escape, n, b with n 3 or more.
Bytes PackCrackArt(const Bytes& screen, uint8_t escape, uint8_t fill, uint16_t offset)
{
    Bytes order;
    for (uint32_t start = 0, p = 0, n = 0; n < 32000; n++) {
        order.push_back(screen[p]);
        p += offset;
        if (p >= 32000) p = ++start;
    }
    Bytes out = {escape, fill};
    PutWordBE(out, offset);
    size_t i = 0;
    while (i < order.size()) {
        size_t run = 1;
        while (i + run < order.size() && order[i + run] == order[i] && run < 65536) run++;
        uint8_t b = order[i];
        if (b == fill && run >= 257) {
            out = Concat(out, {escape, 2, (uint8_t)((run - 1) >> 8), (uint8_t)(run - 1)});
        } else if (run >= 257) {
            out = Concat(out, {escape, 1, (uint8_t)((run - 1) >> 8), (uint8_t)(run - 1), b});
        } else if (run >= 4 && run <= 200 && (i & 1)) {
            out = Concat(out, {escape, (uint8_t)(run - 1), b});
        } else if (run >= 4) {
            out = Concat(out, {escape, 0, (uint8_t)(run - 1), b});
        } else {
            run = 1;
            if (b == escape) out.push_back(escape);
            out.push_back(b);
        }
        i += run;
    }
    return Concat(out, {escape, 2, 0});
}

Bytes CrackArtFile(int resolution, const Bytes& screen, int packed, uint16_t offset = 160)
{
    Bytes file = {'C', 'A', (uint8_t)packed, (uint8_t)resolution};
    int colours = resolution == 0 ? 16 : resolution == 1 ? 4 : 0;
    for (int i = 0; i < colours; i++) PutWordBE(file, kTestPalette[i]);
    return Concat(file, packed ? PackCrackArt(screen, 0xCD, 0x00, offset) : screen);
}

class CrackArt : public CoreTest {};

TEST_F(CrackArt, StoredAndPackedScreens)
{
    struct Case {
        int resolution, planes;
        PixelFn pixel;
        int width, height;
        uint16_t offset;
    } cases[] = {
        {0, 4, Low, 320, 200, 160}, {0, 4, Low, 320, 200, 1},  {0, 4, Low, 320, 200, 8},
        {1, 2, Medium, 640, 200, 160}, {2, 1, High, 640, 400, 80},
    };
    for (const Case& c : cases) {
        Bytes screen = MakeStScreen(c.planes, c.pixel);
        for (int packed : {0, 1}) {
            ASSERT_EQ(LoadBytes("x.ca1", CrackArtFile(c.resolution, screen, packed, c.offset)), 1);
            EXPECT_EQ(DisplayWidth(), c.width);
            EXPECT_EQ(DisplayHeight(), c.height);
            EXPECT_EQ(PixelsDifferingFrom(c.pixel, c.width, c.height), 0)
                << "resolution " << c.resolution << " packed " << packed << " offset " << c.offset;
            if (c.planes > 1) EXPECT_TRUE(ShowsStColour(displayImage.palette[1], kTestPalette[1]));
        }
    }
}

TEST_F(CrackArt, RefusalsAndTruncations)
{
    EXPECT_EQ(LoadBytes("x.ca2", {'C', 'A', 0, 3}), 0);
    EXPECT_STREQ(hostWindow.statusText, "Not a CrackArt picture");
    ResetHostWindow();
    EXPECT_EQ(LoadBytes("x.ca1", Bytes({'C', 'A', 0, 0, 1, 2})), 0);
    EXPECT_STREQ(hostWindow.statusText, "The CrackArt picture is cut short");
    // Packed runs cut before their end code and before the screen is full
    // are refused like a stored screen cut short, and the shown picture
    // stays; the screen is full before the 3-byte end code, so cutting that
    // alone leaves the whole picture.
    for (int resolution : {0, 2}) {
        Bytes file = CrackArtFile(resolution, MakeStScreen(resolution ? 1 : 4, resolution ? High : Low), 1);
        for (size_t length = 0; length <= file.size(); length++) {
            ASSERT_EQ(LoadBytes("shown.pi1", MakeDegasFile(0, kTestPalette, Low)), 1);
            uint8_t* bits = displayImage.bits;
            hostWindow.statusText[0] = 0;
            int shown = LoadBytes("x.ca1", Bytes(file.begin(), file.begin() + length));
            ASSERT_EQ(shown, length + 3 >= file.size()) << length;
            if (shown) continue;
            ASSERT_EQ(displayImage.bits, bits) << length;
            if (length >= 4) {
                ASSERT_STREQ(hostWindow.statusText, "The CrackArt picture is cut short") << length;
            }
        }
    }
    // Runs that end with their end code leave the rest of the screen fill
    // bytes; without the end code the same runs are cut short.
    Bytes early = {'C', 'A', 1, 2, 0xCD, 0xFF, 0, 1, 0x00, 0x0F, 0xCD, 2, 0};
    ASSERT_EQ(LoadBytes("x.ca3", early), 1);
    EXPECT_EQ(PixelsDifferingFrom([](int x, int y) { return y == 0 && x < 12 ? 0 : 1; }, 640, 400), 0);
    early.resize(early.size() - 3);
    ResetHostWindow();
    EXPECT_EQ(LoadBytes("x.ca3", early), 0);
    EXPECT_STREQ(hostWindow.statusText, "The CrackArt picture is cut short");
}

}  // namespace
