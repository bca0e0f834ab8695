// Tiny pictures: both layouts, the three resolutions, the control bytes and
// the rotation, with files packed by an encoder of the test's own.
#include <string.h>

#include "formats/formats.h"
#include "image/animation.h"
#include "res/resource.h"
#include "tests/native/test_support.h"

namespace {


// Flat right edges (runs over whole columns), flat tops (short runs) with
// a noisy band (short literals), noisy bottoms (long literals).
bool Flat(int row) { return row < 50 && (row < 20 || row >= 25); }
int LowPixel(int x, int y) { return x >= 288 ? 5 : Flat(y) ? (x / 16) % 16 : (x * 7 + y * 13 + x * y) % 16; }
int MediumPixel(int x, int y) { return x >= 576 ? 2 : Flat(y) ? (x / 16) % 4 : (x * 5 + y * 3 + x * y) % 4; }
int HighPixel(int x, int y) { return x >= 576 ? 1 : Flat(y / 2) ? (x / 16) & 1 : ((x * x + 3 * y * y + x * y) >> 2) & 1; }

// Stream word n of a shown high-resolution picture, whose pixels are the
// screen's bytes.
unsigned ShownStreamWord(size_t n)
{
    const uint8_t* at = displayImage.bits + 2 * TinyScreenIndexOf(n);
    return (unsigned)(at[0] << 8 | at[1]);
}

Bytes Words(std::initializer_list<unsigned> list)
{
    Bytes out;
    for (unsigned w : list) PutWordBE(out, w);
    return out;
}

Bytes CountingWords(int count, unsigned base)
{
    Bytes out;
    for (int i = 0; i < count; i++) PutWordBE(out, base + (unsigned)i);
    return out;
}

}  // namespace

class Tiny : public CoreTest {};

TEST_F(Tiny, FirstByteGivesLayoutAndResolution)
{
    struct Case {
        uint8_t first;
        int planes, width, height, bitCount, rotating;
        int (*pixel)(int, int);
    };
    const Case cases[] = {
        {0, 4, 320, 200, 4, 0, LowPixel},  {1, 2, 640, 200, 4, 0, MediumPixel}, {2, 1, 640, 400, 1, 0, HighPixel},
        {3, 4, 320, 200, 4, 1, LowPixel},  {4, 2, 640, 200, 4, 1, MediumPixel}, {5, 1, 640, 400, 1, 1, HighPixel},
        {6, 1, 640, 400, 1, 1, HighPixel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.first);
        TinyEncoding e = EncodeTiny(MakeStScreen(c.planes, c.pixel));
        for (int kind = 0; kind < 4; kind++) ASSERT_GT(e.uses[kind], 0) << "control row " << kind << " unused";
        hostWindow.menuEnabled[IDM_ASPECT] = -1;
        // The name says low resolution; the first byte decides.
        ASSERT_EQ(LoadBytes("x.tn1", MakeTinyFile(c.first, 0x19, 0xFD, e.control, e.data)), 1);
        const BITMAPINFOHEADER& h = displayImage.header;
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, -c.height);
        EXPECT_EQ(h.biBitCount, c.bitCount);
        EXPECT_EQ(h.biClrUsed, 16u);
        EXPECT_EQ(h.biClrImportant, 16u);
        EXPECT_EQ(displayImage.stPlanes, c.planes);
        EXPECT_EQ(displayImage.dataOffset, 128);
        EXPECT_EQ(displayImage.packing, 0);
        EXPECT_EQ(displayImage.isMediumRes, 0);
        EXPECT_EQ(hostWindow.menuEnabled[IDM_ASPECT], 0);
        EXPECT_EQ(displayImage.fileBuffer.data, nullptr);
        EXPECT_EQ(hostWindow.dibCount, 1);
        EXPECT_EQ(displayImage.animationKind, c.rotating ? ANIMATION_TINY_CYCLE : ANIMATION_NONE);
        const HostTimer* timer = FindHostTimer(IDT_TINY_CYCLE);
        EXPECT_EQ(timer != nullptr, c.rotating == 1);
        if (c.planes == 1) {
            // Clear bits light, set bits black, whatever the file's palette.
            EXPECT_TRUE(ShowsStColour(displayImage.palette[0], 0x777));
            EXPECT_TRUE(ShowsStColour(displayImage.palette[1], 0x000));
        } else {
            for (int i = 0; i < 16; i++) EXPECT_TRUE(ShowsStColour(displayImage.palette[i], kTestPalette[i])) << i;
        }
        EXPECT_EQ(PixelsDifferingFrom(c.pixel, c.width, c.height), 0);
    }
}

