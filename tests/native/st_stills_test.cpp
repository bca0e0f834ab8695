// ST and STE stills: Kid Painter's overscan pictures, PCI's two-frame
// overscan pictures with a palette a line, PaintPro's single and
// double-height screens, the 32,000-byte monochrome .pic screens,
// Graphics Processor's screens beside the Paintworks pages of its names and
// Prism Paint's pictures of any size and depth, and PL4's two screens
// packed in an LZ4 frame. Files
// built here with known pixels, the refusals of files that do not add up,
// and the real files against the pixels their layouts give.
#include <string.h>

#include <algorithm>
#include <sys/stat.h>

#include "formats/loader.h"
#include "image/platform_host.h"
#include "tests/native/test_support.h"

namespace {

int Diagonal(int x, int y) { return (x / 3 + y) % 16; }
int Medium(int x, int y) { return (x / 5 + 2 * y) % 4; }
int Mono(int x, int y) { return (x * 7 + y * 3) / 5 % 2; }
int MonoBands(int x, int y) { return (x / 24 + y / 4) % 2; }

// The lower half of a double-height screen, drawn by the same functions
// 200 (or 400) lines down.
int lowerHalfOffset = 0;
PixelFn lowerHalfOf = nullptr;
int LowerHalf(int x, int y) { return lowerHalfOf(x, y + lowerHalfOffset); }

Bytes Palette(const uint16_t words[16])
{
    Bytes b;
    for (int i = 0; i < 16; i++) PutWordBE(b, words[i]);
    return b;
}

// Kid Painter: "KD", the palette and 274 lines of 230 bytes, the last six
// bytes of each past the picture (filled with 0xA5 here).
Bytes KidFile(PixelFn pixel)
{
    Bytes file = Concat(Bytes{'K', 'D'}, Palette(kTestPalette));
    Bytes lines = MakeLowLines(448, 274, pixel);
    for (int y = 0; y < 274; y++) {
        file.insert(file.end(), lines.begin() + y * 224, lines.begin() + (y + 1) * 224);
        file.insert(file.end(), 6, 0xA5);
    }
    return file;
}

// A PaintPro file: resolution word, palette, one screen or two.
Bytes PaintProFile(int resolution, PixelFn pixel, int screens)
{
    int planes = resolution == 0 ? 4 : resolution == 1 ? 2 : 1;
    Bytes file;
    PutWordBE(file, resolution);
    file = Concat(file, Concat(Palette(kTestPalette), MakeStScreen(planes, pixel)));
    if (screens == 2) {
        lowerHalfOf = pixel;
        lowerHalfOffset = planes == 1 ? 400 : 200;
        file = Concat(file, MakeStScreen(planes, LowerHalf));
    }
    return file;
}

// PCI: the colour numbers of the two frames and the colour word of each
// line's entries.
int FrameA(int x, int y) { return (x + y) % 16; }
int FrameB(int x, int y) { return (x / 2 + 3 * y) % 16; }
uint16_t LineWord(int frame, int line, int entry)
{
    return (uint16_t)(((entry + line) % 8) << 8 | ((entry * 3 + frame) % 8) << 4 | (line * 5 + entry) % 8);
}
Bytes PciFile(uint16_t steWord = 0)
{
    Bytes file;
    for (PixelFn frame : {FrameA, FrameB})
        for (int p = 0; p < 4; p++)
            for (int y = 0; y < 278; y++)
                for (int bx = 0; bx < 44; bx++) {
                    uint8_t byte = 0;
                    for (int k = 0; k < 8; k++)
                        if (frame(bx * 8 + k, y) >> p & 1) byte |= (uint8_t)(0x80 >> k);
                    file.push_back(byte);
                }
    for (int frame = 0; frame < 2; frame++)
        for (int y = 0; y < 278; y++)
            for (int e = 0; e < 16; e++) PutWordBE(file, LineWord(frame, y, e));
    // One word of the last palette given the STE's fourth bits.
    if (steWord) file[file.size() - 2] = (uint8_t)(steWord >> 8), file[file.size() - 1] = (uint8_t)steWord;
    return file;
}

// Graphics Processor: the mode word, the palette, 297 bytes of settings
// (noise here) and the screen as it stands or packed in runs of units.
Bytes GraphicsProcessorFile(int mode, const Bytes& screen)
{
    Bytes file;
    PutWordBE(file, mode);
    file = Concat(file, Palette(kTestPalette));
    file.insert(file.end(), 297, 0x5C);
    if (mode < 10) return Concat(file, screen);
    size_t unit = 4u >> (mode - 10);
    Bytes packed;
    for (size_t at = 0; at < screen.size();) {
        size_t count = 1;
        while (count < 255 && at + (count + 1) * unit <= screen.size() &&
               std::equal(screen.begin() + at, screen.begin() + at + unit, screen.begin() + at + count * unit))
            count++;
        packed.push_back((uint8_t)count);
        packed.insert(packed.end(), screen.begin() + at, screen.begin() + at + unit);
        at += count * unit;
    }
    PutWordBE(file, (unsigned)packed.size());
    return Concat(file, packed);
}

// Prism Paint: the header, 2^planes VDI colours (pen i: red 3i, green
// 1000 - i, blue 500 + i) and the bitmap as screen memory or packed, each
// line's planes one after the other, in runs of equal bytes and literals.
int PrismPixel(int x, int y) { return (x * 5 + y * 11 + x / 7) % 256; }
Bytes PackPrismRuns(const Bytes& in)
{
    Bytes out;
    for (size_t at = 0; at < in.size();) {
        size_t run = 1;
        while (at + run < in.size() && run < 129 && in[at + run] == in[at]) run++;
        if (run >= 2) {
            out.push_back((uint8_t)(257 - run));
            out.push_back(in[at]);
            at += run;
            continue;
        }
        size_t literal = 1;
        while (at + literal < in.size() && literal < 128 && in[at + literal] != in[at + literal - 1]) literal++;
        out.push_back((uint8_t)(literal - 1));
        out.insert(out.end(), in.begin() + at, in.begin() + at + literal);
        at += literal;
    }
    return out;
}
Bytes PrismFile(int width, int height, int planes, bool packed, int colours = -1)
{
    if (colours < 0) colours = 1 << planes;
    int groups = (width + 15) / 16;
    Bytes bitmap;
    for (int y = 0; y < height; y++) {
        Bytes line;
        for (int g = 0; g < groups; g++)
            for (int p = 0; p < planes; p++) {
                unsigned word = 0;
                for (int k = 0; k < 16; k++)
                    if (g * 16 + k < width && (PrismPixel(g * 16 + k, y) % (1 << planes)) >> p & 1) word |= 0x8000u >> k;
                if (packed) {
                    // Plane by plane within the line: word g of plane p.
                    line.resize((size_t)groups * planes * 2);
                    line[2 * (p * groups + g)] = (uint8_t)(word >> 8);
                    line[2 * (p * groups + g) + 1] = (uint8_t)word;
                } else {
                    PutWordBE(line, word);
                }
            }
        bitmap = Concat(bitmap, line);
    }
    if (packed) bitmap = PackPrismRuns(bitmap);
    Bytes file = {'P', 'N', 'T', 0, 1, 0};
    PutWordBE(file, colours);
    PutWordBE(file, width);
    PutWordBE(file, height);
    PutWordBE(file, planes);
    PutWordBE(file, packed ? 1 : 0);
    PutWordBE(file, (unsigned)(bitmap.size() >> 16));
    PutWordBE(file, (unsigned)bitmap.size() & 0xFFFF);
    file.resize(128, 0);
    for (int i = 0; i < colours; i++) {
        PutWordBE(file, 3 * i);
        PutWordBE(file, 1000 - i);
        PutWordBE(file, 500 + i);
    }
    return Concat(file, bitmap);
}
// The VDI pen that sets colour register r of a picture of planes planes,
// from the VDI's table of pens and registers.
int PenOfRegister(int r, int planes)
{
    static const int kRegisters[16] = {0, -1, 1, 2, 4, 6, 3, 5, 7, 8, 9, 10, 12, 14, 11, 13};
    int last = (1 << planes) - 1;
    if (r == last) return 1;
    if (planes == 8 && r == 15) return 255;
    for (int pen = 0; pen < 16; pen++)
        if (pen != 1 && kRegisters[pen] == r) return pen;
    return r;
}

// PL4: one LZ4 frame (flags 0x64: independent blocks and a content check)
// of a stored block (the first word and palette), a block of sequences
// (the first screen's line 0 as literals, then a match 160 bytes back that
// repeats it down the screen) and the rest as literals.
int ColumnBands(int x, int) { return (x / 3) % 16; }
void PutLz4Length(Bytes& out, size_t extra)
{
    for (; extra >= 255; extra -= 255) out.push_back(255);
    out.push_back((uint8_t)extra);
}
void PutLong32LE(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}
Bytes Pl4Unpacked()
{
    static const uint16_t kSecond[16] = {0x777, 0x007, 0x070, 0x700, 0x077, 0x770, 0x707, 0x000,
                                         0x123, 0x321, 0x456, 0x654, 0x246, 0x642, 0x135, 0x531};
    Bytes b = {0, 0};
    b = Concat(b, Concat(Palette(kTestPalette), MakeStScreen(4, ColumnBands)));
    b.insert(b.end(), 4, 0);
    return Concat(b, Concat(Palette(kSecond), MakeStScreen(4, Diagonal)));
}
Bytes Pl4File(const Bytes& unpacked)
{
    Bytes file = {0x04, 0x22, 0x4D, 0x18, 0x64, 0x70, 0x00};
    PutLong32LE(file, 0x80000000u | 34);
    file.insert(file.end(), unpacked.begin(), unpacked.begin() + 34);
    Bytes block;
    block.push_back(0xFF);  // 15+ literals, 15+ match
    PutLz4Length(block, 160 - 15);
    block.insert(block.end(), unpacked.begin() + 34, unpacked.begin() + 194);
    block.push_back(160);
    block.push_back(0);
    PutLz4Length(block, 31840 - 4 - 15);
    size_t rest = unpacked.size() - 32034;
    block.push_back(0xF0);
    PutLz4Length(block, rest - 15);
    block.insert(block.end(), unpacked.begin() + 32034, unpacked.end());
    PutLong32LE(file, (uint32_t)block.size());
    file = Concat(file, block);
    PutLong32LE(file, 0);
    PutLong32LE(file, 0x12345678);  // the content check, not verified
    return file;
}

Bytes ShownRgb(int width, int height, int lineTwice)
{
    Bytes rgb;
    for (int y = 0; y < height; y++)
        for (int again = 0; again <= lineTwice; again++)
            for (int x = 0; x < width; x++) {
                uint8_t p[3];
                DisplayRgb(x, y, p);
                rgb.insert(rgb.end(), p, p + 3);
            }
    return rgb;
}

class StStills : public CoreTest {};

TEST_F(StStills, KidPainterShowsTheFirst448PixelsOfEachLine)
{
    ASSERT_EQ(LoadBytes("x.kid", KidFile(Diagonal)), 1) << hostWindow.statusText;
    EXPECT_EQ(DisplayWidth(), 448);
    EXPECT_EQ(DisplayHeight(), 274);
    EXPECT_EQ(PixelsDifferingFrom(Diagonal, 448, 274), 0);
    for (int i = 0; i < 16; i++) EXPECT_TRUE(ShowsStColour(displayImage.palette[i], kTestPalette[i])) << i;
}

TEST_F(StStills, PaintProScreensInEveryResolutionAndBothHeights)
{
    struct Case {
        int resolution, screens;
        PixelFn pixel;
        int width, height;
    } cases[] = {
        {0, 1, Diagonal, 320, 200}, {1, 1, Medium, 640, 200}, {2, 1, Mono, 640, 400},
        {0, 2, Diagonal, 320, 400}, {1, 2, Medium, 640, 400}, {2, 2, Mono, 640, 800},
    };
    for (const Case& c : cases) {
        std::string what = "resolution " + std::to_string(c.resolution) + " x" + std::to_string(c.screens);
        ASSERT_EQ(LoadBytes("x.pic", PaintProFile(c.resolution, c.pixel, c.screens)), 1) << what << ": " << hostWindow.statusText;
        EXPECT_EQ(DisplayWidth(), c.width) << what;
        EXPECT_EQ(DisplayHeight(), c.height) << what;
        EXPECT_EQ(PixelsDifferingFrom(c.pixel, c.width, c.height), 0) << what;
        EXPECT_EQ(displayImage.isMediumRes, c.resolution == 1 ? 1 : 0) << what;
        uint8_t rgb[3];
        if (c.resolution == 2) {
            // Black on white, whatever the palette's first two words.
            for (int y = 0; y < c.height; y += 37) {
                DisplayRgb(1, y, rgb);
                EXPECT_EQ(rgb[0], Mono(1, y) ? 0 : 252) << what << " line " << y;
            }
        } else {
            EXPECT_TRUE(ShowsStColour(displayImage.palette[3], kTestPalette[3])) << what;
        }
    }
}

TEST_F(StStills, MonochromePicScreensAreShownBlackOnWhite)
{
    ASSERT_EQ(LoadBytes("x.pic", MakeStScreen(1, Mono)), 1) << hostWindow.statusText;
    EXPECT_EQ(DisplayWidth(), 640);
    EXPECT_EQ(DisplayHeight(), 400);
    EXPECT_EQ(PixelsDifferingFrom(Mono, 640, 400), 0);
    uint8_t rgb[3];
    DisplayRgb(0, 0, rgb);
    EXPECT_EQ(rgb[1], Mono(0, 0) ? 0 : 252);
}

// Each pixel is the mean of its colours in the two frames, each frame's
// colour taken from that frame's palette of the line, rounded down.
TEST_F(StStills, PciBlendsItsTwoFramesThroughEachLinesPalettes)
{
    for (ColourScale scale : {COLOURS_WINDOW, COLOURS_HARDWARE}) {
        SetColourScale(scale);
        ASSERT_EQ(LoadBytes("x.pci", PciFile()), 1) << hostWindow.statusText;
        EXPECT_EQ(DisplayWidth(), 352);
        EXPECT_EQ(DisplayHeight(), 278);
        for (int y = 0; y < 278; y += 7)
            for (int x = 0; x < 352; x += 5) {
                uint16_t a = LineWord(0, y, FrameA(x, y)), b = LineWord(1, y, FrameB(x, y));
                uint8_t rgb[3];
                DisplayRgb(x, y, rgb);
                for (int gun = 0; gun < 3; gun++) {
                    unsigned va = (a >> (8 - 4 * gun)) & 7, vb = (b >> (8 - 4 * gun)) & 7;
                    unsigned la = scale == COLOURS_WINDOW ? va * 36 : (va * 255 + 3) / 7;
                    unsigned lb = scale == COLOURS_WINDOW ? vb * 36 : (vb * 255 + 3) / 7;
                    ASSERT_EQ(rgb[gun], (la + lb) / 2) << x << "," << y << " gun " << gun;
                }
            }
    }
    // One fourth bit in the last palette (line 277 of the second frame)
    // makes every palette of the picture the STE's: a 3-bit level v reads
    // as 2v of 15, 2v * 17.
    ASSERT_EQ(LoadBytes("x.pci", PciFile(0x0888)), 1);
    for (int y = 0; y < 277; y += 11)
        for (int x = 0; x < 352; x += 3) {
            uint16_t a = LineWord(0, y, FrameA(x, y)), b = LineWord(1, y, FrameB(x, y));
            uint8_t rgb[3];
            DisplayRgb(x, y, rgb);
            for (int gun = 0; gun < 3; gun++) {
                unsigned va = (a >> (8 - 4 * gun)) & 7, vb = (b >> (8 - 4 * gun)) & 7;
                ASSERT_EQ(rgb[gun], (va * 34 + vb * 34) / 2) << x << "," << y << " gun " << gun;
            }
        }
    SetColourScale(COLOURS_WINDOW);
}

TEST_F(StStills, GraphicsProcessorScreensAsTheyStandAndPacked)
{
    struct Case {
        int mode;
        const char* name;
        PixelFn pixel;
        int planes, width, height;
    } cases[] = {
        {0, "x.pg1", Diagonal, 4, 320, 200},  {1, "x.pg2", Medium, 2, 640, 200},  {2, "x.pg3", Mono, 1, 640, 400},
        {10, "x.pg1", Diagonal, 4, 320, 200}, {11, "x.pg2", Medium, 2, 640, 200}, {12, "x.pg3", MonoBands, 1, 640, 400},
    };
    for (const Case& c : cases) {
        Bytes file = GraphicsProcessorFile(c.mode, MakeStScreen(c.planes, c.pixel));
        std::string what = std::string(c.name) + " mode " + std::to_string(c.mode);
        LoadChoice choice = ChooseLoadRule(c.name, file.data(), (uint32_t)file.size());
        ASSERT_TRUE(choice.format) << what;
        EXPECT_STREQ(choice.format->name, "Graphics Processor") << what;
        ASSERT_EQ(LoadBytes(c.name, file), 1) << what << ": " << hostWindow.statusText;
        EXPECT_EQ(DisplayWidth(), c.width) << what;
        EXPECT_EQ(DisplayHeight(), c.height) << what;
        EXPECT_EQ(PixelsDifferingFrom(c.pixel, c.width, c.height), 0) << what;
        EXPECT_EQ(displayImage.isMediumRes, c.planes == 2 ? 1 : 0) << what;
    }
    // A run may cross a line: two records of 255 bytes of 0xFF fill the
    // first 510 bytes, six lines of 80 bytes and 240 pixels of the
    // seventh; runs of zeros fill the rest.
    Bytes file = GraphicsProcessorFile(12, Bytes(ST_SCREEN_BYTES, 0));
    file.resize(333);
    for (int i = 0; i < 2; i++) file.insert(file.end(), {255, 0xFF});
    while (file.size() < 333 + 2 * (ST_SCREEN_BYTES / 255 + 1)) file.insert(file.end(), {255, 0x00});
    ASSERT_EQ(LoadBytes("x.pg3", file), 1) << hostWindow.statusText;
    EXPECT_EQ(DisplayPixel(639, 5), 1);
    EXPECT_EQ(DisplayPixel(239, 6), 1);
    EXPECT_EQ(DisplayPixel(240, 6), 0);
    EXPECT_EQ(DisplayPixel(0, 7), 0);
}

// Paintworks pages keep their names: one with its "ANvisionA" id, and one
// without it that is a whole page, stay Paintworks'.
TEST_F(StStills, PaintworksPagesStayPaintworksBesideGraphicsProcessor)
{
    Bytes page(128, 0);
    page[3] = 1;  // medium resolution
    Bytes palette = Palette(kTestPalette);
    std::copy(palette.begin(), palette.end(), page.begin() + 4);
    page = Concat(page, Concat(MakeStScreen(2, Medium), MakeStScreen(2, Medium)));
    ASSERT_EQ(page.size(), 64128u);
    for (const char* name : {"x.pg1", "x.pg2"}) {
        LoadChoice choice = ChooseLoadRule(name, page.data(), (uint32_t)page.size());
        ASSERT_TRUE(choice.format) << name << ": " << (choice.statusText ? choice.statusText : "") << " rule " << choice.rule;
        EXPECT_STREQ(choice.format->name, "Paintworks") << name;
        EXPECT_EQ(choice.rule, 45) << name;
    }
    ASSERT_EQ(LoadBytes("x.pg1", page), 1);
    EXPECT_EQ(DisplayWidth(), 640);
    EXPECT_EQ(DisplayHeight(), 400);
    // The same header with the id, packed, at a Graphics Processor size.
    Bytes packed = GraphicsProcessorFile(0, MakeStScreen(4, Diagonal));
    memcpy(&packed[54], "ANvisionA", 9);
    LoadChoice choice = ChooseLoadRule("x.pg1", packed.data(), (uint32_t)packed.size());
    ASSERT_TRUE(choice.format);
    EXPECT_STREQ(choice.format->name, "Paintworks");
}

TEST_F(StStills, PrismPaintAsItStandsAndPackedInEachDepth)
{
    struct Case {
        int width, height, planes;
        int shownWidth, medium;
    } cases[] = {
        {40, 3, 1, 40, 0},   {40, 3, 2, 40, 0},   {40, 3, 4, 40, 0}, {40, 3, 8, 40, 0},
        {640, 200, 2, 640, 1}, {320, 480, 8, 640, 0},
    };
    for (const Case& c : cases)
        for (bool packed : {false, true}) {
            std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " planes " +
                               std::to_string(c.planes) + (packed ? " packed" : "");
            ASSERT_EQ(LoadBytes("x.pnt", PrismFile(c.width, c.height, c.planes, packed)), 1) << what << ": " << hostWindow.statusText;
            ASSERT_EQ(DisplayWidth(), c.shownWidth) << what;
            ASSERT_EQ(DisplayHeight(), c.height) << what;
            EXPECT_EQ(displayImage.isMediumRes, c.medium) << what;
            int across = c.shownWidth / c.width;
            for (int y = 0; y < c.height; y += 1 + c.height / 7)
                for (int x = 0; x < c.width; x += 1 + c.width / 50) {
                    int pen = PenOfRegister(PrismPixel(x, y) % (1 << c.planes), c.planes);
                    uint8_t rgb[3];
                    for (int k = 0; k < across; k++) {
                        DisplayRgb(x * across + k, y, rgb);
                        ASSERT_EQ(rgb[0], 3 * pen * 252 / 1000) << what << " at " << x << "," << y;
                        ASSERT_EQ(rgb[1], (1000 - pen) * 252 / 1000) << what << " at " << x << "," << y;
                        ASSERT_EQ(rgb[2], (500 + pen) * 252 / 1000) << what << " at " << x << "," << y;
                    }
                }
        }
    // Registers that no entry gives stay black.
    ASSERT_EQ(LoadBytes("x.pnt", PrismFile(40, 3, 4, true, 2)), 1);
    EXPECT_EQ(displayImage.palette[5].rgbRed, 0);
    EXPECT_EQ(displayImage.palette[5].rgbGreen, 0);
    EXPECT_EQ(displayImage.palette[15].rgbGreen, 999 * 252 / 1000);
}

TEST_F(StStills, Pl4UnpacksItsFrameAndBlendsItsTwoScreens)
{
    Bytes unpacked = Pl4Unpacked();
    ASSERT_EQ(unpacked.size(), 64070u);
    ASSERT_EQ(LoadBytes("x.pl4", Pl4File(unpacked)), 1) << hostWindow.statusText;
    EXPECT_EQ(DisplayWidth(), 320);
    EXPECT_EQ(DisplayHeight(), 200);
    for (int y = 0; y < 200; y += 9)
        for (int x = 0; x < 320; x += 7) {
            unsigned a = unpacked[2 + 2 * ColumnBands(x, y)] << 8 | unpacked[3 + 2 * ColumnBands(x, y)];
            unsigned b = unpacked[32038 + 2 * Diagonal(x, y)] << 8 | unpacked[32039 + 2 * Diagonal(x, y)];
            uint8_t rgb[3];
            DisplayRgb(x, y, rgb);
            for (int gun = 0; gun < 3; gun++)
                ASSERT_EQ(rgb[gun], (StLevel(a >> (8 - 4 * gun)) + StLevel(b >> (8 - 4 * gun))) / 2) << x << "," << y;
        }
}

// Every refusal leaves the shown picture as it was and says why.
TEST_F(StStills, FilesThatDoNotAddUpAreRefusedWithTheirReason)
{
    Bytes kid = KidFile(Diagonal), pci = PciFile();
    Bytes badKid = kid, cutKid = kid, longKid = kid, cutPci = pci, longPci = pci;
    badKid[1] = 'X';
    cutKid.pop_back();
    longKid.push_back(0);
    cutPci.pop_back();
    longPci.push_back(0);
    Bytes badMode = PaintProFile(0, Diagonal, 1), badWord = PaintProFile(0, Diagonal, 2);
    badMode[1] = 3;
    badWord[0] = 1;
    Bytes cutMono = MakeStScreen(1, Mono);
    cutMono.pop_back();
    Bytes gpPacked = GraphicsProcessorFile(10, MakeStScreen(4, Diagonal));
    Bytes gpCut = gpPacked, gpZero = gpPacked, gpLong = GraphicsProcessorFile(0, MakeStScreen(4, Diagonal));
    gpCut.pop_back();
    gpZero[333] = 0;
    gpLong.push_back(0);
    Bytes prism = PrismFile(40, 3, 4, false), prismPacked = PrismFile(40, 3, 4, true);
    Bytes prismPlanes = prism, prismCut = prism, prismShort = prismPacked, prismPacking = prism, prismLarge = prism,
          prismLength = prism, prismEmpty = prism;
    prismPlanes[13] = 3;
    prismCut.pop_back();
    // A packed bitmap whose runs end before the picture is full.
    prismShort.resize(prismShort.size() - 3);
    prismShort[19] = (uint8_t)(prismShort[19] - 3);
    prismPacking[15] = 2;
    prismLarge[8] = 0x27, prismLarge[9] = 0x11;  // 10001 wide
    prismLength[19] = (uint8_t)(prismLength[19] - 2);
    prismLength.resize(prismLength.size() - 2);
    prismEmpty[11] = 0;
    Bytes pl4Unpacked = Pl4Unpacked();
    Bytes pl4 = Pl4File(pl4Unpacked);
    Bytes pl4Cut = pl4, pl4Long = pl4, pl4Back = pl4, pl4Flags = pl4;
    // A frame that unpacks to one byte less.
    pl4Unpacked.pop_back();
    Bytes pl4Short = Pl4File(pl4Unpacked);
    pl4Cut.pop_back();
    pl4Long.push_back(0);
    // The match's distance (after the stored block, the block length, the
    // token, one length byte and 160 literals) made 0.
    pl4Back[7 + 4 + 34 + 4 + 1 + 1 + 160] = 0;
    pl4Flags[4] = 0x65;
    struct Case {
        const char* name;
        Bytes file;
        const char* says;
    } cases[] = {
        {"x.kid", badKid, "Not a Kid Painter picture"},
        {"x.kid", cutKid, "The Kid Painter picture is cut short"},
        {"x.kid", longKid, "The Kid Painter file is longer than its picture"},
        {"x.pci", cutPci, "The PCI picture is cut short"},
        {"x.pci", longPci, "The PCI file is longer than its picture"},
        {"x.pic", badMode, "Not a PaintPro picture: its resolution is none of the ST's"},
        {"x.pic", badWord, "Not a PaintPro picture: its resolution is none of the ST's"},
        {"x.pic", cutMono, "Not a PaintPro picture or monochrome screen: its size is none of theirs"},
        {"x.pg3", gpCut, "The Graphics Processor picture is damaged or cut short"},
        {"x.pg1", gpZero, "The Graphics Processor picture is damaged or cut short"},
        {"x.pg3", gpLong, "Not a Graphics Processor picture"},
        {"x.pl4", Bytes(pl4.begin() + 1, pl4.end()), "Not a PL4 picture"},
        {"x.pl4", pl4Cut, "The PL4 picture is damaged or cut short"},
        {"x.pl4", pl4Long, "The PL4 picture is damaged or cut short"},
        {"x.pl4", pl4Back, "The PL4 picture is damaged or cut short"},
        {"x.pl4", pl4Short, "The PL4 picture is damaged or cut short"},
        {"x.pl4", pl4Flags, "The PL4 picture is damaged or cut short"},
        {"x.pnt", Bytes(prism.begin(), prism.begin() + 127), "Not a Prism Paint picture"},
        {"x.pnt", prismPlanes, "The Prism Paint picture has a number of bit-planes that is not read"},
        {"x.pnt", prismCut, "The Prism Paint picture is cut short"},
        {"x.pnt", prismShort, "The Prism Paint picture is damaged or cut short"},
        {"x.pnt", prismPacking, "The Prism Paint picture is packed in a way that is not read"},
        {"x.pnt", prismLarge, "The Prism Paint picture is too large to show"},
        {"x.pnt", prismLength, "The Prism Paint picture's bitmap is not the size of its picture"},
        {"x.pnt", prismEmpty, "The Prism Paint picture is empty"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(LoadBytes("shown.kid", kid), 1);
        EXPECT_EQ(LoadBytes(c.name, c.file), 0) << c.name << " " << c.says;
        EXPECT_STREQ(hostWindow.statusText, c.says) << c.name;
        EXPECT_EQ(DisplayWidth(), 448) << c.name << ": the shown picture changed";
    }
}

// The real files give the pixels their layouts describe: the SHA-256 of
// each picture's red, green and blue bytes at the machine's own levels,
// row after row, medium resolution with each line twice, as the
// description of the formats lists them.
TEST_F(StStills, RealFilesGiveTheirKnownPixels)
{
    struct stat st;
    if (stat(PIXMOOR_CORPUS_DIR, &st) != 0) GTEST_SKIP() << "corpus folder " PIXMOOR_CORPUS_DIR " is absent: skipped";
    struct Case {
        const char* path;
        int width, height;  // as shown, medium resolution at double height
        const char* sha256;
    } cases[] = {
        {"kid/APRESENT.KID", 448, 274, "57b0d8b28f599cd5aee3546570a680f5490212770f24905c1ec1f5a9731e78d5"},
        {"kid/BIG_CNX.KID", 448, 274, "590f6ca97b138b492ab946480b97fcb23208bf7273101dbb79d67070805aab4f"},
        {"kid/KIDOS.KID", 448, 274, "960ce5a7c97ed127961aca4073be22d51253ed54492ec14c3fdb51af127a9471"},
        {"kid/MANGA.KID", 448, 274, "e283c001b73af6bc8bd03a3f2deeb5ed6c4a9ab6f40d48d2c853da18310dc195"},
        {"kid/SSUMMER.KID", 448, 274, "27c1cfe24bdac46d81e6d156f182bc05c6ee8c3565ca08211d550b608dc128e2"},
        {"kid/SSUMMER_1.KID", 448, 274, "6a2827a51224ada3eb65cbdf7f76585a24f48c2a8c758e3f0ba23edfa7beb4a5"},
        {"pci/asteroid.pci", 352, 278, "10ef95db0562e3083da061c61c274e923243f466b9b0a59c494280d3bb6c6aac"},
        {"pci/blade.pci", 352, 278, "f0777551dac52bbed303cb48e573276957423a1bd7b18c85caff1dbf75b24ad6"},
        {"pci/factory.pci", 352, 278, "7dd3c450f32ee2f555b9cef7d8cdd4044ce1f9138012fb9ef60254d120bb39f6"},
        {"pci/fractal.pci", 352, 278, "617d39df4ce04b2dc5eed59146d3a58ebbe38ec9be1cad4b616a2940bc486e7c"},
        {"pci/ncc.pci", 352, 278, "95156d0bd01c44f1232a79f3f93104bc53517224d42a54a3bac58d25e95a3b4f"},
        {"pci/nccdock.pci", 352, 278, "7bd5cca6af58782a2423e0a51c0adee2891fc67d29f1f178fce448e24c5c5fb0"},
        {"pci/station.pci", 352, 278, "0b2e3fdca3482eba46c3deafcf09a2945f1411de0773e395fa97ee83b49827a5"},
        {"paintpro/a4_hblnk.pic", 640, 800, "8770788ed07159b6e2600d119afd1fc6a9ab49a16e36283445624ac761380da6"},
        {"paintpro/a4_high.pic", 640, 800, "d3b90e51db9e4c9efef5f3f07e9756ba9828230f890fe6a7e0a9a2948c1e6bf4"},
        {"paintpro/a4_low.pic", 320, 400, "652a492655e12ecc5924a19ee55283fcf1a68d75a62b9937c75b5fab5a236b6a"},
        {"paintpro/a4_mblnk.pic", 640, 800, "8770788ed07159b6e2600d119afd1fc6a9ab49a16e36283445624ac761380da6"},
        {"paintpro/angel_2.pic", 640, 400, "36739a31e4a6c9394f50d2b73fd4942face3a35454544bfa31a862bf10007474"},
        {"paintpro/nature.pic", 640, 400, "c44fccd2b721ff809d9e770ee7f4348962f10c55b0bf5f9d4419db28d4de3eea"},
        {"paintpro/test.pic", 640, 400, "05f1d30c1c851642f79952dd974a36917bdb3bf4680ff688fde4d92aa799e491"},
        {"graphics_processor/abydos.pg1", 320, 200, "7de4fa0046007346f35b73b9678dbcd386de2e9841a96f54c765c46e8e8fa782"},
        {"graphics_processor/abydos.pg2", 640, 400, "28f3427e2d97420977e558adc9d17798406f1d4056b0d437e4780d6790287734"},
        {"graphics_processor/abydos.pg3", 640, 400, "56e81186916a23ef00c836f6ed4790fcc472b5b9450f00d54476edd1d9284b64"},
        {"graphics_processor/hblack.pg3", 640, 400, "351a8054b23144894668c6a51d5dbba82f56523ef43cc45b6f4d7060a969c31a"},
        {"graphics_processor/lwhite.pg1", 320, 200, "20f3d62fced3ac8938933a1f3aca1dbe92b058808f88bdea2937ce5d788f9df8"},
        {"graphics_processor/mblack.pg2", 640, 400, "351a8054b23144894668c6a51d5dbba82f56523ef43cc45b6f4d7060a969c31a"},
        {"graphics_processor/sthighu.pg3", 640, 400, "7fcb4a550e599f2027026bca327eb88782fbd4eac629500e344375542928daef"},
        {"graphics_processor/stlowu.pg1", 320, 200, "88b041b5bfd1828b0ec59e0f8362385b8b9c25a4df9d5b059c2b06d91f0ab63a"},
        {"prism_paint/40_dsktp.pnt", 320, 200, "ff22433991319d1478217fdae160bc5d71f8542c347255d972b710ffb57467d9"},
        {"prism_paint/ambwoman.pnt", 640, 480, "89621883575e3a9ab898e0d87c03b600195a23ba5033b3bb264d4c4814de8545"},
        {"prism_paint/cities.pnt", 320, 200, "1643d4e08f3e992011cf68248e0a696c509435368e04f17a1fc36af823a3a857"},
        {"prism_paint/digiproc.pnt", 640, 400, "e22075c724f730607b213ca5c4147cc291393ac38c19e4a3fa658387a8860cc5"},
        {"prism_paint/frosty.pnt", 640, 480, "5b6144f1abdd5fb4c1988c56309cf7bfab79f077cbf7d1b14db110b2d61f57e2"},
        {"prism_paint/redswim.pnt", 640, 480, "094fffb9729c4288f8d4d313bcad9e08c1fef11c58c2da51376b131b356abb55"},
        {"prism_paint/setcolor.pnt", 320, 200, "09526bc00482023e81cd3ab68c01663b1bf864723fccee71305a2e2afbfc062c"},
        {"pl4/a.pl4", 320, 200, "0e3160963026bd311e20add02842df6ed5ac6c3d5d9ff46b54b6ed36ebefbd49"},
        {"pl4/b.pl4", 320, 200, "fb28a607ad4fb586914dcb5b3a74b67d8a8864773d1d6c9b82d3c793ac687658"},
        {"pl4/e.pl4", 320, 200, "1c5ba2d73a9be955e19902acf3a68bb1efbea733dfa912f51c61ddd9d7952d3a"},
        {"pl4/f.pl4", 320, 200, "6ba0241d11ededf4cb21e3057489d35044f148004ac8a273b641e6b143e8e62f"},
        {"pl4/i.pl4", 320, 200, "35556025a48b1c00a136e29cb58d3ed4cc73c6b033d7bb5a95f1456d486b52c5"},
        {"pl4/k.pl4", 320, 200, "fd8fb2f4c12a6ada70ab30ea25cafb1dc8dce0863e2b3bcb2dff909bf104c4d3"},
        {"pl4/n.pl4", 320, 200, "f35757cbff3d7636eeb752c14c04aa3a8c6339128d80f0cf0dc746f67e59333f"},
        {"mono_pic/poster.pic", 640, 400, "613b47e60f1533d84ec6cc4af9ad534b4b120d52332eef3024ad139757729d85"},
        {"mono_pic/shuttle.pic", 640, 400, "3264f65dfad912e5a371d84fd2e4ba3f07d97f857b4802f72e33abcd78f486fd"},
    };
    SetColourScale(COLOURS_HARDWARE);
    for (const Case& c : cases) {
        std::string path = std::string(PIXMOOR_CORPUS_DIR) + "/" + c.path;
        ASSERT_EQ(LoadImageFile(&path[0]), 1) << c.path << ": " << hostWindow.statusText;
        int twice = displayImage.isMediumRes;
        ASSERT_EQ(DisplayWidth(), c.width) << c.path;
        ASSERT_EQ(DisplayHeight() << twice, c.height) << c.path;
        EXPECT_EQ(Sha256Hex(ShownRgb(c.width, DisplayHeight(), twice)), c.sha256) << c.path;
    }
    SetColourScale(COLOURS_WINDOW);
}

}  // namespace
