// A cycling NeoChrome picture in the real main window: the window timer
// rotates its palette, the pixels stay, and loading another file stops it.
#include <windows.h>
#include <string.h>

#include <vector>

#include "app/app_state.h"
#include "image/display_image.h"
#include "res/resource.h"
#include "tests/windows/window_test_support.h"

namespace {


// Colour number x / 20: sixteen bands of 20 pixels.
int BandPixel(int x, int) { return x / 20; }

// A NeoChrome file cycling entries 1-7 upwards every 20 ms.
Bytes CyclingNeoFile()
{
    Bytes out(128, 0);
    for (int i = 0; i < 16; i++) out[4 + 2 * i] = (uint8_t)(kTestPalette[i] >> 8), out[5 + 2 * i] = (uint8_t)kTestPalette[i];
    out[48] = 0x80, out[49] = 0x17, out[50] = 0x80, out[51] = 0x01;
    Bytes screen = MakeStScreen(4, BandPixel);
    out.insert(out.end(), screen.begin(), screen.end());
    return out;
}

// Handles messages for about ms milliseconds, timer messages included.
void PumpFor(DWORD ms)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) PumpMessages();
}

// Handles messages until the palette differs from before, for at most ms
// milliseconds (a loaded machine may deliver the first ticks late).
// Returns 1 when it changed.
int PumpUntilThePaletteChanges(const RGBQUAD (&before)[16], DWORD ms)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        PumpMessages();
        if (memcmp(before, displayImage.palette, sizeof before) != 0) return 1;
    }
    return 0;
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

TEST(NeoChromeWindow, TimerRotatesThePaletteAndLeavesThePixels)
{
    ResetView();
    ASSERT_EQ(OpenPicture(WriteTempFile("cycle.neo", CyclingNeoFile())), 1);
    ASSERT_EQ(displayImage.animationKind, ANIMATION_NEO_CYCLE);
    ASSERT_NE(displayImage.animationTimer, 0u);
    std::vector<uint8_t> pixels(displayImage.bits, displayImage.bits + 32000);
    RGBQUAD before[16];
    memcpy(before, displayImage.palette, sizeof before);
    // Band 3 (x 60-79) shows colour 3 until the cycle moves it.
    EXPECT_EQ(ShownColour(70, 10), PaletteColour(3));

    EXPECT_TRUE(PumpUntilThePaletteChanges(before, 3000)) << "no tick rotated the palette";
    EXPECT_EQ(memcmp(before, displayImage.palette, sizeof(RGBQUAD)), 0) << "entry 0 lies outside the cycle";
    EXPECT_EQ(memcmp(before + 8, displayImage.palette + 8, 8 * sizeof(RGBQUAD)), 0) << "entries 8-15 lie outside";
    EXPECT_EQ(memcmp(pixels.data(), displayImage.bits, pixels.size()), 0) << "the cycle changed pixels";
    // What the window shows follows the palette, not the pixels.
    UpdateWindow(appState.mainWindow);
    EXPECT_EQ(ShownColour(70, 10), PaletteColour(3));
}

TEST(NeoChromeWindow, LoadingAnotherFileKillsTheTimer)
{
    ResetView();
    ASSERT_EQ(OpenPicture(WriteTempFile("cycle.neo", CyclingNeoFile())), 1);
    ASSERT_NE(displayImage.animationTimer, 0u);
    ASSERT_EQ(OpenPicture(WriteTempFile("next.pi1", LowPicture())), 1);
    EXPECT_EQ(displayImage.animationTimer, 0u);
    EXPECT_EQ(displayImage.animationKind, ANIMATION_NONE);
    RGBQUAD before[16];
    memcpy(before, displayImage.palette, sizeof before);
    PumpFor(200);
    EXPECT_EQ(memcmp(before, displayImage.palette, sizeof before), 0) << "a tick reached the next picture";
    // No timer of that id is left to kill.
    EXPECT_FALSE(KillTimer(appState.mainWindow, IDT_NEO_CYCLE));
}
