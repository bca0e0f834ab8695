// pixmoor-convert run as a program on files the tests write: every output
// read back (PNG through libpng, GIF through giflib) and compared with the
// display image that the program's own loader builds from the same file.
#include <libdeflate.h>
#include <string.h>
#include <sys/stat.h>

#include "convert/convert_file.h"
#include "convert/gif_writer.h"
#include "convert/workers.h"
#include "render/png_writer.h"
#include "formats/art_director.h"
#include "formats/colour_cycle.h"
#include "formats/cyber_sequence.h"
#include "formats/formats.h"
#include "formats/sprite_bank.h"
#include "image/display_image.h"
#include "formats/loader.h"
#include "image/platform_host.h"
#include "tests/convert/convert_support.h"
#include "tests/fixtures/cyber_files.h"
#include "render/bmp_writer.h"

class Convert : public CoreTest {
protected:
    // Writes bytes as name in the test's folder and loads them in-process.
    std::string WriteAndLoad(const std::string& name, const Bytes& bytes)
    {
        std::string path = WriteTempFile(name, bytes);
        EXPECT_EQ(LoadBytes(name, bytes), 1) << name;
        return path;
    }
};

// PNG: palette at the smallest depth for the colours shown, RGB for
// Spectrum 512, pixels equal to the display image at every scale.
TEST_F(Convert, PngPixelsEqualTheDisplayImageAtEveryScale)
{
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> options;
        int across, down, bitDepth, colourType;
    };
    const Case cases[] = {
        {"low2.pi1", MakeDegasWithColours(0, 2), {}, 1, 1, 1, 3},
        {"low4.pi1", MakeDegasWithColours(0, 4), {}, 1, 1, 2, 3},
        {"low16.pi1", MakeDegasWithColours(0, 16), {}, 1, 1, 4, 3},
        {"low16z.pi1", MakeDegasWithColours(0, 16), {"--zoom", "2"}, 2, 2, 4, 3},
        {"lowaspect.pi1", MakeDegasWithColours(0, 16), {"--aspect"}, 1, 1, 4, 3},
        {"med.pi2", MakeDegasWithColours(1, 4), {}, 1, 1, 2, 3},
        {"medaspect.pi2", MakeDegasWithColours(1, 4), {"--aspect"}, 1, 2, 2, 3},
        {"medboth.pi2", MakeDegasWithColours(1, 4), {"--aspect", "--zoom=2"}, 2, 4, 2, 3},
        {"high.pi3", MakeDegasWithColours(2, 2), {}, 1, 1, 1, 3},
        {"noise.spu", MakeNoisySpectrum(), {}, 1, 1, 8, 2},
        // A Spectrum picture of few colours is a palette PNG like any other.
        {"few2.spu", MakeFewColourSpectrum(2), {}, 1, 1, 1, 3},
        {"few4.spu", MakeFewColourSpectrum(4), {"--zoom", "2"}, 2, 2, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteAndLoad(c.name, c.file);
        std::vector<std::string> args = c.options;
        args.push_back(path);
        RunResult run = RunConvert(args);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string png = path.substr(0, path.rfind('.')) + ".png";
        PngImage image = ReadPng(png);
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.width, DisplayWidth() * c.across);
        EXPECT_EQ(image.height, DisplayHeight() * c.down);
        EXPECT_EQ(image.bitDepth, c.bitDepth);
        EXPECT_EQ(image.colourType, c.colourType);
        EXPECT_TRUE(image.rgb == DisplayRgbScaled(c.across, c.down));
    }
}

// The filter bytes of a PNG's rows, from its IDAT data inflated.
std::vector<int> PngRowFilters(const std::vector<uint8_t>& png, size_t lineBytes, int height)
{
    std::vector<uint8_t> idat;
    for (size_t at = 8; at + 12 <= png.size();) {
        size_t length = (size_t)png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (memcmp(&png[at + 4], "IDAT", 4) == 0) idat.insert(idat.end(), &png[at + 8], &png[at + 8] + length);
        at += 12 + length;
    }
    std::vector<uint8_t> lines(lineBytes * (size_t)height);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    size_t size = 0;
    int result = libdeflate_zlib_decompress(inflater, idat.data(), idat.size(), lines.data(), lines.size(), &size);
    libdeflate_free_decompressor(inflater);
    std::vector<int> filters;
    if (result != LIBDEFLATE_SUCCESS || size != lines.size()) return filters;
    for (int y = 0; y < height; y++) filters.push_back(lines[lineBytes * (size_t)y]);
    return filters;
}

