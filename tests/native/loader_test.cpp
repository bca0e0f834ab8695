// The loader's rule table and what a load changes or keeps.
#include <string.h>

#include "formats/format_table.h"
#include "formats/loader.h"
#include "res/resource.h"
#include "tests/native/test_support.h"

namespace {

struct RuleCase {
    const char* path;  // lowercased, as the rules see it
    uint32_t size;
    Bytes head;        // the file's first bytes; the rest are zero
    int wantRule;
    int wantPicks;     // 1: the rule chooses its decoder; 0: it refuses the file
    const char* wantText;
};

const Bytes kAni = {0xBA, 0xBE, 0xEB, 0xEA};
const Bytes kSp = {'S', 'P'};
// A GEM Image header: version 1, 8 words, 1 plane, 16 x 16.
const Bytes kGem = {0, 1, 0, 8, 0, 1, 0, 2, 0, 85, 0, 85, 0, 16, 0, 16};

const RuleCase kRuleCases[] = {
    {"a:\\pics\\x.asb", 10, {}, 1, 1, nullptr},
    {"a:\\sprites.asb\\x.pi1", 32034, {}, 1, 1, nullptr},  // ".asb" in a directory name
    {"x.neo", 32128, {}, 2, 1, nullptr},
    {"x.neo", 32127, {}, 18, 0, nullptr},  // any other size is not shown
    {"x.neo", 32129, {}, 18, 0, nullptr},
    {"x.neo", 60000, {}, 15, 0, nullptr},
    {"x.ani", 100, kAni, 3, 1, nullptr},
    {"x.ani", 100, {0xBA, 0xBE, 0xEB, 0xEB}, 3, 0, nullptr},
    {"x.ani", 3, {0xBA, 0xBE, 0xEB}, 3, 0, nullptr},  // shorter than the signature
    {"x.art", 32512, {}, 4, 1, nullptr},
    {"x.tny", 32512, {}, 9, 1, nullptr},  // rule 4 sends other names to rule 9
    {"x.pi1", 32512, {}, 18, 0, nullptr},
    {"x.pi1", 32034, {}, 5, 1, nullptr},
    {"x.pi2", 32034, {0x00, 0x01}, 5, 1, nullptr},
    {"x.pc1", 32034, {}, 8, 1, nullptr},  // a Degas size under a packed name is packed
    {"x.pi2", 32066, {}, 6, 1, nullptr},
    {"x.pc3", 32066, {}, 8, 1, nullptr},
    {"x.pc2", 20000, {}, 8, 1, nullptr},
    {"x.pc1", 32067, {}, 18, 0, nullptr},  // rule 8 only sees files up to 32066 bytes
    {"x.tn1", 40000, {}, 9, 1, nullptr},
    {"x.tn2", 100, {}, 9, 1, nullptr},
    {"x.tn3", 32034, {}, 9, 1, nullptr},
    {"x.doo", 32000, {}, 10, 1, nullptr},
    {"x.doo", 32001, {}, 18, 0, nullptr},
    {"x.mac", 51712, {}, 11, 1, nullptr},
    {"x.mac", 51713, {}, 15, 0, nullptr},
    {"x.mur", 32000, {}, 12, 1, nullptr},
    {"x.mur", 31999, {}, 18, 0, nullptr},
    {"x.art", 32000, {}, 18, 0, nullptr},  // other sizes go on with the other tests
    {"x.art", 32513, {}, 18, 0, nullptr},
    {"x.art.doo", 32000, {}, 10, 1, nullptr},
    {"x.art.tny", 32513, {}, 9, 1, nullptr},
    {"x.art.mac", 32513, {}, 11, 1, nullptr},
    {"x.doo.mur", 32000, {}, 10, 1, nullptr},  // ".doo" beats ".mur"
    {"x.mur.doo", 32000, {}, 10, 1, nullptr},
    {"x.mac", 32000, {}, 11, 1, nullptr},      // a Doodle size without ".doo" is MacPaint
    {"x.mac.doo", 32000, {}, 10, 1, nullptr},
    {"x.mur.mac", 32000, {}, 11, 1, nullptr},
    {"x.seq", 200, {0xFE, 0xDB}, 13, 1, nullptr},
    {"x.seq", 200, {0xFE, 0xDC}, 13, 1, nullptr},
    {"x.seq", 200, {0xFE, 0xDD}, 13, 0, nullptr},
    {"x.spu", 51104, {}, 14, 1, nullptr},
    {"x.spc", 51104, kSp, 14, 0, nullptr},  // a Spectrum size under another name fails
    {"x.spc", 50015, kSp, 15, 0, nullptr},
    {"x.spc", 50014, kSp, 16, 1, nullptr},
    {"x.spc", 20000, {'S', 'Q'}, 16, 0, "Not a compressed Spectrum 512 image"},
    {"x.spc", 1, {'S'}, 16, 0, "Not a compressed Spectrum 512 image"},
    {"x.sps", 20000, kSp, 17, 1, nullptr},
    {"x.sps", 20000, {}, 17, 0, "Not a smooshed Spectrum 512 image"},
    {"x.txt", 32034, {}, 18, 0, nullptr},
    {"x.bmp", 0, {}, 18, 0, nullptr},
    // The later formats' rules see only what the rules above refuse.
    {"x.img", 100, kGem, 24, 1, nullptr},
    {"x.img", 60000, kGem, 24, 1, nullptr},  // past rule 15's bound
    {"x.icn", 100, kGem, 24, 1, nullptr},
    {"x.pi1.img", 32034, kGem, 5, 1, nullptr},  // the first rules keep their files
    {"x.img", 512, {0x60, 0x38}, 24, 1, "Not a GEM Image"},  // a floppy's boot sector
    {"x.iff", 100, {'F', 'O', 'R', 'M'}, 25, 1, "Not an IFF picture"},
    {"x.lbm", 100, {'F', 'O', 'R', 'N'}, 25, 0, "Not an IFF picture"},
    {"x.bl2", 100, {'F', 'O', 'R', 'M', 0, 0, 0, 92, 'I', 'L', 'B', 'M'}, 26, 1, "The IFF picture has no picture data"},
    {"x.bl3", 100, {'B'}, 26, 0, "Not a Degas Elite block"},
    {"x.pac", 100, {'p', 'M', '8', '5'}, 27, 1, nullptr},
    {"x.pac", 100, {'p', 'M', '8', '6'}, 27, 1, nullptr},
    {"x.pac", 100, {'p', 'M', '8', '7'}, 27, 0, "Not a STAD picture"},
    {"x.ca3", 100, {'C', 'A', 1, 2}, 28, 1, nullptr},
    {"x.ca1", 100, {'C', 'A', 0, 0}, 28, 1, "The CrackArt picture is cut short"},
    {"x.ca2", 100, {'C', 'B'}, 28, 0, "Not a CrackArt picture"},
    {"x.ic1", 32065, {'I', 'M', 'D', 'C'}, 29, 1, nullptr},
    {"x.ic2", 100, {'I', 'M', 'D', 'C', 0, 1}, 29, 1, "The Imagic picture is cut short"},
    {"x.ic3", 32065, {'I', 'M', 'D', 'C', 0, 3}, 29, 1, "Not an Imagic picture"},
    {"x.ic1", 100, {'I', 'M', 'D', 'X'}, 29, 0, "Not an Imagic picture"},
    {"x.spc.img", 20000, {'S', 'Q'}, 16, 0, "Not a compressed Spectrum 512 image"},
};

}  // namespace

