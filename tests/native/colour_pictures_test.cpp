// PhotoChrome, QuantumPaint, Paintworks, ComputerEyes and Spectrum 512
// extended pictures: files packed as their programs pack them show the
// drawn pixels in the colours each line names, and bad headers are refused
// with a reason before the shown picture goes.
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "formats/colour_pictures.h"
#include "formats/loader.h"
#include "tests/fixtures/colour_files.h"
#include "tests/native/test_support.h"

namespace {

// Bands with long runs, short runs and stretches without runs.
int Bands(int x, int y) { return y >= 80 && y < 100 ? (x * 7 + y * 3) % 16 : (y / 10 + x / 64) % 16; }
int MediumBands(int x, int y) { return Bands(x, y) & 3; }
int HighBands(int x, int y) { return Bands(x / 2, y / 4) & 1; }
int Flat(int, int) { return 5; }

// A colour word naming its set, palette and colour number.
uint16_t SetColour(int set, int entry) { return (uint16_t)((set % 8) << 8 | (entry / 16) << 4 | (entry % 8)); }

// The shown colour as 0xRRGGBB.
uint32_t Shown(int x, int y)
{
    uint8_t rgb[3];
    DisplayRgb(x, y, rgb);
    return (uint32_t)rgb[0] << 16 | rgb[1] << 8 | rgb[2];
}

uint32_t StRgb(uint16_t word) { return (uint32_t)StLevel(word >> 8) << 16 | StLevel(word >> 4) << 8 | StLevel(word); }

uint32_t Mix(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) out |= (((a >> shift & 255) + (b >> shift & 255) + 1) / 2) << shift;
    return out;
}

// The pixels of the 24-bit display image whose colour is not colour(x, y).
int PixelsNotShowing(uint32_t (*colour)(int x, int y), int width, int height)
{
    int wrong = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) wrong += Shown(x, y) != colour(x, y);
    return wrong;
}

}  // namespace

class ColourPictures : public CoreTest {};

// Every set of PhotoChrome colours the same three palettes: every pixel of
// lines 1-199 shows its colour number's word, line 0 is black.
uint16_t OnePalette(int, int entry) { return kTestPalette[entry % 16]; }
uint32_t BandsInTestPalette(int x, int y) { return y == 0 ? 0 : StRgb(kTestPalette[Bands(x, y)]); }

TEST_F(ColourPictures, PhotoChromeShowsItsBitmapPlaneByPlaneAndLineZeroBlack)
{
    Bytes file = MakePhotoChrome(Bands, OnePalette);
    ASSERT_EQ(LoadBytes("pic.pcs", file), 1);
    EXPECT_EQ(DisplayWidth(), 320);
    EXPECT_EQ(DisplayHeight(), 200);
    EXPECT_EQ(displayImage.header.biBitCount, 24);
    EXPECT_EQ(PixelsNotShowing(BandsInTestPalette, 320, 200), 0);
    EXPECT_EQ(displayImage.fileBuffer.data, nullptr);
}

// A line starts with the first palette of the set above it and ends with
// the first palette of its own set.
TEST_F(ColourPictures, PhotoChromeLinesStepThroughTheirPalettes)
{
    ASSERT_EQ(LoadBytes("pic.pcs", MakePhotoChrome(Flat, SetColour)), 1);
    for (int y : {1, 2, 100, 199}) {
        EXPECT_EQ(Shown(0, y), StRgb(SetColour(y - 1, 5))) << y;
        EXPECT_EQ(Shown(20, y), StRgb(SetColour(y - 1, 16 + 5))) << y;
        EXPECT_EQ(Shown(319, y), StRgb(SetColour(y, 5))) << y;
    }
}

// Two screens shown in turn: the eye sees the mean of their colours, and
// a part stored XORed with the first screen reads as the second screen.
uint16_t OtherPalette(int, int entry) { return (uint16_t)(0x777 - kTestPalette[(entry + 3) % 16]); }
int Stripes(int x, int y) { return (x / 8 + y) % 16; }
uint32_t BothScreens(int x, int y)
{
    if (y == 0) return 0;
    return Mix(StRgb(kTestPalette[Bands(x, y)]), StRgb((uint16_t)(0x777 - kTestPalette[(Stripes(x, y) + 3) % 16])));
}

TEST_F(ColourPictures, PhotoChromeTwoScreensMixWhetherStoredPlainOrXored)
{
    for (uint8_t mode : {0xFC, 0xFD, 0xFE, 0xFF}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(LoadBytes("two.pcs", MakePhotoChromeTwice(Bands, OnePalette, Stripes, OtherPalette, mode)), 1);
        EXPECT_EQ(PixelsNotShowing(BothScreens, 320, 200), 0);
    }
}

