// Sprite banks and NeoChrome animations in the real main window, on real
// window timers: they play; loading another file stops their timers and
// frees what they keep; a refused file leaves them (and a NeoChrome colour
// cycle) running.
#include <windows.h>
#include <string.h>

#include <vector>

#include "app/app_state.h"
#include "formats/neo_animation.h"
#include "formats/sprite_bank.h"
#include "image/display_image.h"
#include "res/resource.h"
#include "tests/windows/window_test_support.h"

namespace {

const uint16_t kPalette[16] = {0x000, 0x700, 0x070, 0x007, 0x770, 0x077, 0x707, 0x777,
                               0x111, 0x300, 0x030, 0x003, 0x531, 0x246, 0x642, 0x555};

int SpriteA(int x, int y) { return 1 + (x + y) % 7; }
int SpriteB(int x, int y) { return 8 + (x / 2 + y) % 7; }
int Backdrop(int x, int y) { return (x / 10 + y / 10) % 16; }
int FramePixel(int frame, int x, int y) { return (x + y + frame) % 5 == 0 ? 0 : 1 + (frame * 5 + y) % 15; }

void PumpFor(DWORD ms)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        PumpMessages();
        Sleep(1);
    }
}

std::vector<uint8_t> Pixels() { return std::vector<uint8_t>(displayImage.bits, displayImage.bits + 32000); }

struct PaletteCopy {
    RGBQUAD entries[16];
};
PaletteCopy Palette()
{
    PaletteCopy p;
    memcpy(p.entries, displayImage.palette, sizeof p.entries);
    return p;
}
bool Same(const PaletteCopy& a, const PaletteCopy& b) { return memcmp(a.entries, b.entries, sizeof a.entries) == 0; }

// Handles messages for up to ms milliseconds and says whether the pixels
// (or the palette) were seen to differ from how they were at the start.
// A loop of frames may come back to the first, so they are looked at
// after every message round, not once at the end.
bool PixelsChangeWithin(DWORD ms)
{
    std::vector<uint8_t> start = Pixels();
    DWORD begin = GetTickCount();
    while (GetTickCount() - begin < ms) {
        PumpMessages();
        if (Pixels() != start) return true;
    }
    return false;
}
bool PaletteChangesWithin(DWORD ms)
{
    PaletteCopy start = Palette();
    DWORD begin = GetTickCount();
    while (GetTickCount() - begin < ms) {
        PumpMessages();
        if (!Same(Palette(), start)) return true;
    }
    return false;
}

Bytes Bank() { return MakeSpriteBank(kPalette, {{32, 16, SpriteA}, {32, 16, SpriteB}}); }

// A four-frame animation every 40 ms over a picture cycling 1-7 every 20 ms.
std::string WriteCyclingAnimation()
{
    WriteTempFile("DANCE.NEO", MakeNeoChromeFile(kPalette, Backdrop, 0x17, 0x8001));
    return WriteTempFile("DANCE.ANI", MakeNeoAnimationFile(MakeAniFields(16, 20, 64, 40, 4, 2), FramePixel));
}

// Files that the loader refuses before it releases the shown picture.
std::vector<std::string> RefusedFiles()
{
    Bytes badBank = Bank();
    badBank[2] = 0, badBank[3] = 4;  // records shorter than their header
    return {WriteTempFile("refused.asb", badBank), WriteTempFile("refused.ani", Bytes(64, 0x11)),
            WriteTempFile("empty.ani", MakeNeoAnimationFile(MakeAniFields(16, 20, 1, 1, 0, 2), FramePixel)),
            WriteTempFile("refused.xyz", LowPicture())};
}

