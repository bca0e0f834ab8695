// Art Director pictures and their palette sequence, with files built by the
// test: eight palettes whose every entry differs from every other, laid out
// as Art Director wrote them.
#include <string.h>
#include <sys/stat.h>

#include "formats/art_director.h"
#include "image/animation.h"
#include "formats/loader.h"
#include "res/resource.h"
#include "tests/native/test_support.h"

namespace {

// Entry i of palette p: red p, green i mod 8, blue from i's high bit, with
// the ignored bits 3, 7 and 11-15 set on odd entries.
uint16_t ArtColour(int p, int i)
{
    uint16_t word = (uint16_t)(((p & 7) << 8) | ((i & 7) << 4) | (i >> 3));
    return (i & 1) ? (uint16_t)(word | 0xF888) : word;
}

int Pixel(int x, int y) { return (x / 7 + y * 5 + (x ^ y)) % 16; }

enum { SHOWN_PALETTE_AT = 32286 };

// The screen, 8 palettes, then the display times and the number of the
// palette shown at saving (shown), the rest zeros.
Bytes MakeArtFile(int shown = 0)
{
    Bytes out = MakeStScreen(4, Pixel);
    for (int p = 0; p < 8; p++)
        for (int i = 0; i < 16; i++) PutWordBE(out, ArtColour(p, i));
    out.resize(32512, 0);
    out[SHOWN_PALETTE_AT] = (uint8_t)(shown >> 8);
    out[SHOWN_PALETTE_AT + 1] = (uint8_t)shown;
    return out;
}

// The number of the palette that entries 0-15 show now, or -1 when they
// are not exactly one of the file's palettes.
int ShownPalette()
{
    for (int p = 0; p < 8; p++) {
        int same = 1;
        for (int i = 0; i < 16 && same; i++) {
            uint16_t word = ArtColour(p, i);
            const RGBQUAD& e = displayImage.palette[i];
            same = e.rgbRed == StLevel(word >> 8) && e.rgbGreen == StLevel(word >> 4) && e.rgbBlue == StLevel(word) &&
                   e.rgbReserved == 0;
        }
        if (same) return p;
    }
    return -1;
}

}  // namespace

class ArtDirector : public CoreTest {};

TEST_F(ArtDirector, ShowsTheScreenWithPaletteZeroAndStartsTheSequence)
{
    ASSERT_EQ(LoadBytes("PICTURE.ART", MakeArtFile()), 1);
    const BITMAPINFOHEADER& h = displayImage.header;
    EXPECT_EQ(h.biWidth, 320);
    EXPECT_EQ(h.biHeight, -200);
    EXPECT_EQ(h.biBitCount, 4);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(displayImage.stPlanes, 4);
    EXPECT_EQ(displayImage.dataOffset, 0);
    EXPECT_EQ(displayImage.packing, 0);
    EXPECT_EQ(displayImage.isMediumRes, 0);
    EXPECT_EQ(displayImage.fileBuffer.data, nullptr);
    EXPECT_EQ(PixelsDifferingFrom(Pixel, 320, 200), 0);
    EXPECT_EQ(ShownPalette(), 0);
    EXPECT_EQ(artPaletteIndex, 0);
    EXPECT_EQ(displayImage.animationKind, ANIMATION_ART_CYCLE);
    const HostTimer* timer = FindHostTimer(IDT_ART_CYCLE);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->periodMs, 100u);
    EXPECT_EQ(displayImage.animationTimer, (unsigned)IDT_ART_CYCLE);
    EXPECT_EQ(hostWindow.outerWidth, 320 + hostWindow.frameWidth);
    EXPECT_EQ(hostWindow.outerHeight, 200 + hostWindow.frameHeight + hostWindow.statusHeight);
    EXPECT_GE(hostWindow.redrawCount, 1);
}

