// ST colour words, bit-plane conversion and byte swapping.
#include <stdlib.h>

#include "image/decode_memory.h"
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

// Converts the whole of screen by planes (4 or 2) into bits; returns the
// conversion's result.
static int Convert(const Bytes& screen, Bytes& bits, int planes)
{
    ByteReader reader = MakeReader(screen.data(), screen.size());
    return planes == 4 ? PlanesToChunkyLow(bits.data(), bits.size(), &reader)
                       : PlanesToChunkyMedium(bits.data(), bits.size(), &reader);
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
    Convert(screen, bits, 4);
    EXPECT_EQ(bits[0], 0x10);
    for (int i = 1; i < 8; i++) EXPECT_EQ(bits[i], 0) << i;
}

TEST_F(Conversions, LowResolutionEachPlaneGivesItsBit)
{
    // Plane p's word 0x0001 sets bit p of pixel 15 only.
    for (int p = 0; p < 4; p++) {
        Bytes screen(ST_SCREEN_BYTES, 0), bits(ST_SCREEN_BYTES, 0xEE);
        screen[2 * p + 1] = 0x01;
        Convert(screen, bits, 4);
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
    EXPECT_EQ(Convert(screen, low, 4), 1);
    EXPECT_EQ(Convert(screen, medium, 2), 1);
    ExpectMatchesReference(screen, low, 4);
    ExpectMatchesReference(screen, medium, 2);
}

TEST_F(Conversions, MediumResolutionGivesColoursZeroToThree)
{
    Bytes screen(ST_SCREEN_BYTES, 0xFF), bits(2 * ST_SCREEN_BYTES, 0);
    Convert(screen, bits, 2);
    for (uint8_t b : bits) ASSERT_EQ(b, 0x33);
}

// A screen cut short converts what it holds and reads the rest as zeros; a
// room smaller than the picture takes the whole groups that fit. Either way
// nothing outside the reader or the room is touched.
TEST_F(Conversions, CutScreensAndSmallRoomsStayInsideTheirBounds)
{
    struct Case {
        int planes;
        size_t screenBytes;  // how much of a screen of 0xFF bytes the reader holds
        size_t room;         // pixel bytes the conversion may write
    };
    const Case cases[] = {
        {4, 32000, 32000}, {4, 31999, 32000}, {4, 5, 32000}, {4, 0, 32000}, {4, 32000, 100},
        {2, 32000, 64000}, {2, 31997, 64000}, {2, 3, 64000}, {2, 32000, 9},  {4, 40000, 32000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.planes << " planes, " << c.screenBytes << " bytes, room " << c.room);
        Bytes screen(c.screenBytes, 0xFF);
        const size_t guard = 16;
        Bytes bits(c.room + guard, 0xEE);
        ByteReader reader = MakeReader(screen.data(), screen.size());
        int whole = c.planes == 4 ? PlanesToChunkyLow(bits.data(), c.room, &reader)
                                  : PlanesToChunkyMedium(bits.data(), c.room, &reader);
        size_t pixelBytes = c.planes == 4 ? 32000 : 64000;
        EXPECT_EQ(whole, c.screenBytes >= 32000 && c.room >= pixelBytes);
        EXPECT_EQ(reader.overrun, c.screenBytes < 32000 ? 1 : 0);
        EXPECT_EQ(reader.position, c.screenBytes < 32000 ? c.screenBytes : 32000u);
        // Every pixel byte of a whole group that the screen holds is all
        // colour 15 (or 3); the first group the screen lacks in full is not.
        size_t groupBytes = 2 * c.planes;
        size_t full = c.screenBytes / groupBytes * 8;
        uint8_t lit = c.planes == 4 ? 0xFF : 0x33;
        size_t written = c.room / 8 * 8;
        for (size_t i = 0; i < written; i++) {
            if (i < full) {
                ASSERT_EQ(bits[i], lit) << i;
            } else if (i >= full + 8) {
                ASSERT_EQ(bits[i], 0) << i;
            }
        }
        for (size_t i = written; i < bits.size(); i++) ASSERT_EQ(bits[i], 0xEE) << "written past the groups that fit at " << i;
    }
}

TEST_F(Conversions, ScreenToPixelsConvertsByPlaneCountIntoThePictureOnly)
{
    // A screen whose every plane word is 0x8000: pixel 0 of each group has
    // every plane's bit; high resolution copies the bytes as they are.
    Bytes screen(ST_SCREEN_BYTES, 0);
    for (size_t i = 0; i < screen.size(); i += 2) screen[i] = 0x80;
    struct Case {
        int planes;
        uint8_t firstByte;
    };
    for (const Case& c : {Case{4, 0xF0}, Case{2, 0x30}, Case{1, 0x80}}) {
        ASSERT_EQ(BeginStScreenImage(c.planes, 34), 1);
        ByteReader reader = MakeReader(screen.data(), screen.size());
        EXPECT_EQ(StScreenToPixels(&reader, c.planes), 1) << c.planes;
        EXPECT_EQ(displayImage.bits[0], c.firstByte) << c.planes;
        EXPECT_EQ(displayImage.bits[DisplayImageSize() - 8], c.firstByte) << c.planes;
        UnloadImage();
    }
    // A picture smaller than the screen (the host marks pixel memory 0xA5
    // and ASan watches its end) takes only its own bytes.
    ASSERT_EQ(BeginDisplayImage(16, 2, 4, 4, 0), 1);
    ByteReader reader = MakeReader(screen.data(), screen.size());
    EXPECT_EQ(StScreenToPixels(&reader, 4), 0);
    EXPECT_EQ(displayImage.bits[0], 0xF0);
}

TEST_F(Conversions, SwapBytes)
{
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes16(0x00FF), 0xFF00);
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
    EXPECT_EQ(SwapBytes32(0xFF000001u), 0x010000FFu);
}