TEST(LoadRules, EachFileGoesWhereTheTableSays)
{
    for (const RuleCase& c : kRuleCases) {
        Bytes file(c.size, 0);
        std::copy(c.head.begin(), c.head.begin() + std::min<size_t>(c.head.size(), c.size), file.begin());
        LoadChoice choice = ChooseLoadRule(c.path, file.data(), c.size);
        EXPECT_EQ(choice.rule, c.wantRule) << c.path << " " << c.size;
        EXPECT_EQ(choice.picksDecoder, c.wantPicks) << c.path << " " << c.size;
        EXPECT_STREQ(choice.statusText ? choice.statusText : "", c.wantText ? c.wantText : "") << c.path;
        if (!c.wantPicks) {
            EXPECT_EQ(choice.format, nullptr) << c.path;
        }
    }
}

// The rules reach the decoders of their rows; a MacPaint file must hold
// its 512-byte header before the shown picture goes.
TEST(LoadRules, ArtDirectorDoodleMuralAndMacPaintReachTheirRows)
{
    struct Case {
        const char* path;
        uint32_t size;
        FormatId want;  // FORMAT_COUNT: refused
    };
    const Case cases[] = {
        {"x.art", 32512, FORMAT_ART_DIRECTOR}, {"x.doo.mur", 32000, FORMAT_DOODLE},
        {"x.mur", 32000, FORMAT_MURAL},        {"x.mac", 51712, FORMAT_MACPAINT},
        {"x.mac", 512, FORMAT_MACPAINT},       {"x.mac", 511, FORMAT_COUNT},
        {"x.mac", 0, FORMAT_COUNT},
    };
    for (const Case& c : cases) {
        Bytes file(c.size + 1, 0);
        LoadChoice choice = ChooseLoadRule(c.path, file.data(), c.size);
        EXPECT_EQ(choice.format, c.want == FORMAT_COUNT ? nullptr : &kFormats[c.want]) << c.path << " " << c.size;
    }
}

