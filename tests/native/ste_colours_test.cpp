// The colours of ST colour words: the window's levels (times 36), and the
// machine's own levels that the converter can ask for, with pictures that
// use the STE's fourth bit anywhere in their palettes read as STE colours.
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "formats/loader.h"
#include "formats/paletteless.h"
#include "tests/native/test_support.h"

namespace {

int Ramp(int x, int) { return x / 20; }

Bytes DegasOf(const uint16_t palette[16]) { return MakeDegasFile(0, palette, Ramp); }

void ExpectEntry(int index, int red, int green, int blue)
{
    const RGBQUAD& e = displayImage.palette[index];
    EXPECT_EQ(e.rgbRed, red) << "entry " << index;
    EXPECT_EQ(e.rgbGreen, green) << "entry " << index;
    EXPECT_EQ(e.rgbBlue, blue) << "entry " << index;
}

}  // namespace

class SteColours : public CoreTest {
protected:
    void TearDown() override
    {
        SetColourScale(COLOURS_WINDOW);
        CoreTest::TearDown();
    }
};

TEST_F(SteColours, TheWindowShowsEveryLevelTimes36AndIgnoresTheFourthBit)
{
    uint16_t palette[16];
    for (int i = 0; i < 16; i++) palette[i] = (uint16_t)(i << 8 | (15 - i) << 4 | (i ^ 5));
    ASSERT_EQ(LoadBytes("ste.pi1", DegasOf(palette)), 1);
    EXPECT_EQ(PictureUsesSteColours(), 1);
    for (int i = 0; i < 16; i++) ExpectEntry(i, (i & 7) * 36, ((15 - i) & 7) * 36, ((i ^ 5) & 7) * 36);
}

TEST_F(SteColours, HardwareLevelsOfStAndSteColourWords)
{
    SetColourScale(COLOURS_HARDWARE);
    // An ST palette: the eight levels at v * 255 / 7, rounded.
    const int stLevels[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    uint16_t st[16];
    for (int i = 0; i < 16; i++) st[i] = (uint16_t)((i & 7) << 8 | (7 - (i & 7)) << 4 | (i / 2));
    ASSERT_EQ(LoadBytes("st.pi1", DegasOf(st)), 1);
    EXPECT_EQ(PictureUsesSteColours(), 0);
    for (int i = 0; i < 16; i++) ExpectEntry(i, stLevels[i & 7], stLevels[7 - (i & 7)], stLevels[i / 2]);

    // One word with a fourth bit makes the whole palette STE: bit 3 is the
    // lowest of four bits, so 0x8 is level 1, 0x1 level 2, 0x7 level 14.
    uint16_t ste[16];
    for (int i = 0; i < 16; i++) ste[i] = st[i];
    ste[15] = 0x0008;
    ASSERT_EQ(LoadBytes("ste.pi1", DegasOf(ste)), 1);
    EXPECT_EQ(PictureUsesSteColours(), 1);
    for (int i = 0; i < 15; i++) ExpectEntry(i, 34 * (i & 7), 34 * (7 - (i & 7)), 34 * (i / 2));
    ExpectEntry(15, 0, 0, 17);
    const struct {
        uint16_t word;
        int red, green, blue;
    } words[] = {{0x0FFF, 255, 255, 255}, {0x0888, 17, 17, 17}, {0x0F80, 255, 17, 0}, {0xF999, 51, 51, 51}};
    for (const auto& w : words) {
        SCOPED_TRACE(w.word);
        SetStPaletteEntry(3, w.word);
        ExpectEntry(3, w.red, w.green, w.blue);
    }

    // The mark is the picture's: the next plain picture is ST again.
    ASSERT_EQ(LoadBytes("st.pi1", DegasOf(st)), 1);
    EXPECT_EQ(PictureUsesSteColours(), 0);
    ExpectEntry(7, 255, 0, 109);
}

// A medium-resolution picture shows colours 0-3 only: a fourth bit in the
// other twelve entries leaves it an ST picture, one in the four it shows
// makes it an STE one. Low resolution counts all sixteen.
TEST_F(SteColours, MediumResolutionCountsTheFourColoursItShows)
{
    SetColourScale(COLOURS_HARDWARE);
    uint16_t palette[16] = {0x777, 0x555, 0x222, 0x000};
    for (int i = 4; i < 16; i++) palette[i] = 0x199;  // a fourth bit in red
    struct Case {
        int resolution;
        int steEntry;  // an entry of 0-3 given a fourth bit, -1 none
        int wantSte;
    } cases[] = {{1, -1, 0}, {1, 2, 1}, {0, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.resolution) + " " + std::to_string(c.steEntry));
        uint16_t words[16];
        memcpy(words, palette, sizeof words);
        if (c.steEntry >= 0) words[c.steEntry] |= 0x0008;
        ASSERT_EQ(LoadBytes(c.resolution ? "x.pi2" : "x.pi1", MakeDegasFile(c.resolution, words, Ramp)), 1);
        EXPECT_EQ(PictureUsesSteColours(), c.wantSte);
        ExpectEntry(1, c.wantSte ? 170 : 182, c.wantSte ? 170 : 182, c.wantSte ? 170 : 182);
    }
}

