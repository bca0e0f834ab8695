// The load call every front end uses: what its result says of each kind
// of file, that the name it is given stays as it was and may be of any
// length, that the file may come from the front end's own source, and
// that the reset between two pictures forgets the options of the last.
#include <stdlib.h>
#include <string.h>

#include "formats/loader.h"
#include "image/core_state.h"
#include "tests/native/test_support.h"

namespace {

class LoadPictureTest : public CoreTest {};

int LowPixel(int x, int y) { return (x / 20 + y / 25) % 16; }

// A source that holds one file, a Degas picture, under kServedName.
const char kServedName[] = "disk.st/PICTURES/TOWN.PI1";
int ServeOneFile(const char* path, int, uint8_t** data, uint32_t* size)
{
    if (strcmp(path, kServedName) != 0) return strncmp(path, "disk.st/", 8) == 0 ? -1 : 0;
    Bytes file = MakeDegasFile(0, kTestPalette, LowPixel);
    *data = (uint8_t*)malloc(file.size() + 1);
    memcpy(*data, file.data(), file.size());
    *size = (uint32_t)file.size();
    return 1;
}

TEST_F(LoadPictureTest, TheResultSaysWhatBecameOfTheFile)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int failDib;
        LoadOutcome outcome;
        const char* reason;  // null: none
        int decoderCalled;
        const char* format;  // null: none
    };
    const Case cases[] = {
        {"town.pi1", MakeDegasFile(0, kTestPalette, LowPixel), 0, OUTCOME_SHOWN, nullptr, 1, "Degas"},
        {"TOWN.PI1", MakeDegasFile(1, kTestPalette, LowPixel), 1, OUTCOME_NO_MEMORY, kNoMemoryText, 1, "Degas"},
        {"sky.spc", Bytes(2000, 0x11), 0, OUTCOME_REFUSED, "Not a compressed Spectrum 512 image", 0, nullptr},
        {"notes.txt", Bytes(100, 'x'), 0, OUTCOME_REFUSED, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        hostWindow.failNextDib = c.failDib;
        int texts = hostWindow.statusTextCount;
        LoadResult result = LoadPicture(c.name, ExactCopy(c.bytes), (uint32_t)c.bytes.size(), DefaultLoadOptions());
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_STREQ(result.reason, c.reason) << c.name;
        EXPECT_EQ(result.decoderCalled, c.decoderCalled) << c.name;
        EXPECT_STREQ(result.format ? result.format->name : nullptr, c.format) << c.name;
        // Only the window turns a result into status text.
        EXPECT_EQ(hostWindow.statusTextCount, texts) << c.name;
        hostWindow.failNextDib = 0;
    }
}

TEST_F(LoadPictureTest, ADecoderThatFindsNoPictureSaysTheFileIsDamaged)
{
    Bytes shortFile(100, 0);
    const char* reason = "unset";
    EXPECT_EQ(DecodeWithFormat(&kFormats[FORMAT_DEGAS], 0, ExactCopy(shortFile), 100, &reason), OUTCOME_DAMAGED);
    EXPECT_EQ(reason, nullptr);
    EXPECT_EQ(displayImage.bits, nullptr);
}

TEST_F(LoadPictureTest, TheNameStaysAsGivenAndMayBeLongerThanAWindowsPath)
{
    // A folder name of 300 bytes: longer than the window's current path.
    std::string folder = TempDir() + "/" + std::string(200, 'A');
    ASSERT_EQ(system(("mkdir -p '" + folder + "/" + std::string(100, 'B') + "'").c_str()), 0);
    std::string path = folder + "/" + std::string(100, 'B') + "/TOWN.PI1";
    ASSERT_GT(path.size(), 300u);
    ASSERT_TRUE(WriteFileBytes(path, MakeDegasFile(0, kTestPalette, LowPixel)));
    std::string given = path;
    LoadResult result = LoadPicture(given.c_str(), nullptr, 0, DefaultLoadOptions());
    EXPECT_EQ(result.outcome, OUTCOME_SHOWN);
    EXPECT_EQ(result.size, 32034u);
    EXPECT_EQ(given, path);
    EXPECT_EQ(coreState.currentPath, path);
    EXPECT_EQ(PixelsDifferingFrom(LowPixel, 320, 200), 0);
}

TEST_F(LoadPictureTest, TheFileAndItsCompanionsMayComeFromTheFrontEndsSource)
{
    LoadOptions options = DefaultLoadOptions();
    options.companions = ServeOneFile;
    LoadResult served = LoadPicture(kServedName, nullptr, 0, options);
    EXPECT_EQ(served.outcome, OUTCOME_SHOWN);
    EXPECT_EQ(PixelsDifferingFrom(LowPixel, 320, 200), 0);
    // A name the source owns but does not hold is not looked for on disk.
    LoadResult missing = LoadPicture("disk.st/PICTURES/NONE.PI1", nullptr, 0, options);
    EXPECT_EQ(missing.refusal, REFUSAL_NOT_READ);
    EXPECT_EQ(missing.decoderCalled, 0);
    // Without the source the same name is a file of the file system.
    EXPECT_EQ(LoadPicture(kServedName, nullptr, 0, DefaultLoadOptions()).refusal, REFUSAL_NOT_READ);
}

TEST_F(LoadPictureTest, TheResetForgetsTheLastLoadsOptions)
{
    LoadOptions options = DefaultLoadOptions();
    options.zoom = 2;
    options.aspectCorrection = 0;
    options.cyclingAllowed = 0;
    options.colours = COLOURS_HARDWARE;
    options.companions = ServeOneFile;
    ASSERT_EQ(LoadPicture(kServedName, nullptr, 0, options).outcome, OUTCOME_SHOWN);
    EXPECT_EQ(coreState.zoom, 2);
    EXPECT_EQ(CurrentColourScale(), COLOURS_HARDWARE);
    ResetWindowlessCore();
    EXPECT_EQ(displayImage.bits, nullptr);
    EXPECT_EQ(coreState.zoom, 1);
    EXPECT_EQ(coreState.aspectCorrection, 1);
    EXPECT_EQ(coreState.cyclingAllowed, 1);
    EXPECT_TRUE(coreState.currentPath.empty());
    EXPECT_EQ(CurrentColourScale(), COLOURS_WINDOW);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(ReadFromWholeFileSource(kServedName, 0, &data, &size), 0);
    for (const RGBQUAD& entry : displayImage.palette) EXPECT_EQ(entry.rgbRed | entry.rgbGreen | entry.rgbBlue, 0);
}

}  // namespace
