// Animaster sprite banks: banks built by the test, the slide show driven by
// calling the ticker, and banks that break the layout.
#include <string.h>

#include <vector>

#include "formats/sprite_bank.h"
#include "image/animation.h"
#include "res/resource.h"
#include "tests/native/test_support.h"

namespace {

const uint16_t kPalette[16] = {0x000, 0x700, 0x070, 0x007, 0x770, 0x077, 0x707, 0x777,
                               0x111, 0x300, 0x030, 0x003, 0x531, 0x246, 0x642, 0x555};
const uint16_t kOtherPalette[16] = {0x111, 0x222, 0x333, 0x444, 0x555, 0x666, 0x777, 0x000,
                                    0x123, 0x234, 0x345, 0x456, 0x567, 0x670, 0x701, 0x012};

// Three sprites that differ at every pixel, none using colour 0.
int SpriteA(int x, int y) { return 1 + (x + 2 * y) % 5; }
int SpriteB(int x, int y) { return 6 + (x / 2 + y) % 5; }
int SpriteC(int x, int y) { return 11 + (x + y / 3) % 5; }
int Backdrop(int x, int y) { return (x / 7 + y) % 16; }

// Pixels of the w x h top-left rectangle (cut to the picture) that differ
// from pixel, and pixels outside it that are not colour 0.
struct Shown {
    int inside;
    int outside;
};
Shown CompareTopLeft(int (*pixel)(int, int), int w, int h)
{
    Shown s = {0, 0};
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            if (x < w && y < h)
                s.inside += DisplayPixel(x, y) != pixel(x, y);
            else
                s.outside += DisplayPixel(x, y) != 0;
        }
    return s;
}

void ExpectShows(int (*pixel)(int, int), int w, int h)
{
    Shown s = CompareTopLeft(pixel, w, h);
    EXPECT_EQ(s.inside, 0) << "pixels of the sprite wrong";
    EXPECT_EQ(s.outside, 0) << "pixels outside the sprite set";
}

void Tick() { ASSERT_EQ(RouteAnimationTimer(IDT_SPRITE_BANK), 1); }

Bytes PutWord(Bytes bank, size_t offset, unsigned word)
{
    bank[offset] = (uint8_t)(word >> 8), bank[offset + 1] = (uint8_t)word;
    return bank;
}

}  // namespace

class SpriteBankTest : public CoreTest {};

TEST_F(SpriteBankTest, ThreeSpritesPlayInTurnEvery200Ms)
{
    Bytes bank = MakeSpriteBank(kPalette, {{32, 16, SpriteA}, {32, 16, SpriteB}, {32, 16, SpriteC}});
    ASSERT_EQ(LoadBytes("three.asb", bank), 1);
    const BITMAPINFOHEADER& h = displayImage.header;
    EXPECT_EQ(h.biWidth, 320);
    EXPECT_EQ(h.biHeight, -200);
    EXPECT_EQ(h.biBitCount, 4);
    EXPECT_EQ(h.biClrUsed, 16u);
    EXPECT_EQ(h.biClrImportant, 16u);
    EXPECT_EQ(displayImage.stPlanes, 4);
    EXPECT_EQ(displayImage.dataOffset, 128);
    EXPECT_EQ(displayImage.animationKind, ANIMATION_SPRITE_BANK);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(displayImage.palette[i].rgbRed, StLevel(kPalette[i] >> 8)) << i;
        EXPECT_EQ(displayImage.palette[i].rgbBlue, StLevel(kPalette[i])) << i;
    }
    // The bank stays held for the ticker, of the file's own length.
    ASSERT_NE(displayImage.fileBuffer.data, nullptr);
    EXPECT_EQ(displayImage.fileBuffer.length, bank.size());
    const HostTimer* timer = FindHostTimer(IDT_SPRITE_BANK);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->periodMs, 200u);
    EXPECT_EQ(displayImage.animationTimer, (unsigned)IDT_SPRITE_BANK);
    EXPECT_EQ(hostWindow.outerWidth, 320 + hostWindow.frameWidth);

    int (*const order[])(int, int) = {SpriteA, SpriteB, SpriteC, SpriteA, SpriteB, SpriteC, SpriteA};
    for (int step = 0; step < 7; step++) {
        SCOPED_TRACE(step);
        if (step > 0) Tick();
        ExpectShows(order[step], 32, 16);
        EXPECT_EQ(displayImage.animationFrame, (step + 1) % 3);
    }
    EXPECT_EQ(FindHostTimer(IDT_SPRITE_BANK)->armCount, 7);
}

