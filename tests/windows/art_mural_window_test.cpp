// Art Director and mural pictures in the real main window: the palette
// sequence runs on the window timer, and a mural finds its companion
// palette file beside it on the Windows file system, whatever its case.
#include <windows.h>
#include <string.h>

#include <vector>

#include "app/app_state.h"
#include "formats/art_director.h"
#include "image/display_image.h"
#include "res/resource.h"
#include "tests/windows/window_test_support.h"

namespace {

int Bands(int x, int) { return x / 20; }

// Palette p gives every entry the grey level p mod 8, red p div 8.
Bytes ArtFile()
{
    Bytes out = MakeStScreen(4, Bands);
    for (int p = 0; p < 16; p++)
        for (int i = 0; i < 16; i++) PutWordBE(out, (unsigned)(((p >> 3) << 8) | ((p & 7) << 4) | (i & 7)));
    return out;
}

void PumpFor(DWORD ms)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) PumpMessages();
}

COLORREF ShownColour(int x, int y)
{
    HDC dc = GetDC(appState.mainWindow);
    COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(appState.mainWindow, dc);
    return colour;
}

COLORREF PaletteColour(int index)
{
    const RGBQUAD& q = displayImage.palette[index];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

}  // namespace

TEST(ArtDirectorWindow, TheTimerStepsThePalettesAndTheWindowShowsThem)
{
    ResetView();
    ASSERT_EQ(OpenPicture(WriteTempFile("steps.art", ArtFile())), 1);
    ASSERT_EQ(displayImage.animationKind, ANIMATION_ART_CYCLE);
    ASSERT_NE(displayImage.animationTimer, 0u);
    std::vector<uint8_t> pixels(displayImage.bits, displayImage.bits + 32000);
    EXPECT_EQ(artPaletteIndex, 0);
    PumpFor(450);
    // A step every 100 ms: some went by, and timers are never early.
    EXPECT_GE(artPaletteIndex, 1);
    EXPECT_LE(artPaletteIndex, 5);
    EXPECT_EQ(memcmp(pixels.data(), displayImage.bits, pixels.size()), 0) << "a step changed pixels";
    UpdateWindow(appState.mainWindow);
    EXPECT_EQ(ShownColour(70, 10), PaletteColour(3));
    EXPECT_EQ(displayImage.palette[3].rgbGreen, (BYTE)(36 * (artPaletteIndex & 7)));

    ASSERT_EQ(OpenPicture(WriteTempFile("next.pi1", LowPicture())), 1);
    EXPECT_EQ(displayImage.animationTimer, 0u);
    RGBQUAD before[16];
    memcpy(before, displayImage.palette, sizeof before);
    PumpFor(250);
    EXPECT_EQ(memcmp(before, displayImage.palette, sizeof before), 0) << "a step reached the next picture";
    EXPECT_FALSE(KillTimer(appState.mainWindow, IDT_ART_CYCLE));
}

TEST(MuralWindow, CompanionPaletteIsFoundWhateverItsCase)
{
    ResetView();
    Bytes palette;
    for (int pen = 0; pen < 16; pen++) {
        PutWordBE(palette, 1000);  // red full
        PutWordBE(palette, (unsigned)(pen * 60));
        PutWordBE(palette, 0);
    }
    WriteTempFile("town.pal", palette);
    std::string mural = WriteTempFile("TOWN.MUR", MakeStScreen(4, Bands));
    ASSERT_EQ(OpenPicture(mural), 1);
    // Pen 1 sets register 15, pen 2 register 1.
    EXPECT_EQ(PaletteColour(15), RGB(252, 15, 0));
    EXPECT_EQ(PaletteColour(1), RGB(252, 30, 0));
    UpdateWindow(appState.mainWindow);
    EXPECT_EQ(ShownColour(310, 10), PaletteColour(15));

    std::string alone = WriteTempFile("alone.mur", MakeStScreen(4, Bands));
    ASSERT_EQ(OpenPicture(alone), 1);
    EXPECT_EQ(PaletteColour(0), RGB(252, 252, 252));
    EXPECT_EQ(PaletteColour(1), RGB(0, 0, 0));
}
