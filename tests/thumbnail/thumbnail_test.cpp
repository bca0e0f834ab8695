// The thumbnail core and pixmoor-thumbnail: sizes and scaling, the window's
// aspect, refusals, the program's command line and output file, and the
// type lists the installed files carry.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "tests/convert/convert_support.h"
#include "res/version.h"
#include "thumbnail/thumbnail.h"
#include "thumbnail/thumbnail_types.h"

namespace {

// A low-resolution drawing whose colours are constant over 2 x 2 blocks.
int Blocks(int x, int y)
{
    return ((x / 2) * 3 + (y / 2) * 5) % 16;
}

// A medium-resolution drawing: four colours in columns of two.
int MediumColumns(int x, int y)
{
    return (x / 2 + y) % 4;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// How many pixels of thumbnail differ from the shown picture's pixel
// (stepX * x, stepY * y).
int PixelsDifferingFromShown(const Thumbnail& thumbnail, int stepX, int stepY)
{
    int wrong = 0;
    for (int y = 0; y < thumbnail.height; y++)
        for (int x = 0; x < thumbnail.width; x++) {
            uint8_t rgb[3];
            DisplayRgb(stepX * x, stepY * y, rgb);
            if (memcmp(rgb, &thumbnail.rgb[((size_t)y * thumbnail.width + x) * 3], 3) != 0) wrong++;
        }
    return wrong;
}

int RunThumbnailer(const std::string& args)
{
    std::string command = std::string(PIXMOOR_THUMBNAILER) + " " + args + " 2>/dev/null";
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ThumbnailSize, LongerSideBecomesTheSizeAndNothingIsEnlarged)
{
    struct Case {
        int width, height, maxSide, wantWidth, wantHeight;
    } cases[] = {
        {320, 200, 128, 128, 80},   // low resolution
        {640, 400, 128, 128, 80},   // medium resolution at its shown height
        {640, 400, 256, 256, 160},
        {320, 200, 320, 320, 200},  // exactly its size
        {320, 200, 1024, 320, 200}, // never enlarged
        {416, 560, 128, 95, 128},   // taller than wide
        {2000, 3, 100, 100, 1},     // a side never rounds to 0
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        ThumbnailSize(c.width, c.height, c.maxSide, &w, &h);
        EXPECT_EQ(w, c.wantWidth) << c.width << "x" << c.height << " at " << c.maxSide;
        EXPECT_EQ(h, c.wantHeight) << c.width << "x" << c.height << " at " << c.maxSide;
    }
}

TEST(ScaleRgbDown, EachPixelIsTheRoundedMeanOfWhatItCovers)
{
    // 4 x 2 -> 2 x 1: two blocks of 2 x 2.
    const uint8_t in[] = {0, 0, 0, 10, 20, 30, 255, 255, 255, 255, 255, 255,
                          1, 2, 3, 10, 20, 31, 255, 255, 255, 254, 254, 254};
    uint8_t out[6];
    ScaleRgbDown(in, 4, 2, 2, 1, out);
    const uint8_t want[] = {5, 11, 16, 255, 255, 255};
    for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], want[i]) << i;
}

class ThumbnailCore : public CoreTest {};

// At its own size (or asked for more) the thumbnail is the picture as
// shown; at half size each pixel is one of the drawing's 2 x 2 blocks.
TEST_F(ThumbnailCore, ItIsTheShownPictureOrASmallCopyOfIt)
{
    Bytes file = MakeDegasFile(0, kTestPalette, Blocks);
    std::string path = WriteTempFile("blocks.pi1", file);
    struct Case {
        int maxSide, width, height, step;
    } cases[] = {{4096, 320, 200, 1}, {320, 320, 200, 1}, {160, 160, 100, 2}};
    for (const Case& c : cases) {
        Thumbnail thumbnail;
        ASSERT_EQ(MakeFileThumbnail(path.c_str(), c.maxSide, &thumbnail), THUMBNAIL_DONE) << c.maxSide;
        // The thumbnail leaves the core empty: load the picture to compare.
        ASSERT_EQ(LoadBytes("blocks.pi1", file), 1);
        EXPECT_EQ(thumbnail.width, c.width) << c.maxSide;
        ASSERT_EQ(thumbnail.height, c.height) << c.maxSide;
        EXPECT_EQ(PixelsDifferingFromShown(thumbnail, c.step, c.step), 0) << c.maxSide;
    }
}