// Each tick re-arms the timer, shows the next palette whole and repaints;
// the pixels never change. After 7 comes 0 again: the zeros past the eight
// palettes are never shown, so the picture never turns black.
TEST_F(ArtDirector, TicksStepThroughTheEightPalettesInOrder)
{
    struct Case {
        int ticks;
        int wantPalette;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 7}, {8, 0}, {9, 1}, {17, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        ASSERT_EQ(LoadBytes("x.art", MakeArtFile()), 1);
        Bytes pixels(displayImage.bits, displayImage.bits + 32000);
        int arms = FindHostTimer(IDT_ART_CYCLE)->armCount;
        int redraws = hostWindow.redrawCount;
        for (int t = 0; t < c.ticks; t++) ASSERT_EQ(RouteAnimationTimer(IDT_ART_CYCLE), 1);
        EXPECT_EQ(ShownPalette(), c.wantPalette);
        EXPECT_EQ(artPaletteIndex, c.wantPalette);
        EXPECT_EQ(displayImage.animationFrame, c.wantPalette);
        EXPECT_EQ(FindHostTimer(IDT_ART_CYCLE)->armCount, arms + c.ticks);
        EXPECT_EQ(FindHostTimer(IDT_ART_CYCLE)->periodMs, 100u);
        EXPECT_EQ(hostWindow.redrawCount, redraws + c.ticks);
        EXPECT_EQ(memcmp(pixels.data(), displayImage.bits, pixels.size()), 0);
    }
}

TEST_F(ArtDirector, WithCyclingHeldOffPaletteZeroStaysAndNoTimerRuns)
{
    appState.cyclingAllowed = 0;
    ASSERT_EQ(LoadBytes("x.art", MakeArtFile()), 1);
    EXPECT_EQ(ShownPalette(), 0);
    EXPECT_EQ(displayImage.animationKind, ANIMATION_NONE);
    EXPECT_EQ(FindHostTimer(IDT_ART_CYCLE), nullptr);
    EXPECT_EQ(displayImage.animationTimer, 0u);
    // A stray tick changes nothing.
    int redraws = hostWindow.redrawCount;
    RouteAnimationTimer(IDT_ART_CYCLE);
    EXPECT_EQ(ShownPalette(), 0);
    EXPECT_EQ(hostWindow.redrawCount, redraws);
    EXPECT_EQ(FindHostTimer(IDT_ART_CYCLE), nullptr);
}

// The next picture stops the sequence: its timer is killed, and a tick that
// was already on its way leaves the new picture's palette alone.
TEST_F(ArtDirector, TheNextPictureStopsTheSequence)
{
    ASSERT_EQ(LoadBytes("x.art", MakeArtFile()), 1);
    RouteAnimationTimer(IDT_ART_CYCLE);
    const uint16_t degasPalette[16] = {0x123, 0x456};
    ASSERT_EQ(LoadBytes("x.pi1", MakeDegasFile(0, degasPalette, Pixel)), 1);
    EXPECT_EQ(FindHostTimer(IDT_ART_CYCLE), nullptr);
    EXPECT_EQ(displayImage.animationTimer, 0u);
    EXPECT_EQ(displayImage.animationKind, ANIMATION_NONE);
    RGBQUAD before[16];
    memcpy(before, displayImage.palette, sizeof before);
    int redraws = hostWindow.redrawCount;
    RouteAnimationTimer(IDT_ART_CYCLE);
    EXPECT_EQ(memcmp(before, displayImage.palette, sizeof before), 0);
    EXPECT_EQ(hostWindow.redrawCount, redraws);
    EXPECT_EQ(FindHostTimer(IDT_ART_CYCLE), nullptr);
}

TEST_F(ArtDirector, EqualPalettesKeepTheTimerRunningWithNothingVisibleChanging)
{
    Bytes file = MakeArtFile();
    for (int p = 1; p < 8; p++) std::copy(file.begin() + 32000, file.begin() + 32032, file.begin() + 32000 + 32 * p);
    ASSERT_EQ(LoadBytes("x.art", file), 1);
    for (int t = 0; t < 5; t++) RouteAnimationTimer(IDT_ART_CYCLE);
    EXPECT_EQ(ShownPalette(), 0);
    EXPECT_EQ(artPaletteIndex, 5);
    EXPECT_NE(FindHostTimer(IDT_ART_CYCLE), nullptr);
}