// Each row of the control-byte table, followed by a marker unit that shows
// where the data position stood after it. Stream words the file does not
// make stay 0.
TEST_F(Tiny, ControlBytes)
{
    struct Case {
        const char* what;
        Bytes control, data, want;
    };
    Bytes w5 = CountingWords(5, 0x1100), w128 = CountingWords(128, 0x2200), w256(512);
    for (int i = 0; i < 256; i++) w256[2 * i] = 0xA1, w256[2 * i + 1] = 0x5A;
    const Case cases[] = {
        {"0xFB copies 5", {0xFB}, w5, w5},
        {"0x80 copies 128", {0x80}, w128, w128},
        {"0x05 repeats one word 5 times", {0x05}, Words({0xC0DE}), Words({0xC0DE, 0xC0DE, 0xC0DE, 0xC0DE, 0xC0DE})},
        {"0 with n 256 repeats", {0x00, 0x01, 0x00}, Words({0xA15A}), w256},
        {"1 with n 128 copies", {0x01, 0x00, 0x80}, w128, w128},
        {"0 with n 0x8000 makes none, skips its word", {0x00, 0x80, 0x00}, Words({0x7777}), {}},
        {"0 with n 0 makes none, skips its word", {0x00, 0x00, 0x00}, Words({0x7777}), {}},
        {"1 with n 0 makes none, reads none", {0x01, 0x00, 0x00}, {}, {}},
        {"1 with n 0xFFFF makes none, reads none", {0x01, 0xFF, 0xFF}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes control = c.control, data = c.data;
        control.push_back(0xFF);
        PutWordBE(data, 0xBEEF);
        ASSERT_EQ(LoadBytes("x.tn3", MakeTinyFile(2, 0, 0, control, data)), 1);
        size_t count = c.want.size() / 2;
        for (size_t n = 0; n < count; n++)
            ASSERT_EQ(ShownStreamWord(n), (unsigned)(c.want[2 * n] << 8 | c.want[2 * n + 1])) << "word " << n;
        EXPECT_EQ(ShownStreamWord(count), 0xBEEFu);
        EXPECT_EQ(ShownStreamWord(count + 1), 0u);
        EXPECT_EQ(ShownStreamWord(15999), 0u);
    }
}

// Streams of the wrong length and files cut short: never past the screen
// nor the file; what the stream does not reach stays 0.
TEST_F(Tiny, StreamsOfTheWrongLengthStayInside)
{
    struct Case {
        const char* what;
        Bytes file;
        size_t wantWords;  // stream words that show the file's data
        unsigned wantWord; // 0: counting words from 0x3000 on
    };
    Bytes overlong = MakeTinyFile(2, 0, 0, {0x00, 0x7F, 0xFF, 0x00, 0x7F, 0xFF}, Words({0x9999, 0x8888}));
    Bytes dataCut = MakeTinyFile(2, 0, 0, {0xF6}, CountingWords(10, 0x3000));
    dataCut.resize(dataCut.size() - 13);  // 3 whole words and half of the fourth are left
    Bytes controlPastFile = MakeTinyFile(2, 0, 0, {0x05}, Words({0x4444}));
    controlPastFile[33] = 0x03, controlPastFile[34] = 0xE8;  // 1000 control bytes
    Bytes countPastControl = MakeTinyFile(2, 0, 0, {0x00, 0x01}, Words({0x5555, 0x5555}));
    const Case cases[] = {
        {"asks for more than 16000 words", overlong, 16000, 0x9999},
        {"data words run out", dataCut, 3, 0},
        {"control bytes reach past the file", controlPastFile, 0, 0},
        {"a count lies past the control bytes", countPastControl, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(LoadBytes("x.tny", c.file), 1);
        for (size_t n = 0; n < 16000; n++) {
            unsigned want = n >= c.wantWords ? 0 : c.wantWord ? c.wantWord : 0x3000 + (unsigned)n;
            ASSERT_EQ(ShownStreamWord(n), want) << "word " << n;
        }
    }
}

TEST_F(Tiny, FilesShorterThanTheirHeaderAreRefused)
{
    Bytes plain = MakeTinyFile(0, 0, 0, {}, {}), rotating = MakeTinyFile(3, 0x12, 0x01, {}, {});
    ASSERT_EQ(plain.size(), 37u);
    ASSERT_EQ(rotating.size(), 41u);
    for (size_t size : {0, 1, 36}) EXPECT_EQ(LoadBytes("x.tny", Bytes(plain.begin(), plain.begin() + size)), 0) << size;
    EXPECT_EQ(LoadBytes("x.tny", Bytes(rotating.begin(), rotating.begin() + 40)), 0);
    EXPECT_EQ(LoadBytes("x.tny", plain), 1);
    EXPECT_EQ(LoadBytes("x.tny", rotating), 1);
}

// The rotation: limits 1-9 with speed 0xFD (-3) run down every 60 ms, also
// while cycling is held off; each tick re-arms, rotates and repaints.
TEST_F(Tiny, RotationTicks)
{
    for (int allowed = 0; allowed <= 1; allowed++) {
        SCOPED_TRACE(allowed);
        appState.cyclingAllowed = allowed;
        TinyEncoding e = EncodeTiny(MakeStScreen(4, LowPixel));
        ASSERT_EQ(LoadBytes("x.tn1", MakeTinyFile(3, 0x19, 0xFD, e.control, e.data)), 1);
        const HostTimer* timer = FindHostTimer(IDT_TINY_CYCLE);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->periodMs, 60u);
        EXPECT_EQ(displayImage.animationTimer, (unsigned)IDT_TINY_CYCLE);
        std::vector<uint8_t> pixels(displayImage.bits, displayImage.bits + 32000);
        int arms = timer->armCount, redraws = hostWindow.redrawCount;
        ASSERT_EQ(RouteAnimationTimer(IDT_TINY_CYCLE), 1);
        const int oneStep[16] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 1, 10, 11, 12, 13, 14, 15};
        for (int i = 0; i < 16; i++) EXPECT_TRUE(ShowsStColour(displayImage.palette[i], kTestPalette[oneStep[i]])) << i;
        for (int step = 1; step < 9; step++) RouteAnimationTimer(IDT_TINY_CYCLE);
        for (int i = 0; i < 16; i++) EXPECT_TRUE(ShowsStColour(displayImage.palette[i], kTestPalette[i])) << i;
        EXPECT_EQ(FindHostTimer(IDT_TINY_CYCLE)->armCount, arms + 9);
        EXPECT_EQ(hostWindow.redrawCount, redraws + 9);
        EXPECT_EQ(memcmp(pixels.data(), displayImage.bits, pixels.size()), 0);
    }
}