// Opens another picture and checks that neither timer is left and that no
// tick reaches the new picture.
void ExpectEndedByNextPicture(const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(OpenPicture(WriteTempFile("next.pi1", LowPicture())), 1);
    EXPECT_EQ(displayImage.animationTimer, 0u);
    EXPECT_EQ(displayImage.animationKind, ANIMATION_NONE);
    std::vector<uint8_t> pixels = Pixels();
    PaletteCopy palette = Palette();
    PumpFor(300);
    EXPECT_EQ(Pixels(), pixels) << "a tick reached the next picture";
    EXPECT_TRUE(Same(Palette(), palette)) << "a tick reached the next picture's palette";
    // No timer of these ids is left to kill.
    EXPECT_FALSE(KillTimer(appState.mainWindow, IDT_SPRITE_BANK));
    EXPECT_FALSE(KillTimer(appState.mainWindow, IDT_NEO_ANIMATION));
    EXPECT_FALSE(KillTimer(appState.mainWindow, IDT_NEO_CYCLE));
}

}  // namespace

TEST(AnimationWindow, SpriteBankPlaysAndTheNextFileEndsIt)
{
    ResetView();
    ASSERT_EQ(OpenPicture(WriteTempFile("play.asb", Bank())), 1);
    ASSERT_EQ(displayImage.animationKind, ANIMATION_SPRITE_BANK);
    ASSERT_NE(displayImage.fileBuffer.data, nullptr);
    // Sprite 1 follows 200 ms after sprite 0.
    EXPECT_TRUE(PixelsChangeWithin(1000)) << "no tick drew the next sprite";
    ExpectEndedByNextPicture("sprite bank");
    EXPECT_EQ(displayImage.fileBuffer.data, nullptr) << "the bank was not released";
    EXPECT_EQ(spriteBank.running, 0);
}

TEST(AnimationWindow, NeoAnimationPlaysBesideItsCycleAndTheNextFileEndsBoth)
{
    ResetView();
    ASSERT_EQ(OpenPicture(WriteCyclingAnimation()), 1);
    ASSERT_EQ(displayImage.animationKind, ANIMATION_NEO_ANIMATION);
    ASSERT_NE(neoAnimation.backgroundPixels, nullptr);
    EXPECT_TRUE(PixelsChangeWithin(1000)) << "no frame followed";
    EXPECT_TRUE(PaletteChangesWithin(1000)) << "the background's cycle stood still";
    EXPECT_EQ(displayImage.animationKind, ANIMATION_NEO_ANIMATION);
    ExpectEndedByNextPicture("NeoChrome animation");
    EXPECT_EQ(neoAnimation.animationData, nullptr);
    EXPECT_EQ(neoAnimation.backgroundPixels, nullptr);
}

// While a refused file comes and goes, the animation keeps its kind and
// its timers, and its frames (or colours) keep changing.
TEST(AnimationWindow, RefusedFilesLeaveTheAnimationRunning)
{
    struct Case {
        const char* what;
        std::string path;
        AnimationKind kind;
        bool pixelsMove;  // frames change pixels; a colour cycle the palette
    };
    std::vector<Case> cases = {
        {"sprite bank", WriteTempFile("keep.asb", Bank()), ANIMATION_SPRITE_BANK, true},
        {"NeoChrome animation", WriteCyclingAnimation(), ANIMATION_NEO_ANIMATION, true},
        {"NeoChrome colour cycle", WriteTempFile("keep.neo", MakeNeoChromeFile(kPalette, Backdrop, 0x17, 0x8001)),
         ANIMATION_NEO_CYCLE, false},
    };
    std::vector<std::string> refused = RefusedFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetView();
        ASSERT_EQ(OpenPicture(c.path), 1);
        ASSERT_EQ(displayImage.animationKind, c.kind);
        unsigned timer = displayImage.animationTimer;
        ASSERT_NE(timer, 0u);
        for (const std::string& path : refused) EXPECT_EQ(OpenPicture(path), 0) << path;
        EXPECT_EQ(displayImage.animationKind, c.kind);
        EXPECT_NE(displayImage.animationTimer, 0u);
        if (c.pixelsMove)
            EXPECT_TRUE(PixelsChangeWithin(1000)) << "the frames stopped";
        else
            EXPECT_TRUE(PaletteChangesWithin(1000)) << "the cycle stopped";
        EXPECT_EQ(displayImage.animationKind, c.kind);
    }
    ExpectEndedByNextPicture("after the refused files");
}