// Records of QuantumPaint's palettes: record 0 from the top, record 1 from
// line 120, record 2 not used though it names line 60.
const QuantumRecord* QuantumRecords()
{
    static QuantumRecord records[8] = {};
    for (int c = 0; c < 16; c++) {
        records[0].colours[c] = kTestPalette[c];
        records[1].colours[c] = (uint16_t)(0x777 - kTestPalette[c]);
        records[2].colours[c] = 0x123;
    }
    records[0] = {0, 0xFFFF, {}};
    for (int c = 0; c < 16; c++) records[0].colours[c] = kTestPalette[c];
    records[1].firstLine = 120, records[1].used = 0xFFFF;
    records[2].firstLine = 60, records[2].used = 0;
    for (int r = 3; r < 8; r++) records[r].firstLine = 300, records[r].used = 0xFFFF;
    return records;
}

uint32_t QuantumLow(int x, int y)
{
    uint16_t word = kTestPalette[Bands(x, y)];
    return StRgb(y < 120 ? word : (uint16_t)(0x777 - word));
}
uint32_t QuantumMedium(int x, int y)
{
    uint16_t word = kTestPalette[MediumBands(x, y)];
    return StRgb(y < 120 ? word : (uint16_t)(0x777 - word));
}

TEST_F(ColourPictures, QuantumPaintShowsEachLineInThePaletteOfItsRecord)
{
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "as it stands");
        ASSERT_EQ(LoadBytes("low.pbx", MakeQuantumPaint(0, QuantumRecords(), Bands, packed)), 1);
        EXPECT_EQ(DisplayWidth(), 320);
        EXPECT_EQ(PixelsNotShowing(QuantumLow, 320, 200), 0);
        ASSERT_EQ(LoadBytes("med.pbx", MakeQuantumPaint(1, QuantumRecords(), MediumBands, packed)), 1);
        EXPECT_EQ(DisplayWidth(), 640);
        EXPECT_EQ(displayImage.isMediumRes, 1);
        EXPECT_EQ(PixelsNotShowing(QuantumMedium, 640, 200), 0);
    }
}

// 32 colours a line: colour c's second word takes over at column 88 + 10c
// (6 earlier for an odd c); mode 0x81 mixes two sets.
uint16_t LineWords(int line, int entry) { return (uint16_t)((line % 8) << 8 | (entry % 8) << 4 | (entry / 16)); }

TEST_F(ColourPictures, QuantumPaintLineColoursSwitchAlongTheLine)
{
    ASSERT_EQ(LoadBytes("512.pbx", MakeQuantumLines(0x80, Flat, LineWords)), 1);
    for (int y : {0, 57, 199}) {
        EXPECT_EQ(Shown(0, y), StRgb(LineWords(y, 5))) << y;
        EXPECT_EQ(Shown(131, y), StRgb(LineWords(y, 5))) << y;
        EXPECT_EQ(Shown(132, y), StRgb(LineWords(y, 21))) << y;
        EXPECT_EQ(Shown(319, y), StRgb(LineWords(y, 21))) << y;
    }
    ASSERT_EQ(LoadBytes("4096.pbx", MakeQuantumLines(0x81, Flat, LineWords)), 1);
    EXPECT_EQ(Shown(0, 9), Mix(StRgb(LineWords(9, 5)), StRgb(LineWords(9, 37))));
    EXPECT_EQ(Shown(319, 9), Mix(StRgb(LineWords(9, 21)), StRgb(LineWords(9, 53))));
}

TEST_F(ColourPictures, PaintworksScreensPagesAndClipArtPackedOrNot)
{
    struct Case {
        const char* name;
        int resolution, kind;
        PixelFn pixel;
        int width, height;
    };
    const Case cases[] = {
        {"a.sc0", 0, 1, Bands, 320, 200},     {"a.cl1", 1, 2, MediumBands, 640, 200},
        {"a.sc2", 2, 1, HighBands, 640, 400}, {"a.pg0", 0, 0, Bands, 320, 400},
        {"a.pg1", 1, 0, MediumBands, 640, 400}, {"a.pg2", 2, 0, HighBands, 640, 800},
    };
    for (const Case& c : cases)
        for (bool packed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (packed ? " packed" : ""));
            ASSERT_EQ(LoadBytes(c.name, MakePaintworks(c.resolution, c.kind, packed, kTestPalette, c.pixel)), 1);
            ASSERT_EQ(DisplayWidth(), c.width);
            ASSERT_EQ(DisplayHeight(), c.height);
            EXPECT_EQ(displayImage.isMediumRes, c.resolution == 1);
            EXPECT_EQ(PixelsDifferingFrom(c.pixel, c.width, c.height), 0);
            if (c.resolution < 2) EXPECT_TRUE(ShowsStColour(displayImage.palette[7], kTestPalette[7]));
        }
    // Monochrome: black on white, or white on black where bit 0 of colour 0
    // is clear.
    uint16_t reversed[16] = {0x000, 0x777};
    ASSERT_EQ(LoadBytes("r.sc2", MakePaintworks(2, 1, false, reversed, HighBands)), 1);
    EXPECT_TRUE(ShowsStColour(displayImage.palette[0], 0x000));
    EXPECT_TRUE(ShowsStColour(displayImage.palette[1], 0x777));
    uint16_t normal[16] = {0x555, 0x000};
    ASSERT_EQ(LoadBytes("n.sc2", MakePaintworks(2, 1, false, normal, HighBands)), 1);
    EXPECT_TRUE(ShowsStColour(displayImage.palette[0], 0x777));
    EXPECT_TRUE(ShowsStColour(displayImage.palette[1], 0x000));
}