TEST_F(Tiny, RotationSpeedByte)
{
    struct Case {
        uint8_t speed;
        unsigned wantPeriod;
        int up;  // 1: entry 2 shows colour 1 after a tick, else colour 3
    };
    const Case cases[] = {{0x05, 100, 1}, {0x00, 0, 1}, {0x80, 2560, 0}, {0x7F, 2540, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.speed);
        ASSERT_EQ(LoadBytes("x.tny", MakeTinyFile(3, 0x13, c.speed, {}, {})), 1);
        ASSERT_NE(FindHostTimer(IDT_TINY_CYCLE), nullptr);
        EXPECT_EQ(FindHostTimer(IDT_TINY_CYCLE)->periodMs, c.wantPeriod);
        TickTinyColourCycle(0);
        EXPECT_TRUE(ShowsStColour(displayImage.palette[2], kTestPalette[c.up ? 1 : 3]));
    }
}

// Loading another file stops the rotation; a tick already on its way, or
// one of another cycle's timer, leaves the picture alone.
TEST_F(Tiny, NoTickReachesALaterPicture)
{
    ASSERT_EQ(LoadBytes("x.tny", MakeTinyFile(3, 0x0F, 0x01, {}, {})), 1);
    RGBQUAD before[16];
    memcpy(before, displayImage.palette, sizeof before);
    RouteAnimationTimer(IDT_NEO_CYCLE);
    EXPECT_EQ(memcmp(before, displayImage.palette, sizeof before), 0);

    ASSERT_EQ(LoadBytes("x.pi1", MakeDegasFile(0, kTestPalette, LowPixel)), 1);
    EXPECT_EQ(FindHostTimer(IDT_TINY_CYCLE), nullptr);
    EXPECT_EQ(displayImage.animationTimer, 0u);
    memcpy(before, displayImage.palette, sizeof before);
    int redraws = hostWindow.redrawCount;
    RouteAnimationTimer(IDT_TINY_CYCLE);
    EXPECT_EQ(memcmp(before, displayImage.palette, sizeof before), 0);
    EXPECT_EQ(FindHostTimer(IDT_TINY_CYCLE), nullptr);
    EXPECT_EQ(hostWindow.redrawCount, redraws);
}