TEST(LoadRules, DegasResolutionThreeIsRefused)
{
    Bytes file(32034, 0);
    file[1] = 3;
    LoadChoice choice = ChooseLoadRule("x.pi1", file.data(), 32034);
    EXPECT_EQ(choice.rule, 5);
    EXPECT_EQ(choice.format, nullptr);
    file[0] = 0xFF, file[1] = 0xFE;  // only bits 0-1 count: this is high resolution
    EXPECT_NE(ChooseLoadRule("x.pi1", file.data(), 32034).format, nullptr);
}

class Loader : public CoreTest {
protected:
    static int Stripes(int x, int) { return (x / 8) % 16; }
    static int Blank(int, int) { return 0; }

    // Shows a low-resolution Degas picture to start from.
    void ShowFirstPicture()
    {
        std::string path = WriteTempFile("first.pi1", MakeDegasFile(0, kTestPalette, Stripes));
        ASSERT_EQ(LoadImageFile(&path[0]), 1);
        firstBits_ = displayImage.bits;
        firstWidth_ = hostWindow.outerWidth;
        firstHeight_ = hostWindow.outerHeight;
    }

    void ExpectFirstPictureStays()
    {
        EXPECT_EQ(displayImage.bits, firstBits_);
        EXPECT_EQ(hostWindow.dibCount, 1);
        EXPECT_EQ(DisplayWidth(), 320);
        EXPECT_EQ(DisplayPixel(8, 0), 1);
        EXPECT_EQ(hostWindow.outerWidth, firstWidth_);
        EXPECT_EQ(hostWindow.outerHeight, firstHeight_);
        EXPECT_EQ(hostWindow.menuEnabled[IDM_ASPECT], 0);
    }

    uint8_t* firstBits_ = nullptr;
    int firstWidth_ = 0, firstHeight_ = 0;
};

TEST_F(Loader, CapitalNamesAreShownAndTheCallersTextLowercased)
{
    std::string path = WriteTempFile("PICTURE.PI1", MakeDegasFile(0, kTestPalette, Stripes));
    std::string given = path;
    ASSERT_EQ(LoadImageFile(&given[0]), 1);
    EXPECT_STREQ(appState.currentPath, path.c_str());
    std::string lower = path;
    for (char& c : lower) c = (char)tolower((unsigned char)c);
    EXPECT_EQ(given, lower);
    EXPECT_EQ(DisplayWidth(), 320);
}