uint32_t EyesLow(int x, int y) { return (uint32_t)(x % 64) << 16 | (y % 64) << 8 | ((x + y) % 64); }
uint32_t EyesMedium(int x, int y) { return (uint32_t)(x % 32) << 16 | (y % 32) << 8 | ((x + 2 * y) % 32); }
uint32_t EyesGrey(int x, int y) { return (uint32_t)((x + 3 * y) % 190); }
uint8_t Full(unsigned value, unsigned top) { return (uint8_t)((value * 255 + top / 2) / top); }
uint32_t ShownLow(int x, int y)
{
    uint32_t c = EyesLow(x, y);
    return (uint32_t)Full(c >> 16, 63) << 16 | Full(c >> 8 & 255, 63) << 8 | Full(c & 255, 63);
}
uint32_t ShownMedium(int x, int y)
{
    uint32_t c = EyesMedium(x, y);
    return (uint32_t)Full(c >> 16, 31) << 16 | Full(c >> 8 & 255, 31) << 8 | Full(c & 255, 31);
}
uint32_t ShownGrey(int x, int y) { return 0x010101u * Full(EyesGrey(x, y), 189); }

TEST_F(ColourPictures, ComputerEyesColumnsBecomeFullRangeColours)
{
    ASSERT_EQ(LoadBytes("a.ce1", MakeComputerEyes(0, EyesLow)), 1);
    EXPECT_EQ(PixelsNotShowing(ShownLow, 320, 200), 0);
    ASSERT_EQ(LoadBytes("a.ce2", MakeComputerEyes(1, EyesMedium)), 1);
    EXPECT_EQ(displayImage.isMediumRes, 1);
    EXPECT_EQ(PixelsNotShowing(ShownMedium, 640, 200), 0);
    ASSERT_EQ(LoadBytes("a.ce3", MakeComputerEyes(2, EyesGrey)), 1);
    EXPECT_EQ(PixelsNotShowing(ShownGrey, 640, 400), 0);
}

// Lines 0 and 1 have no colours; line y shows set y - 2 as Spectrum 512
// shows a line: colour 5 in the set's first palette at the left edge and
// in its third at the right.
int EqualStart(int x, int y) { return y == 0 ? Flat(x, y) : (y < 16 ? 5 : Bands(x, y)); }
TEST_F(ColourPictures, SpectrumExtendedShowsEveryLineWithTheSetBelongingToIt)
{
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "as it stands");
        ASSERT_EQ(LoadBytes("long.spx", MakeSpectrumExtended(399, EqualStart, SetColour, packed)), 1);
        EXPECT_EQ(DisplayWidth(), 320);
        EXPECT_EQ(DisplayHeight(), 399);
        EXPECT_EQ(Shown(0, 0), 0u);
        EXPECT_EQ(Shown(319, 1), 0u);
        for (int y : {2, 3, 15}) {
            EXPECT_EQ(Shown(0, y), StRgb(SetColour(y - 2, 5))) << y;
            EXPECT_EQ(Shown(319, y), StRgb(SetColour(y - 2, 37))) << y;
        }
    }
}