// An RGB picture's rows are all Paeth (4) when that deflates smaller, as
// smooth shading does, and all "none" (0) when its pixels are the ST's
// few levels, which differences make more; either way the PNG reads back as the pixels, down
// to pictures narrower than a pixel's left neighbour and of one row.
TEST_F(Convert, RgbPngFiltersItsRowsWhereThatPaysAndKeepsItsPixels)
{
    struct Case {
        const char* name;
        int width, height;
        int smooth;  // 1: shading; 0: noise of ST colours
        int filter;
    };
    const Case cases[] = {
        {"shading", 300, 200, 1, 4}, {"pattern", 320, 200, 0, 0}, {"one wide", 1, 300, 1, -1},
        {"one row", 700, 1, 1, -1},  {"three wide", 3, 120, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        picture.width = c.width;
        picture.height = c.height;
        picture.indexed = 0;
        picture.paletteSize = 0;
        picture.pixels.resize((size_t)c.width * c.height * 3);
        uint32_t seed = 7;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++) {
                uint8_t* p = &picture.pixels[((size_t)y * c.width + x) * 3];
                if (c.smooth) {
                    seed = seed * 1103515245 + 12345;
                    // Over 256 colours even in one row or column.
                    int d = x + y;
                    p[0] = (uint8_t)d, p[1] = (uint8_t)((d >> 8) * 40 + (seed >> 30)), p[2] = (uint8_t)(x * y / 64);
                } else {
                    // Noise of the ST's 512 colours: eight levels a gun,
                    // which filtered become fifteen differences.
                    seed = seed * 1103515245 + 12345;
                    int colour = (int)(seed >> 23);
                    p[0] = (uint8_t)((colour >> 6) * 36), p[1] = (uint8_t)((colour >> 3 & 7) * 36),
                    p[2] = (uint8_t)((colour & 7) * 36);
                }
            }
        std::vector<uint8_t> png;
        ASSERT_EQ(EncodePng(picture, &png), 1);
        std::string path = TempDir() + "/rgb.png";
        WriteFileBytes(path, png);
        PngImage image = ReadPng(path);
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.colourType, 2);
        EXPECT_TRUE(image.rgb == picture.pixels);
        std::vector<int> filters = PngRowFilters(png, (size_t)c.width * 3 + 1, c.height);
        ASSERT_EQ(filters.size(), (size_t)c.height);
        if (c.filter >= 0)
            for (int f : filters) EXPECT_EQ(f, c.filter);
    }
}

// Every picture's PNG at every scale is written from the display rows with
// the zoom applied as they go: the same file as the PNG of its rendering,
// and, for a picture too large to deflate whole, the same pixels.
TEST_F(Convert, PngOfTheDisplayRowsAtAnyScaleIsThePngOfTheRendering)
{
    struct Case {
        int width, height, bitCount, colours;  // colours 0: a shading of thousands
        PictureScale scale;
        int sameBytes;
    };
    const Case cases[] = {
        {320, 200, 4, 16, {2, 2}, 1},   {640, 200, 4, 4, {1, 2}, 1},   {13, 5, 1, 2, {2, 2}, 1},
        {100, 60, 8, 200, {2, 1}, 1},   {333, 200, 24, 50, {2, 2}, 1}, {320, 200, 24, 0, {1, 1}, 1},
        {301, 77, 24, 0, {2, 2}, 1},    {2500, 1500, 24, 0, {2, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.bitCount) + " x" +
                     std::to_string(c.scale.across) + "," + std::to_string(c.scale.down));
        ResetWindowlessCore();
        ASSERT_EQ(BeginDisplayImage(c.width, c.height, c.bitCount, c.bitCount == 4 ? 4 : 1, 0), 1);
        for (int i = 0; i < 256; i++) {
            displayImage.palette[i].rgbRed = (uint8_t)(i * 7);
            displayImage.palette[i].rgbGreen = (uint8_t)(255 - i);
            displayImage.palette[i].rgbBlue = (uint8_t)(i % 8 * 30);
        }
        uint32_t seed = 99;
        size_t rowBytes = ((size_t)c.width * c.bitCount + 31) / 32 * 4;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++) {
                seed = seed * 1103515245 + 12345;
                int colour = c.colours ? (int)(seed >> 16) % c.colours : 0;
                uint8_t* row = displayImage.bits + rowBytes * (size_t)y;
                switch (c.bitCount) {
                case 1: row[x / 8] |= (uint8_t)(colour << (7 - x % 8)); break;
                case 4: row[x / 2] |= (uint8_t)(colour << (x & 1 ? 0 : 4)); break;
                case 8: row[x] = (uint8_t)colour; break;
                default:
                    if (c.colours) {
                        row[3 * x] = (uint8_t)(colour * 5), row[3 * x + 1] = (uint8_t)colour, row[3 * x + 2] = 9;
                    } else {
                        row[3 * x] = (uint8_t)x, row[3 * x + 1] = (uint8_t)(y + (seed >> 31)), row[3 * x + 2] = (uint8_t)(x ^ y);
                    }
                }
            }
        std::vector<uint8_t> straight;
        ASSERT_EQ(EncodeDisplayImagePng(c.scale, &straight), 1);
        Picture picture;
        ASSERT_EQ(RenderDisplayImage(c.scale, &picture), 1);
        if (c.sameBytes) {
            std::vector<uint8_t> rendered;
            ASSERT_EQ(EncodePng(picture, &rendered), 1);
            EXPECT_TRUE(straight == rendered);
        }
        std::string path = TempDir() + "/straight.png";
        WriteFileBytes(path, straight);
        PngImage image = ReadPng(path);
        ASSERT_TRUE(image.ok);
        ASSERT_EQ(image.width, picture.width);
        ASSERT_EQ(image.height, picture.height);
        std::vector<uint8_t> shown((size_t)picture.width * picture.height * 3);
        for (int y = 0; y < picture.height; y++)
            for (int x = 0; x < picture.width; x++) PictureRgb(picture, x, y, &shown[((size_t)y * picture.width + x) * 3]);
        EXPECT_TRUE(image.rgb == shown);
    }
    ResetWindowlessCore();
}