TEST_F(SpriteBankTest, OneSpriteIsRedrawnOnEveryTick)
{
    ASSERT_EQ(LoadBytes("one.asb", MakeSpriteBank(kPalette, {{16, 8, SpriteB}})), 1);
    for (int step = 0; step < 3; step++) {
        int redraws = hostWindow.redrawCount;
        // A stray write over the sprite is drawn over again by the tick.
        displayImage.bits[0] = 0;
        Tick();
        EXPECT_EQ(hostWindow.redrawCount, redraws + 1);
        EXPECT_EQ(displayImage.animationFrame, 0);
        ExpectShows(SpriteB, 16, 8);
    }
}

// A smaller sprite drawn after a larger one leaves the rest of it; the
// 32 x 16 sprite (stored 31, 15) fills 16 rows of 16 bytes.
TEST_F(SpriteBankTest, SmallerSpriteLeavesTheRestOfTheLargerOne)
{
    Bytes bank = MakeSpriteBank(kPalette, {{64, 32, SpriteA}, {32, 16, SpriteC}});
    ASSERT_EQ(bank[38 + 1024 + 6 + 1], 31);
    ASSERT_EQ(bank[38 + 1024 + 6 + 3], 15);
    ASSERT_EQ(LoadBytes("two.asb", bank), 1);
    Tick();
    int wrong = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            int want = x < 32 && y < 16 ? SpriteC(x, y) : x < 64 && y < 32 ? SpriteA(x, y) : 0;
            wrong += DisplayPixel(x, y) != want;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(SpriteBankTest, PlaysWhileCyclingIsHeldOff)
{
    appState.cyclingAllowed = 0;
    ASSERT_EQ(LoadBytes("held.asb", MakeSpriteBank(kPalette, {{16, 4, SpriteA}, {16, 4, SpriteB}})), 1);
    EXPECT_NE(FindHostTimer(IDT_SPRITE_BANK), nullptr);
    EXPECT_EQ(displayImage.animationKind, ANIMATION_SPRITE_BANK);
}

// Banks that break the layout: refused ones leave the shown picture as it
// was; the others show what lies inside the record, the file and the
// picture, and play on.
TEST_F(SpriteBankTest, BanksThatBreakTheLayout)
{
    Bytes three = MakeSpriteBank(kPalette, {{32, 16, SpriteA}, {32, 16, SpriteB}, {32, 16, SpriteC}});
    struct Case {
        const char* what;
        Bytes bank;
        int shown;         // 0: refused
        int sprites;       // sprites played
        int (*first)(int, int);
        int width, height; // of sprite 0 as drawn
    };
    const Case cases[] = {
        {"record size 4", PutWord(three, 2, 4), 0, 0, nullptr, 0, 0},
        {"record size 0", PutWord(three, 2, 0), 0, 0, nullptr, 0, 0},
        {"count word 0xFFFF (no sprite)", PutWord(three, 0, 0xFFFF), 0, 0, nullptr, 0, 0},
        {"header cut short", Bytes(three.begin(), three.begin() + 37), 0, 0, nullptr, 0, 0},
        {"not one whole record", Bytes(three.begin(), three.begin() + 38 + 261), 0, 0, nullptr, 0, 0},
        {"count beyond the file: the whole records play",
         Bytes(three.begin(), three.begin() + 38 + 2 * 262 + 100), 1, 2, SpriteA, 32, 16},
        {"record size 6: empty records", PutWord(three, 2, 6), 1, 3, nullptr, 0, 0},
        // 336 x 8: every row cut at the right edge, no row wraps into the next.
        {"wider than the picture", MakeSpriteBank(kPalette, {{336, 8, SpriteB}}), 1, 1, SpriteB, 320, 8},
        {"taller than the picture", MakeSpriteBank(kPalette, {{16, 208, SpriteC}}), 1, 1, SpriteC, 16, 200},
        // 106 bytes of a 262-byte sprite: the 6 whole rows of 16 bytes.
        {"pixels overrun their record", MakeSpriteBank(kPalette, {{32, 16, SpriteA}, {32, 16, SpriteB}}, 106), 1, 2,
         SpriteA, 32, 6},
        {"width stored 0xFFFF (empty)", PutWord(three, 38, 0xFFFF), 1, 3, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(LoadBytes("before.pi1", MakeDegasFile(0, kOtherPalette, Backdrop)), 1);
        std::vector<uint8_t> before(displayImage.bits, displayImage.bits + 32000);
        RGBQUAD palette0 = displayImage.palette[0];
        int shown = LoadBytes("broken.asb", c.bank);
        ASSERT_EQ(shown, c.shown);
        if (!shown) {
            EXPECT_EQ(memcmp(before.data(), displayImage.bits, before.size()), 0);
            EXPECT_EQ(memcmp(&palette0, &displayImage.palette[0], sizeof palette0), 0);
            EXPECT_EQ(displayImage.animationKind, ANIMATION_NONE);
            EXPECT_EQ(FindHostTimer(IDT_SPRITE_BANK), nullptr);
            continue;
        }
        if (c.first)
            ExpectShows(c.first, c.width, c.height);
        else
            ExpectShows(SpriteA, 0, 0);
        // A whole loop and then some: the frame counter wraps at the sprites
        // that play.
        for (int step = 1; step <= 2 * c.sprites; step++) {
            Tick();
            EXPECT_EQ(displayImage.animationFrame, (step + 1) % c.sprites) << step;
        }
    }
}

// The second sprite of a bank whose records are too small is still drawn
// from its own record: converting the first wrote nothing past it.
TEST_F(SpriteBankTest, ConversionStaysInsideEachRecord)
{
    Bytes bank = MakeSpriteBank(kPalette, {{32, 16, SpriteA}, {16, 6, SpriteB}}, 6 + 48);
    ASSERT_EQ(LoadBytes("small.asb", bank), 1);
    Tick();
    int wrong = 0;
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 16; x++) wrong += DisplayPixel(x, y) != SpriteB(x, y);
    EXPECT_EQ(wrong, 0);
    // The headers of both records are as stored.
    const uint8_t* kept = displayImage.fileBuffer.data;
    EXPECT_EQ((kept[38] << 8) | kept[39], 31);
    EXPECT_EQ((kept[38 + 54] << 8) | kept[38 + 55], 15);
}

// Loading another file ends the slide show: the timer is killed, the bank
// released, and a tick already on its way leaves the new picture alone. A
// refused file leaves the slide show running.
TEST_F(SpriteBankTest, NextFileEndsItRefusedFileDoesNot)
{
    Bytes bank = MakeSpriteBank(kPalette, {{32, 16, SpriteA}, {32, 16, SpriteB}});
    ASSERT_EQ(LoadBytes("show.asb", bank), 1);
    ASSERT_EQ(LoadBytes("bad.ani", Bytes(40, 0)), 0);
    ASSERT_EQ(LoadBytes("bad.asb", PutWord(bank, 2, 2)), 0);
    EXPECT_EQ(displayImage.animationKind, ANIMATION_SPRITE_BANK);
    EXPECT_NE(FindHostTimer(IDT_SPRITE_BANK), nullptr);
    Tick();
    ExpectShows(SpriteB, 32, 16);

    ASSERT_EQ(LoadBytes("next.pi1", MakeDegasFile(0, kOtherPalette, Backdrop)), 1);
    EXPECT_EQ(FindHostTimer(IDT_SPRITE_BANK), nullptr);
    EXPECT_EQ(displayImage.animationTimer, 0u);
    EXPECT_EQ(displayImage.fileBuffer.data, nullptr);
    std::vector<uint8_t> pixels(displayImage.bits, displayImage.bits + 32000);
    int redraws = hostWindow.redrawCount;
    Tick();
    EXPECT_EQ(memcmp(pixels.data(), displayImage.bits, pixels.size()), 0);
    EXPECT_EQ(hostWindow.redrawCount, redraws);
    EXPECT_EQ(FindHostTimer(IDT_SPRITE_BANK), nullptr);
}

// Every cut of a bank loads or is refused, and plays a loop, without
// reading past its end.
TEST_F(SpriteBankTest, EveryTruncationIsHandled)
{
    Bytes bank = MakeSpriteBank(kPalette, {{32, 16, SpriteA}, {48, 8, SpriteB}, {16, 4, SpriteC}}, 262);
    for (size_t length = 0; length <= bank.size(); length++) {
        Bytes cut(bank.begin(), bank.begin() + length);
        int shown = LoadBytes("cut.asb", cut);
        EXPECT_EQ(shown, length >= 38 + 262) << length;
        for (int i = 0; shown && i < 4; i++) Tick();
    }
}