// Headers that claim more than the file or a picture holds are refused
// with a reason, and the shown picture stays.
TEST_F(ColourPictures, BadHeadersAreRefusedWithAReason)
{
    Bytes spx = MakeSpectrumExtended(10, Bands, SetColour, true);
    Bytes spxLong = spx;
    spxLong[34] = 0x01;  // the graphics length (at 34) far past a picture
    Bytes eyes = MakeComputerEyes(1, EyesMedium);
    Bytes eyesUnknown = eyes;
    eyesUnknown[5] = 7;
    Bytes paint = MakePaintworks(0, 1, false, kTestPalette, Bands);
    Bytes paintBadResolution = paint;
    paintBadResolution[63] = 0x31;
    Bytes quantum = MakeQuantumPaint(0, QuantumRecords(), Bands, false);
    Bytes quantumMode = quantum;
    quantumMode[3] = 0x42;
    Bytes noise(64000);
    uint32_t seed = 12345;
    for (uint8_t& b : noise) b = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 24);
    noise[3] = 0;  // a mode byte QuantumPaint knows
    Bytes quantumNoZeros = quantum;
    quantumNoZeros[1] = 0x40;
    Bytes quantumOddColour = quantum;
    quantumOddColour[6] = 0x80;
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    const Case cases[] = {
        {"noise.pbx", noise, "Not a QuantumPaint picture"},
        {"nozeros.pbx", quantumNoZeros, "Not a QuantumPaint picture"},
        {"colour.pbx", quantumOddColour, "Not a QuantumPaint picture"},
        {"zeros.sc0", Bytes(44800, 0), "Not a Paintworks picture"},
        {"zeros.cl1", Bytes(64000, 0), "Not a Paintworks picture"},
        {"zeros.pg2", Bytes(128000, 0), "Not a Paintworks picture"},
        {"cut.ce2", Bytes(eyes.begin(), eyes.end() - 1), "The ComputerEyes picture is cut short"},
        {"odd.ce2", eyesUnknown, "Not a ComputerEyes picture"},
        {"huge.ce1", Concat({'E', 'Y', 'E', 'S', 0, 0}, Bytes(300000, 0)), "The file is too large for a ComputerEyes picture"},
        {"text.ce1", Bytes(30, 'E'), "Not a ComputerEyes picture"},
        {"cut.sc0", Bytes(paint.begin(), paint.end() - 1), "The Paintworks picture is cut short"},
        {"odd.sc0", paintBadResolution, "Not a Paintworks picture"},
        {"cut.pbx", Bytes(quantum.begin(), quantum.end() - 1), "The QuantumPaint picture is cut short"},
        {"odd.pbx", quantumMode, "Not a QuantumPaint picture"},
        {"text.pcs", Bytes(100, 'x'), "Not a PhotoChrome picture"},
        {"huge.pcs", Concat({0x01, 0x40, 0x00, 0xC8}, Bytes(300000, 0)), "The file is too large for a PhotoChrome picture"},
        {"cut.spx", Bytes(spx.begin(), spx.end() - 1), "The extended Spectrum 512 picture is cut short"},
        {"long.spx", spxLong, "The extended Spectrum 512 picture's size is out of bounds"},
        {"text.spx", Bytes(100, 'x'), "Not an extended Spectrum 512 picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(LoadBytes("shown.pi1", MakeDegasFile(0, kTestPalette, Bands)), 1);
        uint8_t* bits = displayImage.bits;
        hostWindow.statusText[0] = 0;
        EXPECT_EQ(LoadBytes(c.name, c.file), 0);
        EXPECT_STREQ(hostWindow.statusText, c.reason);
        EXPECT_EQ(displayImage.bits, bits);
    }
}

// The later rules only see files the first rules refuse: a Spectrum-sized
// file named .pcs is still decided by the first rules.
TEST_F(ColourPictures, LaterRulesComeAfterTheFirstOnes)
{
    Bytes pcs = MakePhotoChrome(Bands, OnePalette);
    LoadChoice choice = ChooseLoadRule("x.pcs", pcs.data(), (uint32_t)pcs.size());
    ASSERT_NE(choice.format, nullptr);
    EXPECT_STREQ(choice.format->name, "PhotoChrome");
    Bytes degas = MakeDegasFile(0, kTestPalette, Bands);
    choice = ChooseLoadRule("x.pi1.pcs", degas.data(), (uint32_t)degas.size());
    ASSERT_NE(choice.format, nullptr);
    EXPECT_STREQ(choice.format->name, "Degas");
}

// The corpus's .spx pictures (among the STE files) show at their full height.
TEST_F(ColourPictures, CorpusSpectrumExtendedPicturesShow)
{
    std::string dir = std::string(PIXMOOR_CORPUS_DIR) + "/ste";
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) GTEST_SKIP() << dir << " is absent";
    int shown = 0;
    for (const std::string& name : ListFolder(dir)) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".spx") != 0) continue;
        std::string path = dir + "/" + name;
        ASSERT_EQ(LoadImageFile(&path[0]), 1) << name;
        EXPECT_GT(DisplayHeight(), 200) << name;
        shown++;
    }
    EXPECT_GT(shown, 0);
}