// A 1- or 4-bit picture at its own size is packed straight from the
// display image's rows: the PNG is the one of its rendering, whatever the
// width (a last byte partly filled) and whichever colours it uses.
TEST_F(Convert, PngFromTheDisplayRowsIsThePngOfTheRendering)
{
    struct Case {
        int width, height, bitCount, colours;
    };
    const Case cases[] = {
        {320, 200, 4, 16}, {320, 200, 4, 5}, {13, 5, 4, 3}, {7, 3, 4, 2}, {1, 1, 4, 1},
        {640, 400, 1, 2}, {13, 4, 1, 2}, {9, 2, 1, 1}, {3, 3, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.bitCount));
        ResetWindowlessCore();
        ASSERT_EQ(BeginDisplayImage(c.width, c.height, c.bitCount, c.bitCount == 4 ? 4 : 1, 0), 1);
        for (int i = 0; i < 16; i++) {
            // Entries 8 and up repeat 0..7: equal colours merge.
            displayImage.palette[i].rgbRed = (uint8_t)(36 * (i % 8));
            displayImage.palette[i].rgbGreen = (uint8_t)(252 - 36 * (i % 8));
            displayImage.palette[i].rgbBlue = (uint8_t)(i % 8 * 7);
        }
        uint32_t seed = (uint32_t)(c.width * 31 + c.colours);
        size_t rowBytes = ((size_t)c.width * c.bitCount + 31) / 32 * 4;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++) {
                seed = seed * 1103515245 + 12345;
                int colour = (int)(seed >> 16) % c.colours;
                uint8_t* row = displayImage.bits + rowBytes * (size_t)y;
                if (c.bitCount == 4) row[x / 2] |= (uint8_t)(colour << (x & 1 ? 0 : 4));
                else row[x / 8] |= (uint8_t)(colour << (7 - x % 8));
            }
        std::vector<uint8_t> straight, rendered;
        ASSERT_EQ(EncodeDisplayPng(&straight), 1);
        Picture picture;
        ASSERT_EQ(RenderDisplayImage(PictureScale{1, 1}, &picture), 1);
        ASSERT_EQ(EncodePng(picture, &rendered), 1);
        EXPECT_TRUE(straight == rendered);
        std::string path = TempDir() + "/straight.png";
        WriteFileBytes(path, straight);
        PngImage image = ReadPng(path);
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.width, c.width);
        EXPECT_TRUE(image.rgb == DisplayRgbScaled(1, 1));
    }
    ResetWindowlessCore();
}

TEST_F(Convert, BmpIsTheExportByteForByteAndPpmHoldsTheShownColours)
{
    for (int resolution : {0, 1, 2}) {
        SCOPED_TRACE(resolution);
        std::string path = WriteAndLoad("pic" + std::to_string(resolution) + ".pi" + std::to_string(resolution + 1),
                                        MakeDegasWithColours(resolution, resolution == 2 ? 2 : 16));
        std::string exported = TempDir() + "/exported.bmp";
        ASSERT_EQ(WriteBmpFile(exported.c_str()), 1);
        ASSERT_EQ(RunConvert({"-f", "bmp", "--force", "-o", TempDir() + "/out", path}).status, 0);
        std::string stem = TempDir() + "/out/pic" + std::to_string(resolution);
        EXPECT_TRUE(ReadFileBytes(stem + ".bmp") == ReadFileBytes(exported));

        RunResult run = RunConvert({"-f", "ppm", "--force", "-o", TempDir() + "/out", path});
        ASSERT_EQ(run.status, 0) << run.err;
        Bytes ppm = ReadFileBytes(stem + ".ppm");
        std::string header = "P6\n" + std::to_string(DisplayWidth()) + " " + std::to_string(DisplayHeight()) + "\n255\n";
        ASSERT_GT(ppm.size(), header.size());
        EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + header.size()), header);
        EXPECT_TRUE(Bytes(ppm.begin() + header.size(), ppm.end()) == DisplayRgbScaled(1, 1));
    }
    std::string path = WriteTempFile("p.pi1", MakeDegasWithColours(0, 16));
    RunResult refused = RunConvert({"-f", "bmp", "--zoom", "2", path});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("do not apply to bmp"), std::string::npos);
}

// The palettes the window shows: the one at load and after each tick of
// the format's own ticker, through the virtual clock.
static std::vector<uint8_t> DisplayPalette()
{
    std::vector<uint8_t> palette;
    for (int i = 0; i < 16; i++) {
        palette.push_back(displayImage.palette[i].rgbRed);
        palette.push_back(displayImage.palette[i].rgbGreen);
        palette.push_back(displayImage.palette[i].rgbBlue);
    }
    return palette;
}

static std::vector<std::vector<uint8_t>> TickerPalettes(int ticks)
{
    std::vector<std::vector<uint8_t>> states;
    for (int t = 0; t < ticks; t++) {
        states.push_back(DisplayPalette());
        FireDueHostTimers();
    }
    return states;
}