// An Art Director thumbnail is the picture in the palette its file marks as
// shown (here 3), not the first of its sequence.
TEST_F(ThumbnailCore, ArtDirectorShowsThePaletteItsFileMarks)
{
    Bytes file = MakeStScreen(4, Blocks);
    for (int p = 0; p < 8; p++)
        for (int i = 0; i < 16; i++) PutWordBE(file, (uint16_t)(p == 3 ? kTestPalette[i] : 0x0700));
    file.resize(32512, 0);
    file[32287] = 3;
    std::string path = WriteTempFile("marked.art", file);
    Thumbnail thumbnail;
    ASSERT_EQ(MakeFileThumbnail(path.c_str(), 4096, &thumbnail), THUMBNAIL_DONE);
    ASSERT_EQ(LoadBytes("marked.art", file), 1);
    EXPECT_GT(PixelsDifferingFromShown(thumbnail, 1, 1), 0);
    ShowStillColours();
    EXPECT_EQ(PixelsDifferingFromShown(thumbnail, 1, 1), 0);
}

TEST_F(ThumbnailCore, MediumResolutionIsTwiceAsHighAsInTheWindow)
{
    Bytes file = MakeDegasFile(1, kTestPalette, MediumColumns);
    std::string path = WriteTempFile("columns.pi2", file);
    Thumbnail full, half;
    ASSERT_EQ(MakeFileThumbnail(path.c_str(), 640, &full), THUMBNAIL_DONE);
    ASSERT_EQ(MakeFileThumbnail(path.c_str(), 320, &half), THUMBNAIL_DONE);
    ASSERT_EQ(LoadBytes("columns.pi2", file), 1);
    EXPECT_EQ(full.width, 640);
    EXPECT_EQ(full.height, 400);
    EXPECT_EQ(full.rgb, DisplayRgbScaled(1, 2));
    // Each 2 x 2 block of the shown picture is one colour: the half-size
    // thumbnail holds exactly those colours.
    ASSERT_EQ(half.width, 320);
    ASSERT_EQ(half.height, 200);
    EXPECT_EQ(PixelsDifferingFromShown(half, 2, 1), 0);
}

TEST_F(ThumbnailCore, FilesTheLoaderRefusesGetNoThumbnail)
{
    Bytes degas = MakeDegasFile(0, kTestPalette, Blocks);
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"short.pi1", Bytes(degas.begin(), degas.begin() + 1000)},
        {"degas.txt", degas},
        {"empty.neo", Bytes()},
        {"text.spc", Bytes(40000, 'x')},
    };
    for (const Case& c : cases) {
        std::string path = WriteTempFile(c.name, c.bytes);
        Thumbnail thumbnail;
        EXPECT_EQ(MakeFileThumbnail(path.c_str(), 128, &thumbnail), THUMBNAIL_REFUSED) << c.name;
        EXPECT_EQ(displayImage.bits, nullptr) << c.name << ": the core keeps no picture";
    }
    Thumbnail thumbnail;
    EXPECT_EQ(MakeFileThumbnail((TempDir() + "/missing.pi1").c_str(), 128, &thumbnail), THUMBNAIL_REFUSED);
}

TEST_F(ThumbnailCore, AFileLargerThanAnyFormatIsRefusedUnread)
{
    std::string path = WriteTempFile("huge.seq", Bytes());
    ASSERT_EQ(truncate(path.c_str(), (off_t)LargestThumbnailInput() + 1), 0);
    Thumbnail thumbnail;
    EXPECT_EQ(MakeFileThumbnail(path.c_str(), 128, &thumbnail), THUMBNAIL_REFUSED);
}

class Thumbnailer : public CoreTest {};

TEST_F(Thumbnailer, WritesAPngToTheOutputPathExactly)
{
    std::string input = WriteTempFile("columns.pi2", MakeDegasFile(1, kTestPalette, MediumColumns));
    std::string output = TempDir() + "/thumb.tmp-XYZ";
    ASSERT_EQ(RunThumbnailer("128 " + input + " " + output), 0);
    PngImage png = ReadPng(output);
    ASSERT_TRUE(png.ok);
    Thumbnail want;
    ASSERT_EQ(MakeFileThumbnail(input.c_str(), 128, &want), THUMBNAIL_DONE);
    EXPECT_EQ(png.width, 128);
    EXPECT_EQ(png.height, 80);
    EXPECT_EQ(png.rgb, want.rgb);
}

