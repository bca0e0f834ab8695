// MultiPalette pictures: each mode's colour writes land at their columns,
// the three colour depths and the extra bit show as the machine shows
// them, two screens mix, and bad headers are refused with a reason.
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "formats/colour_pictures.h"
#include "formats/loader.h"
#include "tests/fixtures/colour_files.h"
#include "tests/native/test_support.h"

namespace {

uint32_t Shown(int x, int y)
{
    uint8_t rgb[3];
    DisplayRgb(x, y, rgb);
    return (uint32_t)rgb[0] << 16 | rgb[1] << 8 | rgb[2];
}

uint32_t Rgb(unsigned red, unsigned green, unsigned blue) { return red << 16 | green << 8 | blue; }

uint32_t Mix(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) out |= (((a >> shift & 255) + (b >> shift & 255) + 1) / 2) << shift;
    return out;
}

// 9-bit colours (red, green, blue of 3 bits) that differ from slot to slot
// on a line and are never black.
unsigned NineBits(int screen, int line, int slot) { return (unsigned)((slot * 9 + line * 5 + screen * 100) % 511 + 1); }
uint32_t NineBitsShown(int screen, int line, int slot)
{
    unsigned v = NineBits(screen, line, slot);
    return Rgb(((v >> 6) & 7) * 36, ((v >> 3) & 7) * 36, (v & 7) * 36);
}

int gColourNumber = 0;
int OneColourNumber(int, int) { return gColourNumber; }
int ColourOne(int, int) { return 1; }
int ColourSeven(int, int) { return 7; }
int ColourEight(int, int) { return 8; }

unsigned gStored = 0;
unsigned StoredValue(int, int, int) { return gStored; }

const int BLACK = -1, LAST_LINE = 100;  // slot LAST_LINE + k: the line above's slot k

}  // namespace

class MultiPalette : public CoreTest {};

// Where the colours of a line reach colour number c: the first column that
// shows a slot and the column before it.
TEST_F(MultiPalette, EachModesWritesLandAtTheirColumns)
{
    const struct Case {
        uint8_t mode;
        int colour, x, y, slot;
    } cases[] = {
        // Mode 1: colour 0 black, colours 1-15 slots 0-14, then two passes.
        {1, 0, 0, 5, BLACK},   {1, 0, 9, 5, BLACK},   {1, 0, 10, 5, 15},     {1, 0, 169, 5, 15},
        {1, 0, 170, 5, BLACK}, {1, 0, 319, 5, BLACK}, {1, 1, 0, 5, 0},       {1, 1, 13, 5, 0},
        {1, 1, 14, 5, 16},     {1, 1, 173, 5, 16},    {1, 1, 174, 5, 31},    {1, 2, 29, 9, 1},
        {1, 2, 30, 9, 17},     {1, 15, 153, 9, 14},   {1, 15, 154, 9, 30},   {1, 15, 313, 198, 30},
        {1, 15, 314, 198, 45}, {1, 15, 319, 0, 45},
        // Mode 2: the blitter's write every 8 pixels from column 5.
        {2, 0, 4, 7, BLACK},   {2, 0, 5, 7, 15},      {2, 0, 132, 7, 15},    {2, 0, 133, 7, 31},
        {2, 0, 260, 7, 31},    {2, 0, 261, 7, BLACK}, {2, 1, 0, 7, 0},       {2, 1, 12, 7, 0},
        {2, 1, 13, 7, 16},     {2, 1, 141, 7, 32},    {2, 1, 268, 7, 32},    {2, 1, 269, 7, 47},
        {2, 7, 316, 198, 38},  {2, 7, 317, 198, 53},  {2, 8, 319, 0, 39},    {2, 15, 124, 3, 14},
        {2, 15, 125, 3, 30},   {2, 15, 253, 3, 46},
        // Mode 3: slot k to colour (k + 6) mod 16; colours 0-5 start a line
        // with the line above's last slots.
        {3, 6, 0, 4, 0},       {3, 6, 93, 4, 0},      {3, 6, 94, 4, 16},     {3, 6, 265, 4, 16},
        {3, 6, 266, 4, 32},    {3, 6, 415, 4, 32},    {3, 0, 0, 4, LAST_LINE + 42},
        {3, 0, 69, 4, LAST_LINE + 42},                {3, 0, 70, 4, 10},     {3, 0, 242, 4, 26},
        {3, 0, 313, 4, 26},    {3, 0, 314, 4, 42},    {3, 0, 0, 0, BLACK},   {3, 5, 89, 272, LAST_LINE + 47},
        {3, 5, 90, 272, 15},   {3, 5, 334, 272, 47},  {3, 15, 0, 1, 9},      {3, 15, 130, 1, 25},
        {3, 15, 302, 1, 41},   {3, 15, 415, 1, 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << (int)c.mode << " colour " << c.colour << " x " << c.x << " y "
                                        << c.y);
        gColourNumber = c.colour;
        ASSERT_EQ(LoadBytes("pic.mpp", MakeMultiPalette(c.mode, 0, {}, OneColourNumber, nullptr, NineBits)), 1);
        uint32_t expected = c.slot == BLACK ? 0
                            : c.slot >= LAST_LINE ? NineBitsShown(0, c.y - 1, c.slot - LAST_LINE)
                                                  : NineBitsShown(0, c.y, c.slot);
        EXPECT_EQ(Shown(c.x, c.y), expected);
    }
}