TEST_F(Convert, GifOfAColourCyclePlaysOneLoopWithTheTickersPalettes)
{
    struct Case {
        int left, right;
        int8_t speed;
        int frames, delayCs;
    };
    const Case cases[] = {
        {1, 4, 5, 4, 10},     // four entries, 100 ms
        {0, 15, -2, 16, 4},   // the whole palette backwards, 40 ms
        {3, 9, 0, 7, 1},      // speed 0: the timer's shortest interval, 10 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        ResetHostWindow();
        std::string path = WriteAndLoad("cycle.neo", MakeCyclingNeo(c.left, c.right, c.speed));
        std::vector<std::vector<uint8_t>> palettes = TickerPalettes(c.frames);
        ASSERT_EQ(LoadBytes("cycle.neo", ReadFileBytes(path)), 1);
        std::vector<uint8_t> firstFrame = DisplayRgbScaled(1, 1);

        RunResult run = RunConvert({"-f", "gif", "--force", path});
        ASSERT_EQ(run.status, 0) << run.err;
        GifImage gif = ReadGif(TempDir() + "/cycle.gif");
        ASSERT_TRUE(gif.ok);
        EXPECT_EQ(gif.loops, 1);
        ASSERT_EQ((int)gif.frames.size(), c.frames);
        for (int f = 0; f < c.frames; f++) {
            EXPECT_EQ(gif.frames[f].delayCs, c.delayCs) << f;
            EXPECT_TRUE(gif.frames[f].palette == palettes[f]) << "palette of frame " << f;
        }
        EXPECT_TRUE(gif.frames[0].rgb == firstFrame);
    }
}

// Frames of a NeoChrome animation: the frame number draws over part of the
// background, the rest of it shows through.
static int WalkFrame(int frame, int x, int y) { return (x + y + frame) % 3 == 0 ? 0 : 1 + (frame * 5 + x) % 3; }

// An animation over a background whose colours cycle: both tickers run on
// one virtual clock, in the order their timers fall due, and the GIF holds
// one loop of the two together.
TEST_F(Convert, GifOfAnAnimationOverACyclingBackgroundPlaysBothTickers)
{
    // Three frames every 100 ms (300 ms), and a cycle of four entries every
    // 80 ms (320 ms): together they return after 4800 ms, with a state at
    // every multiple of 80 or 100 ms: 60 + 48 - 12 of them.
    WriteTempFile("walk.neo", MakeCyclingNeo(4, 7, 4));
    std::string ani = WriteTempFile("walk.ani", MakeNeoAnimationFile(MakeAniFields(16, 40, 64, 50, 3, 5), WalkFrame));
    RunResult run = RunConvert({"-f", "gif", ani});
    ASSERT_EQ(run.status, 0) << run.err;
    GifImage gif = ReadGif(TempDir() + "/walk.gif");
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.loops, 1);
    ASSERT_EQ(gif.frames.size(), 96u);

    ResetWindowlessCore();
    ASSERT_EQ(LoadImageFile(&ani[0]), 1);
    ASSERT_EQ(displayImage.animationKind, ANIMATION_NEO_ANIMATION);
    uint64_t startMs = 0;
    int paletteChanges = 0, pixelChanges = 0;
    for (size_t f = 0; f < gif.frames.size(); f++) {
        if (f > 0) {
            ASSERT_GE(FireDueHostTimers(), 1);
            startMs += 10 * (uint64_t)gif.frames[f - 1].delayCs;
            EXPECT_EQ(hostWindow.nowMs, startMs) << "frame " << f;
            paletteChanges += gif.frames[f].palette != gif.frames[f - 1].palette;
            pixelChanges += hostWindow.nowMs % 100 == 0;
        }
        EXPECT_TRUE(gif.frames[f].rgb == DisplayRgbScaled(1, 1)) << "frame " << f;
    }
    startMs += 10 * (uint64_t)gif.frames.back().delayCs;
    EXPECT_EQ(startMs, 4800u);
    EXPECT_GT(paletteChanges, 0) << "the background's cycle plays";
    EXPECT_EQ(pixelChanges, 47) << "the animation's frames play";
    ResetWindowlessCore();
}

// Pictures for the files below that use every colour number, so that each
// palette step changes what shows.
static int Diagonals(int x, int y) { return (x / 5 + y / 3) % 16; }
static int Patch(int x, int y) { return (x * 7 + y * 13 + x * y / 3) % 16; }
// Three sprites that differ at every pixel.
static int SpriteA(int x, int y) { return 1 + (x + 2 * y) % 5; }
static int SpriteB(int x, int y) { return 6 + (x / 2 + y) % 5; }
static int SpriteC(int x, int y) { return 11 + (x + y / 3) % 5; }

// The test palette turned by `turn` places: entry i shows colour i + turn.
static uint16_t Turned(int turn, int i) { return kTestPalette[(i + turn) % 16]; }

// An Art Director picture: the screen, then palette p turned by p places,
// but palette 4 repeats palette 0: halfway the picture looks as it did at
// load, and the loop goes on past it.
static Bytes MakeArtDirectorFile()
{
    Bytes out = MakeStScreen(4, Diagonals);
    for (int p = 0; p < ART_PALETTES; p++)
        for (int i = 0; i < 16; i++) PutWordBE(out, Turned(p == 4 ? 0 : p, i));
    out.resize(32512, 0);
    return out;
}

static SeqFrame WithTurnedPalette(SeqFrame frame, int turn)
{
    for (int i = 0; i < 16; i++) frame.palette[i] = Turned(turn, i);
    return frame;
}

