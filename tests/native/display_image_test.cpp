// Window fit, release of the shown picture and the shared decoder steps.
#include "image/platform.h"
#include "res/resource.h"
#include "tests/native/test_support.h"

class DisplayImageTest : public CoreTest {
protected:
    // The client area the host window has now, minus the status bar.
    int PictureWidth() { return hostWindow.outerWidth - hostWindow.frameWidth; }
    int PictureHeight() { return hostWindow.outerHeight - hostWindow.frameHeight - hostWindow.statusHeight; }
};

TEST_F(DisplayImageTest, FitShowsThePictureAtZoomAboveTheStatusBar)
{
    struct Case {
        int width, height, medium, zoom, aspect, wantWidth, wantHeight;
    };
    const Case cases[] = {
        {320, 200, 0, 1, 1, 320, 200},  {320, 200, 0, 2, 1, 640, 400},  {640, 200, 1, 1, 1, 640, 400},
        {640, 200, 1, 2, 1, 1280, 800}, {640, 200, 1, 1, 0, 640, 200},  {640, 200, 1, 2, 0, 1280, 400},
        {640, 400, 0, 1, 1, 640, 400},  {640, 400, 0, 2, 0, 1280, 800},
    };
    for (const Case& c : cases) {
        appState.zoom = c.zoom;
        appState.aspectCorrection = c.aspect;
        ShareViewWithCore();
        displayImage.isMediumRes = c.medium;
        displayImage.header.biWidth = c.width;
        displayImage.header.biHeight = -c.height;
        FitWindowToImage(c.width, -c.height);
        EXPECT_EQ(PictureWidth(), c.wantWidth) << c.width << "x" << c.height << " zoom " << c.zoom;
        EXPECT_EQ(PictureHeight(), c.wantHeight) << c.width << "x" << c.height << " zoom " << c.zoom;
    }
}

TEST_F(DisplayImageTest, BeginFillsTheTopDownHeaderAndCreatesPixelMemory)
{
    ASSERT_EQ(BeginDisplayImage(640, 400, 1, 1, 34), 1);
    const BITMAPINFOHEADER& h = displayImage.header;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 640);
    EXPECT_EQ(h.biHeight, -400);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 1);
    EXPECT_EQ(h.biCompression, (DWORD)BI_RGB);
    EXPECT_EQ(h.biSizeImage, 0u);
    EXPECT_EQ(h.biXPelsPerMeter, 1);
    EXPECT_EQ(h.biYPelsPerMeter, 1);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(displayImage.hasBitmap, 1);
    EXPECT_EQ(displayImage.stPlanes, 1);
    EXPECT_EQ(displayImage.dataOffset, 34);
    EXPECT_EQ(displayImage.packing, 0);
    EXPECT_NE(displayImage.bits, nullptr);
    EXPECT_EQ(DisplayImageSize(), 32000u);
}

TEST_F(DisplayImageTest, BeginWithoutPixelMemoryReleasesTheFileAndSaysSo)
{
    displayImage.fileBuffer.data = (uint8_t*)malloc(10);
    displayImage.fileBuffer.length = 10;
    hostWindow.failNextDib = 1;
    EXPECT_EQ(BeginDisplayImage(320, 200, 4, 4, 34), 0);
    EXPECT_EQ(displayImage.bits, nullptr);
    EXPECT_EQ(displayImage.fileBuffer.data, nullptr);
    EXPECT_STREQ(hostWindow.statusText, "Not enough memory to show this image");
}

TEST_F(DisplayImageTest, UnloadDeletesTheDibAndKillsTheTimer)
{
    ASSERT_EQ(BeginDisplayImage(320, 200, 4, 4, 34), 1);
    displayImage.animationTimer = PlatformSetTimer(IDT_NEO_CYCLE, 100);
    displayImage.animationKind = ANIMATION_NEO_CYCLE;
    ASSERT_NE(FindHostTimer(IDT_NEO_CYCLE), nullptr);
    UnloadImage();
    EXPECT_EQ(hostWindow.dibCount, 0);
    EXPECT_EQ(displayImage.bits, nullptr);
    EXPECT_EQ(displayImage.bitmap, nullptr);
    EXPECT_EQ(FindHostTimer(IDT_NEO_CYCLE), nullptr);
    EXPECT_EQ(displayImage.animationTimer, 0u);
    EXPECT_EQ(displayImage.animationKind, ANIMATION_NEO_CYCLE);  // the next decoder sets it
    EXPECT_EQ(displayImage.hasBitmap, 1);
}

TEST_F(DisplayImageTest, UnloadOfASpriteBankReleasesTheKeptFile)
{
    displayImage.fileBuffer.data = (uint8_t*)malloc(10);
    displayImage.fileBuffer.length = 10;
    displayImage.animationKind = ANIMATION_SPRITE_BANK;
    UnloadImage();
    EXPECT_EQ(displayImage.fileBuffer.data, nullptr);
}

TEST_F(DisplayImageTest, UnloadWithNothingShownDoesNothing)
{
    UnloadImage();
    EXPECT_EQ(hostWindow.dibCount, 0);
    EXPECT_EQ(displayImage.animationTimer, 0u);
}