TEST_F(Thumbnailer, RefusesWithNothingWritten)
{
    std::string good = WriteTempFile("good.pi1", MakeDegasFile(0, kTestPalette, Blocks));
    std::string bad = WriteTempFile("bad.pi1", Bytes(500, 7));
    std::string output = TempDir() + "/out.png";
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"128 " + bad + " " + output, 1},
        {"128 " + TempDir() + "/none.pi1 " + output, 1},
        {"128 " + good + " " + TempDir() + "/no/such/folder.png", 1},
        {"0 " + good + " " + output, 2},
        {"12x " + good + " " + output, 2},
        {"99999 " + good + " " + output, 2},
        {"128 " + good, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunThumbnailer(c.args), c.status) << c.args;
        EXPECT_FALSE(FileExists(output)) << c.args;
    }
}

// What is at OUTPUT stays as it was until the whole thumbnail replaces it:
// INPUT given as OUTPUT, a pipe or device, a write that fails (a file size
// limit stands in for a full disk) change nothing; a link is replaced by
// the thumbnail and its target left alone.
TEST_F(Thumbnailer, NothingAtTheOutputIsLostOrReachedThrough)
{
    auto noise = [](int x, int y) { return (int)(((uint32_t)(x * 7919 + y * 104729) * 2654435761u) >> 28); };
    Bytes picture = MakeDegasFile(0, kTestPalette, noise);
    std::string good = WriteTempFile("good.pi1", picture);
    std::string old = WriteTempFile("old.png", Bytes(10, 'o'));
    std::string target = WriteTempFile("target.txt", Bytes(10, 't'));
    std::string link = TempDir() + "/link.png", pipe = TempDir() + "/pipe.png";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);

    EXPECT_EQ(RunThumbnailer("128 " + good + " " + good), 1);
    EXPECT_EQ(ReadFileBytes(good), picture);
    EXPECT_EQ(RunThumbnailer("128 " + good + " " + TempDir() + "/./good.pi1"), 1);
    EXPECT_EQ(ReadFileBytes(good), picture);
    // A pipe would block a writer that opened it; it is refused unopened.
    std::string command = "timeout 20 " + std::string(PIXMOOR_THUMBNAILER) + " 128 " + good + " " + pipe + " 2>/dev/null";
    int status = system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    struct stat st;
    EXPECT_TRUE(lstat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    // 1 KB is far less than the thumbnail of noise.
    command = "trap '' XFSZ; ulimit -f 1; " + std::string(PIXMOOR_THUMBNAILER) + " 128 " + good + " " + old + " 2>/dev/null";
    status = system(("sh -c \"" + command + "\"").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadFileBytes(old), Bytes(10, 'o'));
    EXPECT_EQ(RunThumbnailer("128 " + good + " " + old), 0);
    EXPECT_TRUE(ReadPng(old).ok);

    EXPECT_EQ(RunThumbnailer("128 " + good + " " + link), 0);
    EXPECT_EQ(ReadFileBytes(target), Bytes(10, 't'));
    EXPECT_TRUE(ReadPng(link).ok);
    // An empty file a thumbnail service made for the thumbnail is filled in
    // place, as the service reads back the file it made.
    std::string empty = WriteTempFile("empty.png", Bytes());
    struct stat made, filled;
    ASSERT_EQ(stat(empty.c_str(), &made), 0);
    EXPECT_EQ(RunThumbnailer("128 " + good + " " + empty), 0);
    ASSERT_EQ(stat(empty.c_str(), &filled), 0);
    EXPECT_EQ(filled.st_ino, made.st_ino);
    EXPECT_TRUE(ReadPng(empty).ok);
    // No temporary file is left behind.
    EXPECT_EQ(ListTree(TempDir()),
              (std::vector<std::string>{"empty.png", "good.pi1", "link.png", "old.png", "pipe.png", "target.txt"}));
}