TEST_F(Loader, MediumResolutionEnablesTheAspectItemAndLowGraysIt)
{
    std::string medium = WriteTempFile("m.pi2", MakeDegasFile(1, kTestPalette, Blank));
    ASSERT_EQ(LoadImageFile(&medium[0]), 1);
    EXPECT_EQ(displayImage.isMediumRes, 1);
    EXPECT_EQ(hostWindow.menuEnabled[IDM_ASPECT], 1);
    std::string low = WriteTempFile("l.pi1", MakeDegasFile(0, kTestPalette, Blank));
    ASSERT_EQ(LoadImageFile(&low[0]), 1);
    EXPECT_EQ(displayImage.isMediumRes, 0);
    EXPECT_EQ(hostWindow.menuEnabled[IDM_ASPECT], 0);
}

TEST_F(Loader, RefusedFilesLeaveTheShownPictureAsItWas)
{
    ShowFirstPicture();
    Bytes resolution3 = MakeDegasFile(0, kTestPalette, Blank);
    resolution3[1] = 3;
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"wrong.neo", Bytes(1000, 0)},
        {"wrong.ani", Bytes(100, 0)},
        {"unknown.txt", MakeDegasFile(0, kTestPalette, Blank)},
        {"res3.pi1", resolution3},
        {"empty.pi1", Bytes()},
        {"big.spc", Bytes(50015, 'S')},
    };
    for (const Case& c : cases) {
        const std::string path = WriteTempFile(c.name, c.bytes);
        std::string given = path;
        hostWindow.statusTextCount = 0;
        EXPECT_EQ(LoadImageFile(&given[0]), 0) << c.name;
        EXPECT_EQ(hostWindow.statusTextCount, 0) << c.name;
        ExpectFirstPictureStays();
        EXPECT_STREQ(appState.currentPath, path.c_str());
    }
}

TEST_F(Loader, MediumResolutionFlagIsRestoredWhenALoadFails)
{
    std::string medium = WriteTempFile("m.pi2", MakeDegasFile(1, kTestPalette, Blank));
    ASSERT_EQ(LoadImageFile(&medium[0]), 1);
    std::string bad = WriteTempFile("bad.txt", Bytes(10, 0));
    EXPECT_EQ(LoadImageFile(&bad[0]), 0);
    EXPECT_EQ(displayImage.isMediumRes, 1);
    EXPECT_EQ(hostWindow.menuEnabled[IDM_ASPECT], 1);
}

TEST_F(Loader, SpectrumSignatureFailuresSayWhy)
{
    ShowFirstPicture();
    std::string spc = WriteTempFile("x.spc", Bytes(1000, 0));
    EXPECT_EQ(LoadImageFile(&spc[0]), 0);
    EXPECT_STREQ(hostWindow.statusText, "Not a compressed Spectrum 512 image");
    std::string sps = WriteTempFile("x.sps", Bytes(1000, 0));
    EXPECT_EQ(LoadImageFile(&sps[0]), 0);
    EXPECT_STREQ(hostWindow.statusText, "Not a smooshed Spectrum 512 image");
    ExpectFirstPictureStays();
}

TEST_F(Loader, MissingFileChangesOnlyTheCurrentPath)
{
    ShowFirstPicture();
    const std::string path = TempDir() + "/absent.pi1";
    std::string given = path;
    EXPECT_EQ(LoadImageFile(&given[0]), 0);
    EXPECT_STREQ(appState.currentPath, path.c_str());
    ExpectFirstPictureStays();
}

TEST_F(Loader, APathTooLongToHoldIsRefusedAndCurrentPathKept)
{
    ShowFirstPicture();
    std::string before = appState.currentPath;
    std::string longPath = TempDir() + "/" + std::string(300, 'a') + ".pi1";
    EXPECT_EQ(LoadImageFile(&longPath[0]), 0);
    EXPECT_EQ(before, appState.currentPath);
    ExpectFirstPictureStays();
    // 259 characters still fit with their terminator.
    std::string fits(259, 'b');
    EXPECT_EQ(LoadImageFile(&fits[0]), 0);  // no such file
    EXPECT_EQ(strlen(appState.currentPath), 259u);
}

TEST_F(Loader, ADirectoryIsNotAPicture)
{
    ShowFirstPicture();
    std::string dir = TempDir();
    EXPECT_EQ(LoadImageFile(&dir[0]), 0);
    ExpectFirstPictureStays();
}
