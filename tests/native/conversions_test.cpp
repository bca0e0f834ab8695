// ST colour words, bit-plane conversion and byte swapping.
#include <stdlib.h>

#include "tests/native/test_support.h"

class Conversions : public CoreTest {};

TEST_F(Conversions, StColourWordsBecomeLevelsTimes36)
{
    struct Case {
        uint16_t word;
        uint8_t red, green, blue;
    };
    const Case cases[] = {
        {0x0777, 252, 252, 252},  // the ST's white is 252, never 255
        {0x0000, 0, 0, 0},
        {0x0700, 252, 0, 0},
        {0x0F00, 252, 0, 0},  // bit 11 ignored: the same red as 0x0700
        {0x0070, 0, 252, 0},
        {0x0007, 0, 0, 252},
        {0x0888, 0, 0, 0},  // bits 3, 7 and 11 ignored
        {0xF123, 36, 72, 108},  // bits 12-15 ignored
        {0x0456, 144, 180, 216},
    };
    for (const Case& c : cases) {
        SetStPaletteEntry(5, c.word);
        const RGBQUAD& e = displayImage.palette[5];
        EXPECT_EQ(e.rgbRed, c.red) << std::hex << c.word;
        EXPECT_EQ(e.rgbGreen, c.green) << std::hex << c.word;
        EXPECT_EQ(e.rgbBlue, c.blue) << std::hex << c.word;
        EXPECT_EQ(e.rgbReserved, 0);
    }
}

TEST_F(Conversions, PaletteIndexOutsideTheStRangeWritesNothing)
{
    displayImage.palette[16].rgbRed = 1;
    SetStPaletteEntry(16, 0x0777);
    SetStPaletteEntry(-1, 0x0777);
    EXPECT_EQ(displayImage.palette[16].rgbRed, 1);
}

// The colour number of pixel k of a group, taken bit by bit from the planes.
static int ReferencePixel(const uint8_t* group, int planes, int k)
{
    int colour = 0;
    for (int p = 0; p < planes; p++) {
        unsigned word = (group[2 * p] << 8) | group[2 * p + 1];
        colour |= ((word >> (15 - k)) & 1) << p;
    }
    return colour;
}

static void ExpectMatchesReference(const Bytes& screen, const Bytes& bits, int planes)
{
    int groupBytes = 2 * planes;
    for (size_t g = 0; g < screen.size() / groupBytes; g++)
        for (int k = 0; k < 16; k++) {
            uint8_t byte = bits[8 * g + k / 2];
            int got = (k & 1) ? byte & 15 : byte >> 4;
            ASSERT_EQ(got, ReferencePixel(&screen[groupBytes * g], planes, k)) << "group " << g << " pixel " << k;
        }
}

TEST_F(Conversions, LowResolutionPlaneZeroLeftmostBitIsPixelZeroColourOne)
{
    Bytes screen(ST_SCREEN_BYTES, 0), bits(ST_SCREEN_BYTES, 0xEE);
    screen[0] = 0x80;
    PlanesToChunkyLow(bits.data(), screen.data());
    EXPECT_EQ(bits[0], 0x10);
    for (int i = 1; i < 8; i++) EXPECT_EQ(bits[i], 0) << i;
}

TEST_F(Conversions, LowResolutionEachPlaneGivesItsBit)
{
    // Plane p's word 0x0001 sets bit p of pixel 15 only.
    for (int p = 0; p < 4; p++) {
        Bytes screen(ST_SCREEN_BYTES, 0), bits(ST_SCREEN_BYTES, 0xEE);
        screen[2 * p + 1] = 0x01;
        PlanesToChunkyLow(bits.data(), screen.data());
        EXPECT_EQ(bits[7], 1 << p) << "plane " << p;
        EXPECT_EQ(bits[6], 0);
    }
}

TEST_F(Conversions, RandomScreensMatchBitByBitConversion)
{
    srand(7);
    Bytes screen(ST_SCREEN_BYTES);
    for (uint8_t& b : screen) b = (uint8_t)rand();
    Bytes low(ST_SCREEN_BYTES), medium(2 * ST_SCREEN_BYTES);
    PlanesToChunkyLow(low.data(), screen.data());
    PlanesToChunkyMedium(medium.data(), screen.data());
    ExpectMatchesReference(screen, low, 4);
    ExpectMatchesReference(screen, medium, 2);
}

TEST_F(Conversions, MediumResolutionGivesColoursZeroToThree)
{
    Bytes screen(ST_SCREEN_BYTES, 0xFF), bits(2 * ST_SCREEN_BYTES, 0);
    PlanesToChunkyMedium(bits.data(), screen.data());
    for (uint8_t b : bits) ASSERT_EQ(b, 0x33);
}

TEST_F(Conversions, SwapBytes)
{
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes16(0x00FF), 0xFF00);
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
    EXPECT_EQ(SwapBytes32(0xFF000001u), 0x010000FFu);
}