TEST(ThumbnailTypes, TheMimePackageAndTheHandlerListAgree)
{
    std::string xml = ReadText(PIXMOOR_MIME_PACKAGE);
    ASSERT_FALSE(xml.empty());
    // Each type's block with its globs.
    std::map<std::string, std::string> blocks;
    const std::string open = "<mime-type type=\"", close = "</mime-type>";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        size_t nameEnd = xml.find('"', at + open.size());
        size_t blockEnd = xml.find(close, nameEnd);
        ASSERT_NE(blockEnd, std::string::npos);
        std::string name = xml.substr(at + open.size(), nameEnd - at - open.size());
        EXPECT_FALSE(blocks.count(name)) << name << " has two blocks";
        blocks[name] = xml.substr(nameEnd, blockEnd - nameEnd);
    }
    int count = 0;
    const ThumbnailType* types = ThumbnailTypes(&count);
    std::set<std::string> used, extensions;
    for (int i = 0; i < count; i++) {
        const ThumbnailType& type = types[i];
        EXPECT_TRUE(extensions.insert(type.extension).second) << type.extension << " twice";
        ASSERT_TRUE(blocks.count(type.mimeType)) << type.mimeType;
        std::string upper = type.extension;
        for (char& c : upper) c = (char)toupper((unsigned char)c);
        const std::string& block = blocks[type.mimeType];
        EXPECT_NE(block.find("pattern=\"*" + std::string(type.extension) + "\""), std::string::npos) << type.extension;
        EXPECT_NE(block.find("pattern=\"*" + upper + "\""), std::string::npos) << upper;
        EXPECT_NE(block.find("<comment>" + std::string(type.comment) + "</comment>"), std::string::npos) << type.mimeType;
        for (const MagicMatch& match : type.magic)
            EXPECT_NE(block.find("value=\"" + std::string(match.value) + "\""), std::string::npos) << type.mimeType;
        used.insert(type.mimeType);
    }
    for (const auto& block : blocks) EXPECT_TRUE(used.count(block.first)) << block.first << " has no extension";
    // Every name a format's files are given, whichever descriptor gives its type.
    for (const FormatRow& format : kFormats)
        for (const FormatName& name : format.names)
            EXPECT_TRUE(extensions.count(name.extension)) << name.extension << " of " << format.name;
    // Every extension of the program's file types, and the formats read beyond them.
    for (const char* ext : {".asb", ".art", ".mur", ".pi1", ".pi2", ".pi3", ".pc1", ".pc2", ".pc3", ".doo", ".ani",
                            ".neo", ".seq", ".spc", ".sps", ".spu", ".tn1", ".tn2", ".tn3", ".tny", ".mac", ".img",
                            ".iff", ".lbm", ".pac", ".ca1", ".ic1", ".pcs", ".mpp", ".pbx", ".sc0", ".cl0", ".pg0",
                            ".ce1", ".spx", ".tn4", ".tn6", ".pak"})
        EXPECT_TRUE(extensions.count(ext)) << ext;
}

// --help and --version go to stdout with status 0, and the manual page
// names the options the usage names.
TEST(ThumbnailerCommandLine, HelpAndVersionGoToStandardOutput)
{
    struct Case {
        const char* option;
        const char* starts;
    } cases[] = {{"--help", "usage: pixmoor-thumbnail SIZE INPUT OUTPUT\n"},
                 {"-h", "usage: pixmoor-thumbnail SIZE INPUT OUTPUT\n"},
                 {"--version", "pixmoor-thumbnail " PIXMOOR_VERSION "\n"},
                 {"-V", "pixmoor-thumbnail " PIXMOOR_VERSION "\n"}};
    for (const Case& c : cases) {
        std::string command = std::string(PIXMOOR_THUMBNAILER) + " " + c.option + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_TRUE(pipe);
        std::string out;
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, pipe)) > 0) out.append(block, got);
        int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.option;
        EXPECT_EQ(out.rfind(c.starts, 0), 0u) << c.option << ": " << out;
        if (out.find("usage") == 0) {
            std::ifstream in(std::string(PIXMOOR_SOURCE_DIR) + "/docs/man/pixmoor-thumbnail.1");
            std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (const char* option : {"\\fB\\-h\\fR", "\\fB\\-\\-help\\fR", "\\fB\\-V\\fR", "\\fB\\-\\-version\\fR"})
                EXPECT_NE(page.find(option), std::string::npos) << option;
            for (const char* option : {"-h, --help", "-V, --version"})
                EXPECT_NE(out.find(option), std::string::npos) << option;
            EXPECT_NE(page.find("Pixmoor " PIXMOOR_VERSION), std::string::npos);
        }
    }
}