// Each format's own ticker on the virtual clock: a Tiny rotation, Art
// Director's palettes, a sprite bank's slide show and a Cyber Paint
// sequence. The GIF holds one loop of the states the ticker shows when run
// here, each for the timer's period, and loops forever.
TEST_F(Convert, GifOfEachFormatsTickerPlaysOneLoopOfItsStates)
{
    TinyEncoding tiny = EncodeTiny(MakeStScreen(4, Diagonals));
    ColourCycle rotation;
    ReadColourCycle(&rotation, 0x2A, 0x07);  // entries 2-10, 140 ms
    const std::vector<SpriteImage> sprites = {{32, 16, SpriteA}, {32, 16, SpriteB}, {32, 16, SpriteC}};
    // A whole screen, an exclusive-or patch, and the same patch again,
    // which undoes it under frame 0's palette: frame 2 looks like frame 0.
    const std::vector<SeqFrame> frames = {
        WithTurnedPalette(PackedFrame(0, 0, 320, 200, 0, Diagonals), 0),
        WithTurnedPalette(PackedFrame(40, 30, 48, 20, 1, Patch), 5),
        WithTurnedPalette(StoredFrame(40, 30, 48, 20, 1, Patch), 0),
    };
    const uint8_t cyberSpeed = 3;
    struct Case {
        const char* name;
        Bytes file;
        unsigned periodMs;  // the format's timer period, fixed or from the file
        int frames;         // states of one loop, as the file is built
    };
    const Case cases[] = {
        {"rotation.tn1", MakeTinyFile(3, 0x2A, 0x07, tiny.control, tiny.data), (unsigned)rotation.periodMs, 10 - 2 + 1},
        {"palettes.art", MakeArtDirectorFile(), ART_PALETTE_PERIOD_MS, ART_PALETTES},
        {"bank.asb", MakeSpriteBank(kTestPalette, sprites), SPRITE_BANK_PERIOD_MS, (int)sprites.size()},
        {"frames.seq", MakeSequence(frames, cyberSpeed), CyberDelayMs(cyberSpeed), (int)frames.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWindowlessCore();  // the clock starts at 0 with the load, as in the converter
        std::string path = WriteAndLoad(c.name, c.file);
        ASSERT_NE(displayImage.animationKind, ANIMATION_NONE);
        const HostTimer* timer = FindHostTimer(displayImage.animationTimer);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->periodMs, c.periodMs);

        // The ticker driven here: what each state shows and when it
        // begins, one loop and the state after it.
        std::vector<std::vector<uint8_t>> pixels, palettes;
        std::vector<uint64_t> starts;
        for (int f = 0; f <= c.frames; f++) {
            if (f > 0) {
                ASSERT_GE(FireDueHostTimers(), 1);
            }
            pixels.push_back(DisplayRgbScaled(1, 1));
            palettes.push_back(DisplayPalette());
            starts.push_back(hostWindow.nowMs);
        }
        EXPECT_TRUE(pixels[c.frames] == pixels[0] && palettes[c.frames] == palettes[0])
            << "after one loop the ticker shows the picture at load";

        RunResult run = RunConvert({"-f", "gif", "--force", path});
        ASSERT_EQ(run.status, 0) << run.err;
        GifImage gif = ReadGif(path.substr(0, path.rfind('.')) + ".gif");
        ASSERT_TRUE(gif.ok);
        EXPECT_EQ(gif.loops, 1);
        EXPECT_EQ(gif.loopCount, 0) << "loops forever";
        ASSERT_EQ((int)gif.frames.size(), c.frames);
        for (int f = 0; f < c.frames; f++) {
            EXPECT_EQ(starts[f + 1] - starts[f], c.periodMs) << "frame " << f;
            EXPECT_EQ(gif.frames[f].delayCs, (int)GifDelayCs(starts[f], starts[f + 1])) << "frame " << f;
            EXPECT_TRUE(gif.frames[f].palette == palettes[f]) << "palette of frame " << f;
            EXPECT_TRUE(gif.frames[f].rgb == pixels[f]) << "pixels of frame " << f;
        }
    }
    ResetWindowlessCore();
}

TEST_F(Convert, FramesAndSecondsBoundALoop)
{
    std::string path = WriteAndLoad("long.neo", MakeCyclingNeo(0, 15, 5));  // 16 frames of 100 ms
    struct Case {
        std::vector<std::string> bound;
        std::vector<int> delays;
    };
    const Case cases[] = {
        {{"--frames", "5"}, {10, 10, 10, 10, 10}},
        {{"--seconds", "0.35"}, {10, 10, 10, 5}},
        {{"--frames", "3", "--seconds", "10"}, {10, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound[0]);
        std::vector<std::string> args = c.bound;
        args.insert(args.end(), {"-f", "gif", "--force", path});
        RunResult run = RunConvert(args);
        ASSERT_EQ(run.status, 0) << run.err;
        GifImage gif = ReadGif(TempDir() + "/long.gif");
        ASSERT_TRUE(gif.ok);
        std::vector<int> delays;
        for (const GifFrame& f : gif.frames) delays.push_back(f.delayCs);
        EXPECT_EQ(delays, c.delays);
    }
}

TEST_F(Convert, GifOfAStillIsOneFrameAndSpectrumNoiseIsRefusedByGif)
{
    std::string still = WriteAndLoad("still.pi1", MakeDegasWithColours(0, 16));
    std::vector<uint8_t> rgb = DisplayRgbScaled(1, 1);
    ASSERT_EQ(RunConvert({"-f", "gif", still}).status, 0);
    GifImage gif = ReadGif(TempDir() + "/still.gif");
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_EQ(gif.loops, 0);
    EXPECT_TRUE(gif.frames[0].rgb == rgb);

    std::string noise = WriteTempFile("noise.spu", MakeNoisySpectrum());
    RunResult run = RunConvert({"-f", "gif", noise});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("more than 256 colours"), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(TempDir() + "/noise.gif"));
}

