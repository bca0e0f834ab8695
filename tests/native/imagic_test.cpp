// Imagic: stored and packed screens of the three resolutions, each form of
// the runs written by hand, frames laid over a base picture found beside
// them, the refusals and the cuts.
#include <stdio.h>
#include <string.h>

#include "formats/loader.h"
#include "formats/paint_formats.h"
#include "image/platform_host.h"
#include "tests/fixtures/imagic_files.h"
#include "tests/native/test_support.h"

namespace {

// Blank on the left (long runs across whole columns), bands of 8 lines
// (runs of 8, whose count 7 is the fixtures' escape byte), and noise.
int Low(int x, int y)
{
    if (x < 96) return 0;
    if (y >= 120 && y < 140) return (x * 7 + y * 3) % 16;
    return (y / 8 + x / 48) & 15;
}
int Medium(int x, int y) { return Low(x / 2, y) & 3; }
int High(int x, int y) { return Low(x / 2, y / 2) & 1; }

int Frame(int x, int y) { return x >= 160 && x < 200 && y >= 50 && y < 90 ? (x + y) % 16 : Low(x, y); }
int SecondFrame(int x, int y) { return y >= 150 && y < 160 ? 3 : Frame(x, y); }

class Imagic : public CoreTest {
protected:
    int LoadPath(const std::string& path)
    {
        std::string given = path;
        return LoadImageFile(&given[0]);
    }
};

TEST_F(Imagic, StoredAndPackedScreensOfEachResolution)
{
    struct Case {
        int resolution;
        PixelFn pixel;
        int width, height, bitCount;
    } cases[] = {
        {0, Low, 320, 200, 4},
        {1, Medium, 640, 200, 4},
        {2, High, 640, 400, 1},
    };
    for (const Case& c : cases) {
        for (ImagicPacking packing : {IMAGIC_STORED, IMAGIC_PACKED, IMAGIC_OWN_RUNS}) {
            SCOPED_TRACE(testing::Message() << "resolution " << c.resolution << " packing " << packing);
            Bytes file = MakeImagic(c.resolution, c.pixel, packing);
            ASSERT_EQ(LoadBytes("x.ic" + std::to_string(c.resolution + 1), file), 1);
            EXPECT_EQ(DisplayWidth(), c.width);
            EXPECT_EQ(DisplayHeight(), c.height);
            EXPECT_EQ(displayImage.header.biBitCount, c.bitCount);
            EXPECT_EQ(PixelsDifferingFrom(c.pixel, c.width, c.height), 0);
            EXPECT_EQ(displayImage.isMediumRes, c.resolution == 1);
            if (c.resolution < 2) {
                EXPECT_TRUE(ShowsStColour(displayImage.palette[1], kTestPalette[1]));
                EXPECT_TRUE(ShowsStColour(displayImage.palette[3], kTestPalette[3]));
            } else {
                // Colour 0 of the test palette, 0x000, has bit 0 clear: white
                // on black.
                EXPECT_TRUE(ShowsStColour(displayImage.palette[0], 0));
                EXPECT_TRUE(ShowsStColour(displayImage.palette[1], 0x777));
            }
        }
    }
}

TEST_F(Imagic, HighResolutionShowsBlackOnWhiteWhenColourZeroHasBitZeroSet)
{
    Bytes file = MakeImagic(2, High, IMAGIC_PACKED);
    for (uint16_t colour : {0x777, 0x001}) {
        file[6] = (uint8_t)(colour >> 8);
        file[7] = (uint8_t)colour;
        ASSERT_EQ(LoadBytes("x.ic3", file), 1);
        EXPECT_TRUE(ShowsStColour(displayImage.palette[0], 0x777));
        EXPECT_TRUE(ShowsStColour(displayImage.palette[1], 0));
    }
}

// The first column bytes of a high-resolution screen, whose pixel memory is
// the screen byte for byte: column byte k is screen byte (k % 200) * 160 +
// k / 200.
Bytes FirstColumnBytes(size_t count)
{
    Bytes out;
    for (size_t k = 0; k < count; k++) out.push_back(displayImage.bits[(k % 200) * 160 + k / 200]);
    return out;
}

Bytes Repeat(uint8_t b, size_t n) { return Bytes(n, b); }

TEST_F(Imagic, EachFormOfTheRuns)
{
    const uint8_t E = 0xE5;
    // A base screen of 0x5A bytes, for the forms that take bytes from it.
    Bytes base = FinishImagic(Concat(ImagicHeader(2, kTestPalette, nullptr, false, 0, 0), Repeat(0x5A, 32000)));
    struct Case {
        const char* name;
        uint8_t form;  // 2: a frame's runs, 0xFF: a picture's own
        Bytes runs;
        Bytes want;    // the first column bytes; the rest are the base's
    } cases[] = {
        {"literals", 2, {0x11, 0x22}, {0x11, 0x22}},
        {"the escape twice", 2, {E, E, 0x33}, {E, 0x33}},
        {"a run", 2, {E, 3, 0xAA, 0x44}, Concat(Repeat(0xAA, 4), {0x44})},
        {"a run of 256", 2, {E, 255, 0xAB}, Repeat(0xAB, 256)},
        {"a short run through the long form", 2, {E, 0, 5, 0xBB, 0x44}, Concat(Repeat(0xBB, 6), {0x44})},
        {"a long run", 2, {E, 1, 0, 2, 0xCC}, Repeat(0xCC, 259)},
        {"a long run of three 1s", 2, {E, 1, 1, 1, 0, 16, 0xDD, 0x44}, Concat(Repeat(0xDD, 785), {0x44})},
        {"the mark shows nothing", 2, {0x01, E, 2, 2, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0x33}, {0x01, 0x33}},
        {"bytes of the base", 2, {0x01, E, 2, 4, 0x02}, Concat(Concat({0x01}, Repeat(0x5A, 5)), {0x02})},
        {"a long stretch of the base", 2, {E, 2, 1, 1, 0, 3, 0x02}, Concat(Repeat(0x5A, 516), {0x02})},
        {"the end", 2, {0x01, E, 2, 0, 0x44}, {0x01, 0x5A}},
        {"a run of 3 in a picture's own runs", 0xFF, {E, 2, 0x77, 0x44}, {0x77, 0x77, 0x77, 0x44}},
        {"a run longer than the screen stops at its end", 2, Concat(Concat({E}, Repeat(1, 130)), {0, 0, 0xEE}),
         Repeat(0xEE, 32000)},
        // Runs cut short or of no known form end the picture there.
        {"a run without its byte", 2, {0x01, E, 3}, {0x01, 0x5A}},
        {"the 1s ending in another byte", 2, {0x01, E, 1, 5, 0, 0xCC}, {0x01, 0x5A}},
        {"a long run without its byte", 2, {0x01, E, 1, 0, 2}, {0x01, 0x5A}},
        {"a mark cut short", 2, {0x01, E, 2, 2, 1, 2}, {0x01, 0x5A}},
    };
    std::string basePath = WriteTempFile("BASE.IC3", base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = Concat(ImagicHeader(2, kTestPalette, "BASE", true, c.form, E), c.runs);
        ASSERT_EQ(LoadPath(WriteTempFile("frame.ic3", FinishImagic(file))), 1);
        Bytes want = c.want;
        if (want.size() < 32000) want.push_back(0x5A);
        EXPECT_EQ(FirstColumnBytes(want.size()), want);
    }
}

TEST_F(Imagic, AFrameIsLaidOverItsBasePicture)
{
    Bytes baseScreen = MakeStScreen(4, Low);
    Bytes base = MakeImagic(0, Low, IMAGIC_PACKED);
    struct Case {
        const char* baseFile;  // as written beside the frame
        const char* named;     // in the frame's header
        const char* frameFile;
    } cases[] = {
        {"film.ic1", "FILM.IC1", "film_2.ic1"},
        // No extension: the frame's own.
        {"FILM.IC1", "FILM", "FILM_2.IC1"},
        // Another letter case than the header's.
        {"Film.ic1", "FILM.IC1", "film_2.ic1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseFile);
        std::string dir = TempDir();
        WriteTempFile(c.baseFile, base);
        std::string frame = WriteTempFile(c.frameFile, MakeImagicFrame(0, Frame, baseScreen, c.named));
        ResetHostWindow();
        ASSERT_EQ(LoadPath(frame), 1);
        EXPECT_EQ(PixelsDifferingFrom(Frame, 320, 200), 0);
        EXPECT_STREQ(hostWindow.statusText, "");
        remove((dir + "/" + c.baseFile).c_str());
        remove(frame.c_str());
    }
}

TEST_F(Imagic, AFrameOfAFrameTakesFromBoth)
{
    Bytes firstScreen = MakeStScreen(4, Low);
    WriteTempFile("a.ic1", MakeImagic(0, Low, IMAGIC_STORED));
    WriteTempFile("b.ic1", MakeImagicFrame(0, Frame, firstScreen, "A"));
    std::string last = WriteTempFile("c.ic1", MakeImagicFrame(0, SecondFrame, MakeStScreen(4, Frame), "B"));
    ASSERT_EQ(LoadPath(last), 1);
    EXPECT_EQ(PixelsDifferingFrom(SecondFrame, 320, 200), 0);
}

// Frame k of a film draws its own line k over the frames before it.
int filmFrames = 0;
int Film(int x, int y) { return y < filmFrames ? (x / 16 + y) % 15 + 1 : Low(x, y); }

TEST_F(Imagic, AFilmOfFramesEachOnTheOneBefore)
{
    filmFrames = 0;
    WriteTempFile("f0.ic1", MakeImagic(0, Film, IMAGIC_PACKED));
    std::string last;
    for (int k = 1; k <= 40; k++) {
        Bytes before = MakeStScreen(4, Film);
        filmFrames = k;
        std::string base = "F" + std::to_string(k - 1);
        last = WriteTempFile("f" + std::to_string(k) + ".ic1", MakeImagicFrame(0, Film, before, base.c_str()));
    }
    ASSERT_EQ(LoadPath(last), 1);
    EXPECT_EQ(PixelsDifferingFrom(Film, 320, 200), 0);
    EXPECT_STREQ(hostWindow.statusText, "");
}

int ZeroWhereTheBaseWas(int x, int y) { return x >= 160 && x < 200 && y >= 50 && y < 90 ? Frame(x, y) : 0; }

TEST_F(Imagic, AMissingBaseLeavesItsPartsBlankAndSaysSo)
{
    Bytes screen = MakeStScreen(4, Low);
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"GONE.IC1", "Base picture GONE.IC1 not found: what this frame takes from it is left blank"},
        // A frame named as its own base is cut after a few rounds.
        {"SELF.IC1", "Too many base pictures: what the last takes from its base is left blank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetHostWindow();
        bool self = strcmp(c.name, "SELF.IC1") == 0;
        std::string path = WriteTempFile(self ? "self.ic1" : "frame.ic1", MakeImagicFrame(0, Frame, screen, c.name));
        ASSERT_EQ(LoadPath(path), 1);
        if (!self) {
            EXPECT_EQ(PixelsDifferingFrom(ZeroWhereTheBaseWas, 320, 200), 0);
        }
        EXPECT_STREQ(hostWindow.statusText, c.text);
    }
}

TEST_F(Imagic, RefusalsAndCuts)
{
    struct Case {
        const char* name;
        Bytes file;
        const char* text;
    } cases[] = {
        {"x.ic1", {'I', 'M', 'D', 'X', 0, 0}, "Not an Imagic picture"},
        {"x.ic1", Concat({'I', 'M', 'D', 'C', 0, 3}, Bytes(70, 0)), "Not an Imagic picture"},
        {"x.ic1", Concat({'I', 'M', 'D', 'C', 1, 0}, Bytes(70, 0)), "Not an Imagic picture"},
        {"x.ic2", {'I', 'M', 'D', 'C', 0, 1}, "The Imagic picture is cut short"},
    };
    for (const Case& c : cases) {
        ResetHostWindow();
        EXPECT_EQ(LoadBytes(c.name, c.file), 0);
        EXPECT_STREQ(hostWindow.statusText, c.text);
    }
    // A stored screen must be whole; packed runs show as far as they go.
    Bytes stored = MakeImagic(0, Low, IMAGIC_STORED);
    ResetHostWindow();
    EXPECT_EQ(LoadBytes("x.ic1", Bytes(stored.begin(), stored.end() - 1)), 0);
    EXPECT_STREQ(hostWindow.statusText, "The Imagic picture is cut short");
    Bytes header = ImagicHeader(0, kTestPalette, nullptr, true, 2, 7);
    EXPECT_EQ(LoadBytes("x.ic1", Bytes(header.begin(), header.end() - 1)), 0);
    EXPECT_EQ(LoadBytes("x.ic1", header), 1);
    EXPECT_EQ(PixelsDifferingFrom([](int, int) { return 0; }, 320, 200), 0);
}

}  // namespace