// The window starts from palette 0 whatever the file marks; a still of the
// picture takes the marked palette, and a mark past the eight palettes
// leaves palette 0.
TEST_F(ArtDirector, AStillShowsThePaletteTheFileMarksAsShown)
{
    struct Case {
        int shown;
        int wantStill;
    };
    const Case cases[] = {{0, 0}, {5, 5}, {7, 7}, {8, 0}, {0x105, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_EQ(LoadBytes("x.art", MakeArtFile(c.shown)), 1);
        EXPECT_EQ(ShownPalette(), 0);
        EXPECT_EQ(stillColours.count, c.wantStill ? 16 : 0);
        ShowStillColours();
        EXPECT_EQ(ShownPalette(), c.wantStill);
    }
    // The next picture forgets the mark.
    ASSERT_EQ(LoadBytes("x.art", MakeArtFile(5)), 1);
    ASSERT_EQ(LoadBytes("x.pi1", MakeDegasFile(0, kTestPalette, Pixel)), 1);
    EXPECT_EQ(stillColours.count, 0);
}

// Only the eight palettes are colours: a fourth bit in the bytes after
// them (display times, the mark, what some files hold beside) does not
// make the picture an STE one.
TEST_F(ArtDirector, BytesAfterThePalettesDoNotMarkSteColours)
{
    SetColourScale(COLOURS_HARDWARE);
    Bytes file = MakeArtFile(3);
    for (int p = 0; p < 8; p++)
        for (int i = 0; i < 16; i++) file[32000 + 32 * p + 2 * i] &= 0x07, file[32001 + 32 * p + 2 * i] &= 0x77;
    file[32265] = 0x4F;  // as in a real file, beside the display times
    ASSERT_EQ(LoadBytes("x.art", file), 1);
    EXPECT_EQ(PictureUsesSteColours(), 0);
    file[32000 + 32 * 7 + 1] |= 0x08;
    ASSERT_EQ(LoadBytes("x.art", file), 1);
    EXPECT_EQ(PictureUsesSteColours(), 1);
    SetColourScale(COLOURS_WINDOW);
}

TEST_F(ArtDirector, NoPixelMemoryLeavesNoSequenceRunning)
{
    hostWindow.failNextDib = 1;
    ASSERT_EQ(LoadBytes("x.art", MakeArtFile()), 1);
    EXPECT_EQ(displayImage.bits, nullptr);
    EXPECT_EQ(displayImage.animationKind, ANIMATION_NONE);
    EXPECT_EQ(FindHostTimer(IDT_ART_CYCLE), nullptr);
    EXPECT_STREQ(hostWindow.statusText, "Not enough memory to show this image");
}

// The corpus holds one picture both as an Art Director and as a Degas file
// with the same bitmap and palette: both must show the same.
TEST_F(ArtDirector, CorpusPictureMatchesItsDegasTwin)
{
    std::string art = std::string(PIXMOOR_CORPUS_DIR) + "/art/astronau.art";
    std::string degas = std::string(PIXMOOR_CORPUS_DIR) + "/degas/astronau.pi1";
    struct stat st;
    if (stat(art.c_str(), &st) != 0 || stat(degas.c_str(), &st) != 0) GTEST_SKIP() << "corpus pair absent";
    ASSERT_EQ(LoadImageFile(&degas[0]), 1);
    Bytes degasBits(displayImage.bits, displayImage.bits + 32000);
    RGBQUAD degasPalette[16];
    memcpy(degasPalette, displayImage.palette, sizeof degasPalette);
    ASSERT_EQ(LoadImageFile(&art[0]), 1);
    EXPECT_EQ(memcmp(degasBits.data(), displayImage.bits, 32000), 0);
    EXPECT_EQ(memcmp(degasPalette, displayImage.palette, sizeof degasPalette), 0);
}