// An Art Director picture whose file marks palette 2 as shown, palette 0
// all black: the stills (PNG, BMP, PPM, --info's colours) show palette 2,
// the GIF plays the sequence from palette 0 as the window does.
TEST_F(Convert, ArtDirectorStillsShowThePaletteTheFileMarks)
{
    Bytes file = MakeStScreen(4, Diagonals);
    for (int p = 0; p < ART_PALETTES; p++)
        for (int i = 0; i < 16; i++) PutWordBE(file, p == 0 ? 0 : Turned(p, i));
    file.resize(32512, 0);
    file[32287] = 2;
    std::string path = WriteAndLoad("marked.art", file);
    std::vector<uint8_t> black = DisplayRgbScaled(1, 1);
    ShowStillColours();
    std::vector<uint8_t> marked = DisplayRgbScaled(1, 1);
    std::string exported = TempDir() + "/exported.bmp";
    ASSERT_EQ(WriteBmpFile(exported.c_str()), 1);
    ASSERT_NE(black, marked);

    std::string out = TempDir() + "/out";
    for (const char* format : {"png", "bmp", "ppm", "gif"})
        ASSERT_EQ(RunConvert({"-f", format, "--force", "-o", out, path}).status, 0) << format;
    PngImage png = ReadPng(out + "/marked.png");
    ASSERT_TRUE(png.ok);
    EXPECT_TRUE(png.rgb == marked);
    EXPECT_TRUE(ReadFileBytes(out + "/marked.bmp") == ReadFileBytes(exported));
    Bytes ppm = ReadFileBytes(out + "/marked.ppm");
    ASSERT_GE(ppm.size(), marked.size());
    EXPECT_TRUE(std::equal(marked.begin(), marked.end(), ppm.end() - (long)marked.size()));
    GifImage gif = ReadGif(out + "/marked.gif");
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ((int)gif.frames.size(), ART_PALETTES);
    EXPECT_TRUE(gif.frames[0].rgb == black);

    RunResult info = RunConvert({"--info", path});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\"colours\":16,\"animation_kind\":3,\"frames\":8,\"period_ms\":100"), std::string::npos)
        << info.out;
    ResetWindowlessCore();
}