// Every mode's size, and the bitmap: a picture whose colour numbers follow
// the columns shows its first line's colours in order.
TEST_F(MultiPalette, ModesShowTheirSizeAtTwentyFourBits)
{
    const struct {
        uint8_t mode;
        int width, height;
    } cases[] = {{1, 320, 199}, {2, 320, 199}, {3, 416, 273}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.mode);
        ASSERT_EQ(LoadBytes("pic.mpp", MakeMultiPalette(c.mode, 1, {'M', 'P', 'P', 'H', 0, 0}, ColourOne, nullptr,
                                                        NineBits)),
                  1);
        EXPECT_EQ(DisplayWidth(), c.width);
        EXPECT_EQ(DisplayHeight(), c.height);
        EXPECT_EQ(displayImage.header.biBitCount, 24);
        EXPECT_EQ(displayImage.fileBuffer.data, nullptr);
    }
}

// One stored colour through each depth, in the window's colours and the
// machine's: ST colours, STE colours (the fourth bit the lowest), and the
// extra bit that raises a gun a step on every other frame (the eye sees
// the mean, rounded up; a gun at its top stays there).
TEST_F(MultiPalette, ColourDepthsShowAsTheMachineShowsThem)
{
    const struct Case {
        uint8_t flags;
        unsigned stored;
        uint32_t window, hardware;
        int ste;
    } cases[] = {
        {0, 0x159, Rgb(180, 108, 36), Rgb(182, 109, 36), 0},
        {1, 0x9A3, Rgb(36, 72, 108), Rgb(51, 85, 102), 1},
        {3, 0x4000 | 0x9A3, Rgb(54, 72, 108), Rgb(60, 85, 102), 1},
        {3, 0x7FFF, Rgb(252, 252, 252), Rgb(255, 255, 255), 1},
        {3, 0x1000 | 0x00E, Rgb(0, 0, 234), Rgb(0, 0, 230), 1},
        {2, 0x400 | 0x159, Rgb(180, 126, 36), Rgb(182, 128, 36), 0},
        {2, 0x1FF, Rgb(252, 252, 252), Rgb(255, 255, 255), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << (int)c.flags << " colour " << c.stored);
        gStored = c.stored;
        Bytes file = MakeMultiPalette(1, c.flags, {}, ColourOne, nullptr, StoredValue);
        SetColourScale(COLOURS_WINDOW);
        ASSERT_EQ(LoadBytes("pic.mpp", file), 1);
        EXPECT_EQ(Shown(0, 100), c.window);
        EXPECT_EQ(PictureUsesSteColours(), c.ste);
        SetColourScale(COLOURS_HARDWARE);
        ASSERT_EQ(LoadBytes("pic.mpp", file), 1);
        EXPECT_EQ(Shown(0, 100), c.hardware);
        SetColourScale(COLOURS_WINDOW);
    }
}

