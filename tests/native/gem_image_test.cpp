// GEM Image and XIMG: files built by the test's own encoder (every kind of
// item, scan lines repeated, runs across line ends), the colours of each
// depth, and the headers that are refused with a reason.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "formats/loader.h"
#include "formats/paint_formats.h"
#include "image/platform_host.h"
#include "tests/native/test_support.h"

namespace {

struct GemFile {
    int version = 1;
    int planes = 1;
    int patternLength = 2;
    int width = 0, height = 0;
    unsigned pixelWidth = 372, pixelHeight = 372;  // microns
    Bytes ximgColours;  // words after "XIMG", 0: none
    Bytes extra;        // header words after the eight (when not XIMG)
    Bytes items;
};

Bytes Build(const GemFile& g)
{
    Bytes out;
    Bytes tail = g.extra;
    if (!g.ximgColours.empty()) {
        tail = {'X', 'I', 'M', 'G', 0, 0};
        tail.insert(tail.end(), g.ximgColours.begin(), g.ximgColours.end());
    }
    for (unsigned w : {(unsigned)g.version, (unsigned)(8 + tail.size() / 2), (unsigned)g.planes, (unsigned)g.patternLength, g.pixelWidth,
                       g.pixelHeight, (unsigned)g.width, (unsigned)g.height})
        PutWordBE(out, w);
    out.insert(out.end(), tail.begin(), tail.end());
    out.insert(out.end(), g.items.begin(), g.items.end());
    return out;
}

// The items of a line of bytes: literal runs only.
Bytes Literal(const Bytes& bytes)
{
    Bytes out = {0x80, (uint8_t)bytes.size()};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

Bytes Vdi(std::initializer_list<unsigned> intensities)
{
    Bytes out;
    for (unsigned v : intensities) PutWordBE(out, v);
    return out;
}

int Black(int x, int y)
{
    uint8_t rgb[3];
    DisplayRgb(x, y, rgb);
    return rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
}

class GemImage : public CoreTest {};

TEST_F(GemImage, EveryItemOfAMonochromePicture)
{
    // 24 x 6: line 0 a pattern run, lines 1-3 one literal line shown three
    // times, line 4 solid runs, line 5 a solid run begun on line 4's end.
    GemFile g;
    g.width = 24;
    g.height = 6;
    g.items = Concat({0x00, 0x01, 0xF0, 0x0F, 0x80, 0x01, 0xAA}, {0x00, 0x00, 0xFF, 0x03});
    g.items = Concat(g.items, Literal({0x81, 0x42, 0x24}));
    g.items = Concat(g.items, {0x82, 0x03});  // FF FF, then 00 00 00 (two into line 5)
    g.items = Concat(g.items, {0x82});  // FF FF, the second past the picture
    ASSERT_EQ(LoadBytes("x.img", Build(g)), 1);
    EXPECT_EQ(displayImage.header.biBitCount, 1);
    EXPECT_EQ(DisplayWidth(), 24);
    EXPECT_EQ(DisplayHeight(), 6);
    auto want = [](int x, int y) {
        static const uint8_t lines[6][3] = {{0xF0, 0x0F, 0xAA}, {0x81, 0x42, 0x24}, {0x81, 0x42, 0x24},
                                            {0x81, 0x42, 0x24}, {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}};
        return (lines[y][x / 8] >> (7 - x % 8)) & 1;
    };
    EXPECT_EQ(PixelsDifferingFrom(want, 24, 6), 0);
    // Set bits are black, clear ones white.
    EXPECT_TRUE(Black(0, 0));
    EXPECT_FALSE(Black(4, 0));
}

TEST_F(GemImage, DataEndingEarlyLeavesTheRestWhite)
{
    GemFile g;
    g.width = 16;
    g.height = 4;
    g.items = Literal({0xFF, 0xFF});
    ASSERT_EQ(LoadBytes("x.img", Build(g)), 1);
    for (int y = 0; y < 4; y++) EXPECT_EQ(Black(3, y), y == 0) << y;
}

TEST_F(GemImage, XimgColoursByPixelValue)
{
    // Four planes, 8 pixels: pixel value x in pixel x (planes 0-3 hold its
    // bits), the XIMG table red for value 1 and a mid grey for value 2.
    GemFile g;
    g.planes = 4;
    g.width = 8;
    g.height = 1;
    Bytes table;
    for (int i = 0; i < 16; i++) {
        unsigned r = i == 1 ? 1000 : i == 2 ? 500 : 0, gb = i == 2 ? 500 : 0;
        table = Concat(table, Vdi({r, gb, gb}));
    }
    g.ximgColours = table;
    for (int plane = 0; plane < 4; plane++) {
        uint8_t bits = 0;
        for (int x = 0; x < 8; x++)
            if (x & (1 << plane)) bits |= (uint8_t)(0x80 >> x);
        g.items = Concat(g.items, Literal({bits}));
    }
    ASSERT_EQ(LoadBytes("x.img", Build(g)), 1);
    EXPECT_EQ(displayImage.header.biBitCount, 4);
    for (int x = 0; x < 8; x++) EXPECT_EQ(DisplayPixel(x, 0), x);
    uint8_t rgb[3];
    DisplayRgb(1, 0, rgb);
    EXPECT_EQ(rgb[0], 255);
    DisplayRgb(2, 0, rgb);
    EXPECT_EQ(rgb[1], 128);
}

TEST_F(GemImage, EightPlanesAtTwentyFourBits)
{
    GemFile g;
    g.planes = 8;
    g.width = 8;
    g.height = 2;
    Bytes table;
    for (int i = 0; i < 256; i++) table = Concat(table, Vdi({(unsigned)(i * 1000 / 255), 0, 1000}));
    g.ximgColours = table;
    // Pixel x of line 0 holds value 0x80 >> x's bit pattern: plane 7 set at
    // x 0 only; line 1 is all value 0xFF.
    for (int plane = 0; plane < 8; plane++) g.items = Concat(g.items, Literal({(uint8_t)(plane == 7 ? 0x80 : 0)}));
    for (int plane = 0; plane < 8; plane++) g.items = Concat(g.items, {0x81});
    ASSERT_EQ(LoadBytes("x.img", Build(g)), 1);
    EXPECT_EQ(displayImage.header.biBitCount, 24);
    uint8_t rgb[3];
    DisplayRgb(0, 0, rgb);
    EXPECT_EQ(rgb[0], 128);
    EXPECT_EQ(rgb[2], 255);
    DisplayRgb(1, 0, rgb);
    EXPECT_EQ(rgb[0], 0);
    DisplayRgb(5, 1, rgb);
    EXPECT_EQ(rgb[0], 255);
}

TEST_F(GemImage, TrueColourLinesFilledToSixteenPixels)
{
    // 24 planes, 2 x 2: each line holds 16 pixels of R G B, of which two show.
    GemFile g;
    g.planes = 24;
    g.patternLength = 3;
    g.width = 2;
    g.height = 2;
    g.ximgColours = {};
    Bytes line0 = {10, 20, 30, 40, 50, 60};
    line0.resize(48, 0xEE);
    g.items = Concat(Literal(line0), {0x00, 0x10, 1, 2, 3});
    ASSERT_EQ(LoadBytes("x.img", Build(g)), 1);
    EXPECT_EQ(displayImage.header.biBitCount, 24);
    uint8_t rgb[3];
    DisplayRgb(1, 0, rgb);
    EXPECT_EQ(rgb[0], 40);
    EXPECT_EQ(rgb[2], 60);
    DisplayRgb(0, 1, rgb);
    EXPECT_EQ(rgb[0], 1);
    EXPECT_EQ(rgb[2], 3);
}

// A writer that packs each plane's line on its own and lets the count of a
// line's last run reach past it: carried on, the extra byte shifts the
// items off their lines, the line repetition after it lands inside a line
// and is lost, and the data end early. Cut at the plane's line end, the
// same items fill the picture exactly.
TEST_F(GemImage, RunsPastTheirPlanesLineAreCutWhenThatFillsThePictureExactly)
{
    // 2 planes, 16 x 4: line 0 is plane 0 F0 0F and plane 1 a solid run of
    // three FF bytes (one too many); lines 1-3 one line shown three times.
    GemFile g;
    g.planes = 2;
    g.width = 16;
    g.height = 4;
    g.items = Concat(Literal({0xF0, 0x0F}), {0x83});
    g.items = Concat(g.items, {0x00, 0x00, 0xFF, 0x03});
    g.items = Concat(g.items, Concat(Literal({0xAA, 0x55}), Literal({0x00, 0xFF})));
    ASSERT_EQ(LoadBytes("x.img", Build(g)), 1);
    auto want = [](int x, int y) {
        static const uint8_t lines[2][4] = {{0xF0, 0x0F, 0xFF, 0xFF}, {0xAA, 0x55, 0x00, 0xFF}};
        const uint8_t* line = lines[y == 0 ? 0 : 1];
        return ((line[x / 8] >> (7 - x % 8)) & 1) | (((line[2 + x / 8] >> (7 - x % 8)) & 1) << 1);
    };
    EXPECT_EQ(PixelsDifferingFrom(want, 16, 4), 0);

    // Items that come out even when runs cross stay as they are read, and
    // items that run short either way show as far as they go.
    GemFile crossing = g;
    crossing.height = 2;
    crossing.items = Concat(Literal({0xF0, 0x0F}), {0x84, 0x00, 0x01, 0x12, 0x34});  // FF FF into line 1
    ASSERT_EQ(LoadBytes("x.img", Build(crossing)), 1);
    // Line 1 is FF FF (plane 0) and 12 34 (plane 1).
    EXPECT_EQ(DisplayPixel(0, 1), 1);
    EXPECT_EQ(DisplayPixel(3, 1), 3);
    GemFile short_ = g;
    short_.items = Concat(Literal({0xF0, 0x0F}), {0x83});
    ASSERT_EQ(LoadBytes("x.img", Build(short_)), 1);
    EXPECT_EQ(DisplayPixel(0, 1), 1);  // the third FF carried into line 1
    EXPECT_EQ(DisplayPixel(0, 2), 0);
}

// 24-bit lines of exactly the width's pixels, where the data are that size:
// read unpadded. Lines filled to 16 pixels stay the rule where the data
// fit them.
TEST_F(GemImage, TrueColourLinesOfExactlyTheWidthWhereTheDataSaySo)
{
    GemFile g;
    g.planes = 24;
    g.patternLength = 3;
    g.width = 3;
    g.height = 3;
    g.items = Concat(Literal({10, 20, 30, 40, 50, 60, 70, 80, 90}), {0x00, 0x00, 0xFF, 0x02});
    g.items = Concat(g.items, {0x00, 0x03, 1, 2, 3});
    ASSERT_EQ(LoadBytes("x.img", Build(g)), 1);
    uint8_t rgb[3];
    DisplayRgb(2, 0, rgb);
    EXPECT_EQ(rgb[0], 70);
    EXPECT_EQ(rgb[2], 90);
    for (int y : {1, 2}) {
        DisplayRgb(2, y, rgb);
        EXPECT_EQ(rgb[0], 1) << y;
        EXPECT_EQ(rgb[2], 3) << y;
    }
}

TEST_F(GemImage, StColourWordsClosingALongHeader)
{
    GemFile g;
    g.planes = 2;
    g.width = 8;
    g.height = 1;
    PutWordBE(g.extra, 0x80);
    for (int i = 0; i < 16; i++) PutWordBE(g.extra, i == 1 ? 0x700 : 0x777);
    g.items = Concat(Literal({0xFF}), Literal({0x00}));
    ASSERT_EQ(LoadBytes("x.img", Build(g)), 1);
    uint8_t rgb[3];
    DisplayRgb(0, 0, rgb);
    EXPECT_EQ(rgb[0], 252);
    EXPECT_EQ(rgb[1], 0);
}

TEST_F(GemImage, PixelsTwiceAsTallAsWideShowAtDoubleHeight)
{
    struct Case {
        unsigned pixelWidth, pixelHeight;
        int height, medium;
    } cases[] = {
        {169, 372, 200, 1},  // the ST's medium resolution
        {372, 372, 200, 0},  {0, 0, 200, 0}, {372, 169, 200, 0}, {169, 300, 200, 0},
        {169, 372, 8193, 0},  // doubled, taller than any picture shown
    };
    for (const Case& c : cases) {
        GemFile g;
        g.planes = 2;
        g.width = 16;
        g.height = c.height;
        g.pixelWidth = c.pixelWidth;
        g.pixelHeight = c.pixelHeight;
        g.items = Concat(Literal({0xFF, 0x00}), Literal({0x0F, 0xF0}));
        ASSERT_EQ(LoadBytes("x.img", Build(g)), 1) << c.pixelWidth << " x " << c.pixelHeight;
        EXPECT_EQ(displayImage.isMediumRes, c.medium) << c.pixelWidth << " x " << c.pixelHeight << ", " << c.height;
    }
}

class GemImageHardware : public GemImage {
  protected:
    void TearDown() override
    {
        SetColourScale(COLOURS_WINDOW);
        GemImage::TearDown();
    }
};

TEST_F(GemImageHardware, StColoursFollowTheColourScale)
{
    // The defaults of one plane (white 0x777, black) and the ST colour
    // words closing a longer header: the window's levels, or the machine's.
    GemFile mono;
    mono.width = 16;
    mono.height = 1;
    mono.items = Literal({0xFF, 0x00});
    GemFile words;
    words.planes = 2;
    words.width = 8;
    words.height = 1;
    PutWordBE(words.extra, 0x80);
    for (int i = 0; i < 16; i++) PutWordBE(words.extra, i == 1 ? 0x730 : 0x777);
    words.items = Concat(Literal({0xFF}), Literal({0x00}));
    for (ColourScale scale : {COLOURS_WINDOW, COLOURS_HARDWARE}) {
        SetColourScale(scale);
        int top = scale == COLOURS_WINDOW ? 252 : 255;
        uint8_t rgb[3];
        ASSERT_EQ(LoadBytes("x.img", Build(mono)), 1);
        DisplayRgb(8, 0, rgb);
        EXPECT_EQ(rgb[0], top) << scale;
        EXPECT_TRUE(Black(0, 0));
        ASSERT_EQ(LoadBytes("x.img", Build(words)), 1);
        DisplayRgb(0, 0, rgb);
        EXPECT_EQ(rgb[0], top) << scale;
        EXPECT_EQ(rgb[1], scale == COLOURS_WINDOW ? 108 : 109) << scale;
        EXPECT_EQ(rgb[2], 0) << scale;
    }
}

TEST_F(GemImage, RefusedWithAReason)
{
    struct Case {
        const char* what;
        int planes, width, height;
        size_t itemBytes;
        const char* reason;
    } cases[] = {
        {"twelve planes", 12, 16, 16, 4, "GEM Image of an unknown number of planes"},
        {"no width", 1, 0, 16, 4, "Not a GEM Image"},
        {"too wide", 1, 20000, 2, 4, "GEM Image too large to show"},
        {"too many pixels", 1, 16384, 1100, 4, "GEM Image too large to show"},
        {"more than its data can hold", 8, 16000, 1000, 2, "GEM Image is cut short"},
    };
    for (const Case& c : cases) {
        GemFile g;
        g.planes = c.planes;
        g.width = c.width;
        g.height = c.height;
        g.items = Bytes(c.itemBytes, 0x7F);
        ResetHostWindow();
        EXPECT_EQ(LoadBytes("x.img", Build(g)), 0) << c.what;
        EXPECT_STREQ(hostWindow.statusText, c.reason) << c.what;
    }
    // Not a GEM header: a floppy image's boot sector.
    Bytes boot(512, 0);
    boot[0] = 0x60;
    boot[1] = 0x38;
    EXPECT_EQ(LoadBytes("disk.img", boot), 0);
    EXPECT_STREQ(hostWindow.statusText, "Not a GEM Image");
}

TEST_F(GemImage, EveryTruncationIsSafe)
{
    GemFile g;
    g.planes = 4;
    g.width = 40;
    g.height = 9;
    g.ximgColours = Bytes(16 * 6, 0x01);
    for (int y = 0; y < 3; y++)
        g.items = Concat(g.items, Concat({0x00, 0x00, 0xFF, 0x03}, Concat(Literal(Bytes(5, 0x5A)), {0x00, 0x07, 0x12, 0x34, 0x85, 0x05})));
    Bytes whole = Build(g);
    for (size_t length = 0; length <= whole.size(); length++) LoadBytes("x.img", Bytes(whole.begin(), whole.begin() + length));
    ASSERT_EQ(LoadBytes("x.img", whole), 1);
}

TEST_F(GemImage, GreyFlagOfANineWordHeader)
{
    // Word 8 of a 9-word header: 1 shows the pixel values as greys, white
    // to black; 0 keeps the colours.
    for (unsigned flag : {1u, 0u}) {
        GemFile g;
        g.planes = 4;
        g.width = 16;
        g.height = 1;
        PutWordBE(g.extra, flag);
        // Pixel x holds value x.
        for (int plane = 0; plane < 4; plane++) {
            unsigned bits = 0;
            for (int x = 0; x < 16; x++)
                if (x & (1 << plane)) bits |= 0x8000u >> x;
            g.items = Concat(g.items, Literal({(uint8_t)(bits >> 8), (uint8_t)bits}));
        }
        ASSERT_EQ(LoadBytes("x.img", Build(g)), 1) << flag;
        uint8_t rgb[3];
        for (int x : {0, 1, 5, 15}) {
            DisplayRgb(x, 0, rgb);
            if (flag) {
                uint8_t grey = (uint8_t)(255 - x * 17);
                EXPECT_TRUE(rgb[0] == grey && rgb[1] == grey && rgb[2] == grey) << x;
            }
        }
        DisplayRgb(1, 0, rgb);
        EXPECT_EQ(rgb[0] != rgb[2], flag == 0) << "value 1 is red in colour";
    }
}

TEST_F(GemImage, BgrPixelsCountedInPixels)
{
    // A 9-word header whose flag word is 3, with 1 plane and a pattern
    // length of 3: the lines hold B G R pixels and the literal and solid
    // runs count pixels. 5 x 2: line 0 two literal pixels, a solid run of
    // 2 white ones and a pattern run of 1; line 1 three black pixels, then
    // a pattern run of 2.
    GemFile g;
    g.planes = 1;
    g.patternLength = 3;
    g.width = 5;
    g.height = 2;
    PutWordBE(g.extra, 3);
    g.items = {0x80, 0x02, 10, 20, 30, 40, 50, 60, 0x82, 0x00, 0x01, 7, 8, 9, 0x03, 0x00, 0x02, 1, 2, 3};
    ASSERT_EQ(LoadBytes("x.img", Build(g)), 1);
    EXPECT_EQ(displayImage.header.biBitCount, 24);
    struct Want {
        int x, y;
        uint8_t r, g, b;
    } wants[] = {{0, 0, 30, 20, 10}, {1, 0, 60, 50, 40}, {2, 0, 255, 255, 255}, {3, 0, 255, 255, 255},
                 {4, 0, 9, 8, 7},    {2, 1, 0, 0, 0},    {3, 1, 3, 2, 1},       {4, 1, 3, 2, 1}};
    for (const Want& w : wants) {
        uint8_t rgb[3];
        DisplayRgb(w.x, w.y, rgb);
        EXPECT_TRUE(rgb[0] == w.r && rgb[1] == w.g && rgb[2] == w.b) << w.x << "," << w.y;
    }
}

// Items for a run of scan-line bytes, as a GEM writer packs them: solid runs
// of 00 and FF, pattern runs where patternLength bytes repeat, literal runs
// for the rest. Runs go on across line ends.
Bytes EncodeItems(const Bytes& bytes, size_t patternLength)
{
    Bytes out;
    size_t i = 0, n = bytes.size();
    auto solidAt = [&](size_t k) { return bytes[k] == 0x00 || bytes[k] == 0xFF; };
    auto repeatsAt = [&](size_t k) {
        return patternLength > 0 && k + 2 * patternLength <= n &&
               std::equal(bytes.begin() + k, bytes.begin() + k + patternLength, bytes.begin() + k + patternLength);
    };
    while (i < n) {
        if (solidAt(i)) {
            size_t r = 1;
            while (i + r < n && r < 127 && bytes[i + r] == bytes[i]) r++;
            out.push_back((uint8_t)((bytes[i] ? 0x80 : 0) | r));
            i += r;
        } else if (repeatsAt(i)) {
            size_t times = 2;
            while (times < 255 && i + (times + 1) * patternLength <= n &&
                   std::equal(bytes.begin() + i, bytes.begin() + i + patternLength, bytes.begin() + i + times * patternLength))
                times++;
            out = Concat(out, {0x00, (uint8_t)times});
            out.insert(out.end(), bytes.begin() + i, bytes.begin() + i + patternLength);
            i += times * patternLength;
        } else {
            size_t r = 1;
            while (i + r < n && r < 255 && !solidAt(i + r) && !repeatsAt(i + r)) r++;
            out = Concat(out, Literal(Bytes(bytes.begin() + i, bytes.begin() + i + r)));
            i += r;
        }
    }
    return out;
}

TEST_F(GemImage, LargerPicturesOfEveryDepthRoundTrip)
{
    // Pictures of 600 bytes of items or more, of odd widths: runs of
    // colours drawn at random, some lines repeated (and stored once with a
    // vertical replication), packed by the encoder above. Every pixel must
    // show as drawn.
    struct Case {
        int planes, patternLength, width, height;
    } cases[] = {{1, 2, 203, 64}, {4, 2, 77, 30}, {8, 2, 150, 24}, {8, 1, 97, 20}, {8, 5, 61, 20},
                 {16, 2, 51, 48}, {24, 3, 45, 40}, {32, 4, 33, 48}};
    uint32_t seed = 12345;
    auto random = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planes);
        bool planar = c.planes <= 8;
        size_t pixelBytes = planar ? 0 : (size_t)c.planes / 8;
        size_t planeBytes = ((size_t)c.width + 7) / 8;
        size_t lineBytes = planar ? planeBytes * c.planes : ((size_t)c.width + 15) / 16 * 16 * pixelBytes;
        // values[y][x]: a colour number (planar) or the pixel's bytes as a
        // big-endian number.
        std::vector<std::vector<uint32_t>> values(c.height, std::vector<uint32_t>(c.width));
        for (int y = 0; y < c.height; y++) {
            if (y > 0 && random(4) == 0) {
                values[y] = values[y - 1];
                continue;
            }
            uint32_t v = 0;
            for (int x = 0; x < c.width; x++) {
                if (x == 0 || random(6) == 0)
                    v = random(3) == 0 ? 0 : random(planar ? 1u << c.planes : 0xFFFFFFFFu);
                values[y][x] = planar ? v : v & (uint32_t)((1ull << c.planes) - 1);
            }
        }
        auto lineOf = [&](int y) {
            Bytes line(lineBytes, 0);
            for (int x = 0; x < c.width; x++) {
                uint32_t v = values[y][x];
                if (planar) {
                    for (int p = 0; p < c.planes; p++)
                        if (v & (1u << p)) line[p * planeBytes + x / 8] |= (uint8_t)(0x80 >> (x % 8));
                } else {
                    for (size_t k = 0; k < pixelBytes; k++)
                        line[x * pixelBytes + k] = (uint8_t)(v >> (8 * (pixelBytes - 1 - k)));
                }
            }
            return line;
        };
        GemFile g;
        g.planes = c.planes;
        g.patternLength = c.patternLength;
        g.width = c.width;
        g.height = c.height;
        if (planar && c.planes > 1) {
            for (int i = 0; i < (1 << c.planes); i++)
                g.ximgColours = Concat(g.ximgColours, Vdi({(unsigned)(i * 37 % 1001), (unsigned)(i * 91 % 1001), (unsigned)(1000 - i * 3)}));
        }
        Bytes pending;
        for (int y = 0; y < c.height;) {
            int same = 1;
            while (y + same < c.height && values[y + same] == values[y]) same++;
            if (same > 1) {
                g.items = Concat(g.items, EncodeItems(pending, (size_t)c.patternLength));
                pending.clear();
                g.items = Concat(g.items, {0x00, 0x00, 0xFF, (uint8_t)same});
                g.items = Concat(g.items, EncodeItems(lineOf(y), (size_t)c.patternLength));
            } else {
                pending = Concat(pending, lineOf(y));
            }
            y += same;
        }
        g.items = Concat(g.items, EncodeItems(pending, (size_t)c.patternLength));
        ASSERT_GT(g.items.size(), 600u);
        ASSERT_EQ(LoadBytes("x.img", Build(g)), 1);
        auto level = [](unsigned vdi) { return (uint8_t)((vdi * 255 + 500) / 1000); };
        int wrong = 0;
        for (int y = 0; y < c.height; y++) {
            for (int x = 0; x < c.width; x++) {
                uint32_t v = values[y][x];
                uint8_t want[3];
                if (c.planes == 1) {
                    want[0] = want[1] = want[2] = v ? 0 : 252;  // the ST's white
                } else if (planar) {
                    want[0] = level(v * 37 % 1001);
                    want[1] = level(v * 91 % 1001);
                    want[2] = level(1000 - v * 3);
                } else if (c.planes == 16) {
                    want[0] = (uint8_t)((v >> 11) * 255 / 31);
                    want[1] = (uint8_t)(((v >> 5) & 63) * 255 / 63);
                    want[2] = (uint8_t)((v & 31) * 255 / 31);
                } else {
                    want[0] = (uint8_t)(v >> 16);
                    want[1] = (uint8_t)(v >> 8);
                    want[2] = (uint8_t)v;
                }
                uint8_t rgb[3];
                DisplayRgb(x, y, rgb);
                if (memcmp(rgb, want, 3) != 0 && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << (int)rgb[0] << " " << (int)rgb[1] << " " << (int)rgb[2]
                                  << " for " << v;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(GemImage, LostCrBytesPutBack)
{
    // A file whose every 0D byte a text-mode transfer dropped. 1 plane of
    // 208 x 16 (26 bytes a line): line 0 one literal run; line 1 two
    // literal runs of 13 bytes (counts 0D); line 2 as line 0, shown 13
    // times (count 0D); line 15 as line 1.
    // Read as they stand, the items run into solid runs of 7x and Fx and
    // fill the picture with data to spare.
    Bytes left = {0x02, 0x7E, 0xFE, 0x7D, 0xFD, 0x7C, 0xFC, 0x7B, 0x11, 0x22, 0x33, 0x44, 0x55};
    Bytes right = {0x01, 0x7F, 0xFB, 0x7A, 0xFA, 0x79, 0xF9, 0x78, 0x66, 0x77, 0x88, 0x99, 0xAA};
    Bytes whole = Literal(Concat(left, right)), halves = Concat(Literal(left), Literal(right));
    Bytes items = Concat(Concat(whole, halves), Concat(Concat({0x00, 0x00, 0xFF, 0x0D}, whole), halves));
    static Bytes line;
    line = Concat(left, right);
    auto want = [](int x, int) { return (line[x / 8] >> (7 - x % 8)) & 1; };
    GemFile g;
    g.width = 208;
    g.height = 16;
    g.items = items;
    ASSERT_EQ(LoadBytes("x.img", Build(g)), 1);
    EXPECT_EQ(PixelsDifferingFrom(want, 208, 16), 0) << "the file as written";
    g.items.erase(std::remove(g.items.begin(), g.items.end(), (uint8_t)0x0D), g.items.end());
    ASSERT_EQ(g.items.size(), items.size() - 5);
    ASSERT_EQ(LoadBytes("x.img", Build(g)), 1);
    EXPECT_EQ(PixelsDifferingFrom(want, 208, 16), 0) << "the file without its 0D bytes";
}

}  // namespace

namespace {

// Snapshots of version 3 mark bytes that stay as on the line before with
// 00 00 n (n + 1 bytes), and copy 256 bytes with 80 00.
TEST_F(GemImage, BytesKeptFromTheLineBeforeAndLiteralsOf256)
{
    // 24 x 3, one plane: line 0 AA BB CC; line 1 11 and two bytes kept
    // (BB CC), the third kept byte crossing into line 2 (11, as line 1
    // began), then 22 33.
    GemFile g;
    g.version = 3;
    g.width = 24;
    g.height = 3;
    g.items = Concat(Literal({0xAA, 0xBB, 0xCC}), Literal({0x11}));
    g.items = Concat(g.items, {0x00, 0x00, 0x02});
    g.items = Concat(g.items, Literal({0x22, 0x33}));
    ASSERT_EQ(LoadBytes("x.img", Build(g)), 1);
    auto want = [](int x, int y) {
        static const uint8_t lines[3][3] = {{0xAA, 0xBB, 0xCC}, {0x11, 0xBB, 0xCC}, {0x11, 0x22, 0x33}};
        return (lines[y][x / 8] >> (7 - x % 8)) & 1;
    };
    EXPECT_EQ(PixelsDifferingFrom(want, 24, 3), 0);

    // Kept bytes on the first line are clear; 80 00 copies a whole line of
    // 2048 pixels.
    GemFile wide;
    wide.version = 3;
    wide.width = 2048;
    wide.height = 2;
    Bytes line(256);
    for (size_t i = 0; i < line.size(); i++) line[i] = (uint8_t)i;
    wide.items = Concat({0x80, 0x00}, line);
    // Line 1: 16 bytes kept, 15 bytes FF, 224 kept, one 00.
    wide.items = Concat(wide.items, {0x00, 0x00, 0x0F, 0x8F, 0x00, 0x00, 0xDF, 0x01});
    ASSERT_EQ(LoadBytes("x.img", Build(wide)), 1);
    EXPECT_EQ(DisplayWidth(), 2048);
    int wrong = 0;
    for (int x = 0; x < 2048; x++) {
        int line0 = (line[x / 8] >> (7 - x % 8)) & 1;
        int line1 = x < 128 ? line0 : x < 248 ? 1 : x < 2040 ? line0 : 0;
        wrong += Black(x, 0) != line0;
        wrong += Black(x, 1) != line1;
    }
    EXPECT_EQ(wrong, 0);
}

// TIMG: 15 planes one after another, pixel bit 0 in plane 0; red in bits
// 0-4, green 5-9, blue 10-14, each widened as v * 8 + v / 4.
TEST_F(GemImage, TimgFifteenPlanesOfRedGreenAndBlue)
{
    auto timg = [](unsigned red, unsigned green, unsigned blue) {
        Bytes words = {'T', 'I', 'M', 'G'};
        for (unsigned w : {3u, red, green, blue}) PutWordBE(words, w);
        return words;
    };
    // 16 x 1: pixel 0 red 31, pixel 1 green 16, pixel 9 blue 1, pixel 15
    // every bit.
    unsigned colours[16] = {};
    colours[0] = 31;
    colours[1] = 16 << 5;
    colours[9] = 1 << 10;
    colours[15] = 0x7FFF;
    GemFile g;
    g.planes = 15;
    g.width = 16;
    g.height = 1;
    g.extra = timg(5, 5, 5);
    for (int plane = 0; plane < 15; plane++) {
        unsigned bits = 0;
        for (int x = 0; x < 16; x++)
            if (colours[x] >> plane & 1) bits |= 0x8000u >> x;
        g.items = Concat(g.items, Literal({(uint8_t)(bits >> 8), (uint8_t)bits}));
    }
    ASSERT_EQ(LoadBytes("x.img", Build(g)), 1) << hostWindow.statusText;
    EXPECT_EQ(displayImage.header.biBitCount, 24);
    struct Want {
        int x;
        uint8_t r, g, b;
    } wants[] = {{0, 255, 0, 0}, {1, 0, 132, 0}, {9, 0, 0, 8}, {15, 255, 255, 255}, {3, 0, 0, 0}};
    for (const Want& w : wants) {
        uint8_t rgb[3];
        DisplayRgb(w.x, 0, rgb);
        EXPECT_EQ(rgb[0], w.r) << w.x;
        EXPECT_EQ(rgb[1], w.g) << w.x;
        EXPECT_EQ(rgb[2], w.b) << w.x;
    }
    // Other bit counts, or 15 planes without TIMG, stay unknown.
    for (Bytes extra : {timg(5, 6, 5), Bytes()}) {
        g.extra = extra;
        ResetHostWindow();
        EXPECT_EQ(LoadBytes("x.img", Build(g)), 0);
        EXPECT_STREQ(hostWindow.statusText, "GEM Image of an unknown number of planes");
    }
}

// The Falcon desktop snapshots: their pixels against the hashes their
// format's description gives. Those hashes take VDI intensity v as
// v * 255 / 1000 cut down, where Pixmoor rounds to the nearest level; the
// shown colours are mapped back through the file's own table before
// hashing, so every pixel's colour number is checked.
TEST_F(GemImage, FalconSnapshotsOfVersionThree)
{
    struct stat st;
    if (stat(PIXMOOR_CORPUS_DIR, &st) != 0) GTEST_SKIP() << "corpus folder " PIXMOOR_CORPUS_DIR " is absent: skipped";
    struct Case {
        const char* file;
        int width, height;
        const char* sha256;
    } cases[] = {
        {"gem_img_v3/FSNAP16.IMG", 1024, 768, "661cfce85ffc3646acbefe888b014fdaed9555871876e63d9c76ff3a6c49bcbb"},
        {"gem_img_v3/FSNAP256.IMG", 880, 656, "12daf7b79c61b00b76e9b9fdfa19cd99bd2d9022cc30987de1b8d75bd3a812ee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes file = ReadFileBytes(std::string(PIXMOOR_CORPUS_DIR) + "/" + c.file);
        ASSERT_GT(file.size(), 22u);
        ASSERT_EQ(LoadBytes(c.file, file), 1);
        ASSERT_EQ(DisplayWidth(), c.width);
        ASSERT_EQ(DisplayHeight(), c.height);
        int planes = file[4] << 8 | file[5];
        std::map<int, int> cut;  // shown level -> the level cut down
        bool ambiguous = false;
        for (int i = 0; i < 3 << planes; i++) {
            int v = std::min(file[22 + 2 * i] << 8 | file[23 + 2 * i], 1000);
            int rounded = (v * 255 + 500) / 1000, down = v * 255 / 1000;
            if (cut.count(rounded) && cut[rounded] != down) ambiguous = true;
            cut[rounded] = down;
        }
        ASSERT_FALSE(ambiguous);
        Bytes rgb;
        rgb.reserve((size_t)c.width * c.height * 3);
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++) {
                uint8_t pixel[3];
                DisplayRgb(x, y, pixel);
                for (uint8_t level : pixel) rgb.push_back((uint8_t)(cut.count(level) ? cut[level] : 256 + level));
            }
        EXPECT_EQ(Sha256Hex(rgb), c.sha256);
    }
}

}  // namespace