TEST_F(Convert, GifDelaysRoundEachStartToTheNearestHundredth)
{
    struct Case {
        uint64_t start, end;
        unsigned delay;
    } cases[] = {{0, 100, 10}, {0, 14, 1}, {0, 15, 2}, {15, 30, 1}, {30, 45, 2}, {100, 104, 0}, {0, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(GifDelayCs(c.start, c.end), c.delay) << c.start << "-" << c.end;
}

TEST_F(Convert, InfoPrintsOneJsonLinePerFileAndWritesNothing)
{
    WriteTempFile("a.neo", MakeCyclingNeo(2, 7, 6));
    WriteTempFile("b.pi2", MakeDegasWithColours(1, 4));
    RunResult run = RunConvert({"--info", TempDir()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string dir = TempDir();
    EXPECT_EQ(run.out, "{\"file\":\"" + dir + "/a.neo\",\"format\":\"NeoChrome\",\"width\":320,\"height\":200,"
                       "\"bits_per_pixel\":4,\"colours\":16,\"animation_kind\":1,\"frames\":6,\"period_ms\":120,"
                       "\"loop_ms\":720,\"playback\":\"loops\"}\n"
                       "{\"file\":\"" + dir + "/b.pi2\",\"format\":\"Degas\",\"width\":640,\"height\":200,"
                       "\"bits_per_pixel\":4,\"colours\":4,\"animation_kind\":0,\"frames\":1,\"period_ms\":0,"
                       "\"loop_ms\":0,\"playback\":\"still\"}\n");
    EXPECT_NE(run.err.find("2 described, 0 refused, 0 failed"), std::string::npos) << run.err;
    EXPECT_EQ(ListFolder(dir), (std::vector<std::string>{"a.neo", "b.pi2"}));
}

TEST_F(Convert, AnExistingOutputStaysWithoutForceAndIsReplacedWithIt)
{
    std::string path = WriteTempFile("x.pi1", MakeDegasWithColours(0, 16));
    std::string png = TempDir() + "/x.png";
    WriteFileBytes(png, Bytes{'o', 'l', 'd'});
    RunResult kept = RunConvert({path});
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find("x.png exists (--force replaces it)"), std::string::npos) << kept.err;
    EXPECT_NE(kept.err.find("0 converted, 0 refused, 1 failed"), std::string::npos) << kept.err;
    EXPECT_EQ(ReadFileBytes(png), (Bytes{'o', 'l', 'd'}));

    RunResult replaced = RunConvert({"--force", path});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_TRUE(ReadPng(png).ok);
    EXPECT_EQ(ListFolder(TempDir()), (std::vector<std::string>{"x.pi1", "x.png"}));
}

TEST_F(Convert, ABatchGoesOnPastRefusedAndUnreadableFiles)
{
    std::string dir = TempDir();
    chmod(dir.c_str(), 0777);  // the unprivileged run writes here
    WriteTempFile("good.pi1", MakeDegasWithColours(0, 16));
    WriteTempFile("short.neo", Bytes(1000, 0));         // no rule takes it
    WriteTempFile("bad.spc", Bytes(2000, 'x'));         // the loader says why
    std::string locked = WriteTempFile("locked.pi1", MakeDegasWithColours(0, 16));
    chmod(locked.c_str(), 0);
    RunResult run = RunConvert({"-j", "2", dir}, ".", RunSetup{0, 1});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("bad.spc: refused: Not a compressed Spectrum 512 image"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("short.neo: refused: no format of the loader takes this name and size"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("locked.pi1: failed: cannot read it: Permission denied"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1 converted, 2 refused, 1 failed"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadPng(dir + "/good.png").ok);
    EXPECT_FALSE(FileExists(dir + "/locked.png"));

    // Refusals alone do not fail a folder; a refused file named on the
    // command line does.
    chmod(locked.c_str(), 0644);
    EXPECT_EQ(RunConvert({"--force", dir}).status, 0);
    EXPECT_EQ(RunConvert({dir + "/short.neo"}).status, 1);
}

TEST_F(Convert, AFailingWriteLeavesNoPartialFile)
{
    std::string path = WriteTempFile("big.spu", MakeNoisySpectrum());
    RunResult run = RunConvert({path}, ".", RunSetup{60000, 0});  // the PNG is larger
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("big.spu: failed: cannot write"), std::string::npos) << run.err;
    EXPECT_EQ(ListFolder(TempDir()), (std::vector<std::string>{"big.spu"}));
}

TEST_F(Convert, OutputFolderKeepsRelativePathsAndNamesThatWouldClashKeepTheirExtension)
{
    std::string in = TempDir() + "/in";
    mkdir(in.c_str(), 0777);
    mkdir((in + "/sub").c_str(), 0777);
    WriteFileBytes(in + "/top.pi1", MakeDegasWithColours(0, 16));
    WriteFileBytes(in + "/sub/pic.pi1", MakeDegasWithColours(0, 4));
    WriteFileBytes(in + "/sub/pic.neo", MakeCyclingNeo(0, 3, 4));
    WriteFileBytes(in + "/sub/old.png", Bytes{1, 2, 3});  // an earlier output: left alone

    RunResult flat = RunConvert({"-o", TempDir() + "/flat", in});
    EXPECT_EQ(flat.status, 0) << flat.err;
    EXPECT_EQ(ListFolder(TempDir() + "/flat"), (std::vector<std::string>{"top.png"}));

    RunResult deep = RunConvert({"-r", "-o", TempDir() + "/out", in});
    EXPECT_EQ(deep.status, 0) << deep.err;
    EXPECT_NE(deep.err.find("3 converted, 0 refused, 0 failed"), std::string::npos) << deep.err;
    EXPECT_EQ(ListFolder(TempDir() + "/out"), (std::vector<std::string>{"sub", "top.png"}));
    EXPECT_EQ(ListFolder(TempDir() + "/out/sub"), (std::vector<std::string>{"pic_neo.png", "pic_pi1.png"}));
    ASSERT_EQ(LoadBytes("pic.neo", ReadFileBytes(in + "/sub/pic.neo")), 1);
    EXPECT_TRUE(ReadPng(TempDir() + "/out/sub/pic_neo.png").rgb == DisplayRgbScaled(1, 1));
}

TEST_F(Convert, ManyWorkersWriteWhatOneWorkerWrites)
{
    std::string in = TempDir() + "/in";
    mkdir(in.c_str(), 0777);
    for (int i = 0; i < 24; i++) {
        WriteFileBytes(in + "/p" + std::to_string(i) + ".pi1", MakeDegasWithColours(i % 3, 2 + i % 14));
        WriteFileBytes(in + "/c" + std::to_string(i) + ".neo", MakeCyclingNeo(i % 8, 8 + i % 8, (int8_t)(1 + i)));
    }
    for (const char* format : {"png", "gif"}) {
        SCOPED_TRACE(format);
        std::string one_ = TempDir() + "/one_" + format, many_ = TempDir() + "/many_" + format;
        RunResult one = RunConvert({"-f", format, "-j", "1", "-o", one_, in});
        RunResult many = RunConvert({"-f", format, "-j", "6", "--progress", "-o", many_, in});
        ASSERT_EQ(one.status, 0) << one.err;
        ASSERT_EQ(many.status, 0) << many.err;
        EXPECT_NE(many.err.find("\r["), std::string::npos) << "progress bar";
        EXPECT_NE(many.err.find("48 converted, 0 refused, 0 failed"), std::string::npos) << many.err;
        std::vector<std::string> names = ListFolder(one_);
        EXPECT_EQ(names.size(), 48u);
        EXPECT_EQ(ListFolder(many_), names);
        for (const std::string& name : names)
            EXPECT_TRUE(ReadFileBytes(one_ + "/" + name) == ReadFileBytes(many_ + "/" + name)) << name;
    }
}

TEST_F(Convert, HelpAndWrongCommandLines)
{
    RunResult help = RunConvert({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: pixmoor-convert [options] FILE|DIR...", 0), 0u);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "no FILE or DIR given"},
        {{"-f", "tiff", "x"}, "unknown format \"tiff\""},
        {{"--zoom", "3", "x"}, "--zoom takes 1 or 2"},
        {{"-j", "0", "x"}, "-j takes a number"},
        {{"--frames"}, "--frames needs a value"},
        {{"--bogus", "x"}, "unknown option --bogus"},
        {{"--force=no", "x"}, "--force takes no value"},  // an option without a value refuses one
        {{"--info=", "x"}, "--info takes no value"},
        {{"--recursive=1", "x"}, "--recursive takes no value"},
    };
    for (const Case& c : cases) {
        RunResult run = RunConvert(c.args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    RunResult missing = RunConvert({TempDir() + "/nothing.pi1"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nothing.pi1: failed: cannot read it: No such file or directory"), std::string::npos)
        << missing.err;
}

// A 320 x 200 IFF picture of 4 planes, stored: the CMAP gives colour i the
// same 8-bit value cmap[i] in all three guns, and the columns are as the
// Degas files' below (colour x / 20).
static Bytes IffOfColumns(const uint8_t cmap[16])
{
    Bytes file = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M', 'B', 'M', 'H', 'D', 0, 0, 0, 20};
    for (unsigned w : {320u, 200u, 0u, 0u, 0x0400u, 0u, 0u, 0x0A0Bu, 320u, 200u}) PutWordBE(file, w);
    file.insert(file.end(), {'C', 'M', 'A', 'P', 0, 0, 0, 48});
    for (int i = 0; i < 16; i++) file.insert(file.end(), {cmap[i], cmap[i], cmap[i]});
    file.insert(file.end(), {'B', 'O', 'D', 'Y', 0, 0, 0x7D, 0x00});
    for (int y = 0; y < 200; y++)
        for (int plane = 0; plane < 4; plane++)
            for (int x = 0; x < 320; x += 8) {
                uint8_t byte = 0;
                for (int k = 0; k < 8; k++)
                    if (((x + k) / 20 >> plane) & 1) byte |= (uint8_t)(0x80 >> k);
                file.push_back(byte);
            }
    PutLongBE(file, 4, (uint32_t)file.size() - 8);
    return file;
}

// --colours: the window's levels by default, the machine's with hardware,
// STE's 4-bit levels for a picture whose palette uses the fourth bit.
TEST_F(Convert, ColoursAreTheWindowsOrTheHardwares)
{
    uint16_t st[16], ste[16];
    for (int i = 0; i < 16; i++) st[i] = ste[i] = (uint16_t)(i & 7) * 0x111;
    ste[15] = 0x0FFF;
    auto column = [](int x, int) { return x / 20; };
    std::string stPath = WriteTempFile("st.pi1", MakeDegasFile(0, st, column));
    std::string stePath = WriteTempFile("ste.pi1", MakeDegasFile(0, ste, column));
    // IFF CMAPs: the ST's 3-bit levels as its programs write them (v << 5),
    // and the STE's 4-bit levels n written as n * 0x11.
    uint8_t stCmap[16], steCmap[16];
    for (int i = 0; i < 16; i++) stCmap[i] = (uint8_t)((i & 7) << 5), steCmap[i] = (uint8_t)(i * 0x11);
    std::string stIff = WriteTempFile("stcmap.iff", IffOfColumns(stCmap));
    std::string steIff = WriteTempFile("stecmap.iff", IffOfColumns(steCmap));
    const int stLevels[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    struct Case {
        std::vector<std::string> colours;
        std::string path;
        int level[16];  // of each colour, all three guns alike
    } cases[] = {
        {{}, stPath, {0, 36, 72, 108, 144, 180, 216, 252, 0, 36, 72, 108, 144, 180, 216, 252}},
        {{"--colours", "window"}, stePath, {0, 36, 72, 108, 144, 180, 216, 252, 0, 36, 72, 108, 144, 180, 216, 252}},
        {{"--colours=hardware"}, stPath, {}},
        {{"--colours", "hardware"}, stePath, {0, 34, 68, 102, 136, 170, 204, 238, 0, 34, 68, 102, 136, 170, 204, 255}},
        {{}, stIff, {0, 36, 72, 108, 144, 180, 216, 252, 0, 36, 72, 108, 144, 180, 216, 252}},
        {{"--colours", "hardware"}, stIff, {}},
        {{}, steIff, {0, 0, 36, 36, 72, 72, 108, 108, 144, 144, 180, 180, 216, 216, 252, 252}},
        {{"--colours", "hardware"}, steIff, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
    };
    for (int i = 0; i < 16; i++) cases[2].level[i] = cases[5].level[i] = stLevels[i & 7];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.colours.empty() ? "" : " " + c.colours.back()));
        std::vector<std::string> args = {"-f", "ppm", "--force", "-o", TempDir() + "/out"};
        args.insert(args.end(), c.colours.begin(), c.colours.end());
        args.push_back(c.path);
        RunResult run = RunConvert(args);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string stem = c.path.substr(c.path.rfind('/') + 1);
        Bytes ppm = ReadFileBytes(TempDir() + "/out/" + stem.substr(0, stem.size() - 4) + ".ppm");
        std::string header = "P6\n320 200\n255\n";
        ASSERT_EQ(ppm.size(), header.size() + 3 * 320 * 200);
        for (int colour = 0; colour < 16; colour++)
            for (int gun = 0; gun < 3; gun++)
                EXPECT_EQ(ppm[header.size() + 3 * (20 * colour) + gun], c.level[colour]) << "colour " << colour;
    }
    RunResult wrong = RunConvert({"--colours", "vivid", stPath});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("--colours takes window or hardware"), std::string::npos) << wrong.err;
}

// As many workers as the free memory holds at their largest picture each,
// never none: a run on a small machine slows down instead of failing.
TEST(Workers, AsManyAsTheFreeMemoryHoldsAtTheirLargest)
{
    const uint64_t mib = 1 << 20;
    struct Case {
        int asked;
        uint64_t available;
        int started;
    } cases[] = {
        {8, 100 * 1024 * mib, 8},
        {8, 3 * WORKER_MEMORY_MIB * mib + mib, 3},
        {8, WORKER_MEMORY_MIB * mib - 1, 1},
        {1, 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(WorkersThatFit(c.asked, c.available), c.started) << c.available;
    EXPECT_GT(AvailableMemory(), 0u) << "the system's free memory could not be read";
}