TEST_F(SteColours, EveryPaletteOfTheFileCounts)
{
    SetColourScale(COLOURS_HARDWARE);
    // An Art Director file whose last palette alone uses a fourth bit shows
    // its first palette at STE levels too.
    Bytes art = MakeStScreen(4, Ramp);
    for (int p = 0; p < 8; p++)
        for (int i = 0; i < 16; i++) PutWordBE(art, p == 7 && i == 15 ? 0x0800 : 0x0777);
    art.resize(32512, 0);
    ASSERT_EQ(LoadBytes("x.art", art), 1);
    ExpectEntry(0, 238, 238, 238);
    art[32000 + 7 * 32 + 30] = 0x07;
    ASSERT_EQ(LoadBytes("x.art", art), 1);
    ExpectEntry(0, 255, 255, 255);

    // A Spectrum 512 picture with a fourth bit in its last line's colours.
    auto steLast = [](int line, int entry) -> uint16_t { return line == 199 && entry == 47 ? 0x0008 : 0x0700; };
    Bytes spu = MakeSpu(Ramp, steLast);
    ASSERT_EQ(LoadBytes("x.spu", spu), 1);
    EXPECT_EQ(PictureUsesSteColours(), 1);
    uint8_t rgb[3];
    DisplayRgb(0, 1, rgb);
    EXPECT_EQ(rgb[0], 238);
}

TEST_F(SteColours, MuralIntensitiesAndTheTwoColourPalette)
{
    const struct {
        unsigned intensity;
        int window, hardware;
    } cases[] = {{1000, 252, 255}, {999, 251, 254}, {500, 126, 127}, {0, 0, 0}, {1200, 252, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intensity);
        SetColourScale(COLOURS_WINDOW);
        EXPECT_EQ(VdiIntensityLevel(c.intensity), c.window);
        SetColourScale(COLOURS_HARDWARE);
        EXPECT_EQ(VdiIntensityLevel(c.intensity), c.hardware);
    }
    // Light on black: 252 in the window, the machine's full white otherwise.
    SetColourScale(COLOURS_HARDWARE);
    ASSERT_EQ(LoadBytes("x.doo", Bytes(32000, 0x0F)), 1);
    ExpectEntry(0, 255, 255, 255);
    ExpectEntry(1, 0, 0, 0);
    SetColourScale(COLOURS_WINDOW);
    ASSERT_EQ(LoadBytes("x.doo", Bytes(32000, 0x0F)), 1);
    ExpectEntry(0, 252, 252, 252);
}

TEST_F(SteColours, RealSteFilesShowInTheWindowsColoursAndAreJudgedSte)
{
    std::string folder = std::string(PIXMOOR_CORPUS_DIR) + "/ste";
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) GTEST_SKIP() << folder << " is absent";
    int shown = 0;
    for (const std::string& name : ListFolder(folder)) {
        SCOPED_TRACE(name);
        Bytes file = ReadFileBytes(folder + "/" + name);
        std::string path = folder + "/" + name;
        if (name.find(".spx") != std::string::npos) {
            // Spectrum 512's extended form: colours per line at 24 bits.
            EXPECT_EQ(LoadImageFile(&path[0]), 1);
            EXPECT_EQ(PictureUsesSteColours(), 1);
            continue;
        }
        ASSERT_EQ(LoadImageFile(&path[0]), 1);
        EXPECT_EQ(PictureUsesSteColours(), 1);
        // NeoChrome's palette is at 4, the Degas ones' at 2.
        size_t at = name.find(".NEO") != std::string::npos ? 4 : 2;
        for (int i = 0; i < 16; i++) {
            unsigned word = file[at + 2 * i] << 8 | file[at + 2 * i + 1];
            EXPECT_TRUE(ShowsStColour(displayImage.palette[i], (uint16_t)word)) << i;
        }
        shown++;
    }
    EXPECT_GT(shown, 30);
}