TEST_F(Conversions, PeekHandsOutAPointerOnlyWhenTheBytesRemain)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    ByteReader reader = MakeReader(bytes, sizeof bytes);
    Skip(&reader, 2);
    struct Case { size_t count; int given; } cases[] = {{0, 1}, {4, 1}, {5, 0}, {(size_t)-1, 0}};
    for (const Case& c : cases) {
        const uint8_t* p = Peek(&reader, c.count);
        EXPECT_EQ(p != nullptr, c.given) << c.count;
        if (p) EXPECT_EQ(p, bytes + 2);
    }
    // Looking never moves the reader nor marks it.
    EXPECT_EQ(reader.position, 2u);
    EXPECT_EQ(reader.overrun, 0);
    Skip(&reader, 4);
    EXPECT_EQ(Peek(&reader, 1), nullptr);
    EXPECT_NE(Peek(&reader, 0), nullptr);
}

TEST_F(Conversions, DecodeMemoryRefusesSizesThatWrapOrPassTheCap)
{
    struct Case { uint64_t count, size, extra; int given; } cases[] = {
        {100, 320, 34, 1},
        {0, 0, 0, 1},                          // an empty block is still a block
        {DECODE_MEMORY_CAP / 2 + 1, 2, 0, 0},  // one byte past the cap
        {DECODE_MEMORY_CAP / 2, 2, 1, 0},      // the cap passed by the extra bytes
        {1ull << 32, 1ull << 32, 0, 0},        // wraps to 0 in 64 bits
        {0x100000001ull, 0xFFFFFFFFull, 0, 0}, // wraps to a small size
        {1, 1, ~0ull, 0},
    };
    for (const Case& c : cases) {
        void* block = AllocateDecodeMemory(c.count, c.size, c.extra, ALLOCATE_UNFILLED);
        EXPECT_EQ(block != nullptr, c.given) << c.count << " x " << c.size << " + " << c.extra;
        free(block);
    }
    uint8_t* zeroed = (uint8_t*)AllocateDecodeMemory(3, 7, 1, ALLOCATE_ZEROED);
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 22; i++) EXPECT_EQ(zeroed[i], 0) << i;
    free(zeroed);
}