// Two screens, each with its own colours and bitmap, show as their mean:
// colours 7 and 8 at the left edge, slots 6 and 7 (modes 1 and 2) or 1
// and 2 (mode 3).
TEST_F(MultiPalette, TwoScreensShowAsTheirMean)
{
    for (uint8_t mode : {1, 2, 3}) {
        SCOPED_TRACE((int)mode);
        ASSERT_EQ(LoadBytes("two.mpp", MakeMultiPalette(mode, 4, {'x', 'y'}, ColourSeven, ColourEight, NineBits)), 1);
        int first = mode == 3 ? 1 : 6;
        for (int y : {0, 100, 198})
            EXPECT_EQ(Shown(0, y), Mix(NineBitsShown(0, y, first), NineBitsShown(1, y, first + 1))) << y;
    }
}

// Headers that claim more than the file holds, modes that are not shown and
// other files are refused with a reason before the shown picture goes.
TEST_F(MultiPalette, BadHeadersAreRefusedWithAReason)
{
    Bytes whole = MakeMultiPalette(2, 1, {}, ColourOne, nullptr, NineBits);
    Bytes hugeExtra = whole;
    PutLongBE(hugeExtra, 8, 0xFFFFFFFAu);  // 12 more passes 2^32
    Bytes oneScreen = MakeMultiPalette(3, 5, {}, ColourOne, ColourEight, NineBits);
    oneScreen.resize(oneScreen.size() / 2);
    Bytes tooLarge = whole;
    tooLarge.resize(MULTIPALETTE_LARGEST_FILE + 1);
    const struct {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"mode0.mpp", MakeMultiPalette(0, 1, {}, ColourOne, nullptr, NineBits), "MultiPalette pictures are not shown"},
        {"mode4.mpp", MakeMultiPalette(4, 1, {}, ColourOne, nullptr, NineBits), "Not a MultiPalette picture"},
        {"text.mpp", Bytes(5000, 'x'), "Not a MultiPalette picture"},
        {"head.mpp", Bytes(whole.begin(), whole.begin() + 11), "The MultiPalette picture is cut short"},
        {"short.mpp", Bytes(whole.begin(), whole.end() - 1), "The MultiPalette picture is cut short"},
        {"extra.mpp", hugeExtra, "The MultiPalette picture is cut short"},
        {"half.mpp", oneScreen, "The MultiPalette picture is cut short"},
        {"large.mpp", tooLarge, "The file is too large for a MultiPalette picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(LoadBytes("shown.pi1", MakeDegasFile(0, kTestPalette, ColourOne)), 1);
        uint8_t* bits = displayImage.bits;
        hostWindow.statusText[0] = 0;
        EXPECT_EQ(LoadBytes(c.name, c.file), 0);
        EXPECT_STREQ(hostWindow.statusText, c.reason);
        EXPECT_EQ(displayImage.bits, bits);
    }
}

// The corpus's pictures show at their mode's size, in STE colours.
TEST_F(MultiPalette, CorpusPicturesShow)
{
    std::string dir = std::string(PIXMOOR_CORPUS_DIR) + "/mpp";
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) GTEST_SKIP() << dir << " is absent";
    int shown = 0;
    for (const std::string& name : ListFolder(dir)) {
        SCOPED_TRACE(name);
        Bytes file = ReadFileBytes(dir + "/" + name);
        std::string path = dir + "/" + name;
        ASSERT_EQ(LoadImageFile(&path[0]), 1);
        EXPECT_EQ(DisplayWidth(), file[3] == 3 ? 416 : 320);
        EXPECT_EQ(DisplayHeight(), file[3] == 3 ? 273 : 199);
        EXPECT_EQ(PictureUsesSteColours(), file[4] & 1);
        shown++;
    }
    EXPECT_EQ(shown, 8);
}
