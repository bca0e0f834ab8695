// IFF ILBM: pictures built chunk by chunk in the test, stored, ByteRun1
// packed and in Deluxe Paint ST's vertical runs, with raster palettes, odd
// chunks without their pad byte, unknown chunks, and the refusals.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

#include "formats/loader.h"
#include "formats/paint_formats.h"
#include "image/display_image.h"
#include "image/platform_host.h"
#include "tests/native/test_support.h"

namespace {

Bytes Chunk(const char* id, const Bytes& data, bool pad = true)
{
    Bytes out(id, id + 4);
    out.resize(8);
    PutLongBE(out, 4, (uint32_t)data.size());
    out.insert(out.end(), data.begin(), data.end());
    if (pad && (data.size() & 1)) out.push_back(0);
    return out;
}

Bytes Form(const Bytes& chunks)
{
    Bytes out = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M'};
    PutLongBE(out, 4, (uint32_t)(chunks.size() + 4));
    return Concat(out, chunks);
}

Bytes Bmhd(int width, int height, int planes, int compression, int masking = 0)
{
    Bytes out;
    for (unsigned w : {(unsigned)width, (unsigned)height, 0u, 0u}) PutWordBE(out, w);
    out.push_back((uint8_t)planes);
    out.push_back((uint8_t)masking);
    out.push_back((uint8_t)compression);
    out.push_back(0);
    for (unsigned w : {0u, 0x0A0Bu, (unsigned)width, (unsigned)height}) PutWordBE(out, w);
    return out;
}

// Colour i of the test CMAP: level i & 7 in red (as the ST's programs
// write it, level << 5), 7 - (i & 7) in blue.
Bytes TestCmap(int colours)
{
    Bytes out;
    for (int i = 0; i < colours; i++) {
        out.push_back((uint8_t)((i & 7) << 5));
        out.push_back(0);
        out.push_back((uint8_t)((7 - (i & 7)) << 5));
    }
    return out;
}

// 32 x 4, 4 planes: colour (x / 2 + y) & 15.
int Drawing(int x, int y) { return (x / 2 + y) & 15; }
const int kWidth = 32, kHeight = 4, kRowBytes = 4;  // per plane

Bytes PlaneRow(int (*pixel)(int, int), int y, int plane)
{
    Bytes out(kRowBytes, 0);
    for (int x = 0; x < kWidth; x++)
        if (pixel(x, y) & (1 << plane)) out[x / 8] |= (uint8_t)(0x80 >> (x % 8));
    return out;
}

Bytes StoredBody(bool mask = false)
{
    Bytes out;
    for (int y = 0; y < kHeight; y++) {
        for (int p = 0; p < 4; p++) out = Concat(out, PlaneRow(Drawing, y, p));
        if (mask) out = Concat(out, Bytes(kRowBytes, 0xFF));
    }
    return out;
}

// ByteRun1: runs of equal bytes as 1 - n and the byte, the rest literal.
Bytes ByteRun1(const Bytes& in)
{
    Bytes out;
    size_t i = 0;
    while (i < in.size()) {
        size_t run = 1;
        while (i + run < in.size() && in[i + run] == in[i] && run < 128) run++;
        if (run >= 2) {
            out.push_back((uint8_t)(1 - (int)run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        size_t n = 1;
        while (i + n < in.size() && n < 128 && !(i + n + 1 < in.size() && in[i + n] == in[i + n + 1])) n++;
        out.push_back((uint8_t)(n - 1));
        out.insert(out.end(), in.begin() + i, in.begin() + i + n);
        i += n;
    }
    out.push_back(0x80);  // a no-op at the end
    return out;
}

// One VDAT chunk per plane: each 16-pixel column top to bottom, written
// with every command kind (a repeat, a word count, a literal count).
Bytes VerticalBody()
{
    Bytes out;
    for (int p = 0; p < 4; p++) {
        std::vector<uint16_t> words;
        for (int column = 0; column < kWidth / 16; column++)
            for (int y = 0; y < kHeight; y++) {
                Bytes row = PlaneRow(Drawing, y, p);
                words.push_back((uint16_t)(row[2 * column] << 8 | row[2 * column + 1]));
            }
        // The 8 words: command -3 (3 words as they are), 0 (a count of 2,
        // then 2 words), -3 again.
        Bytes commands, data;
        commands.push_back((uint8_t)-3);
        for (int i = 0; i < 3; i++) PutWordBE(data, words[i]);
        commands.push_back(0);
        PutWordBE(data, 2);
        PutWordBE(data, words[3]);
        PutWordBE(data, words[4]);
        commands.push_back((uint8_t)-3);
        for (int i = 5; i < 8; i++) PutWordBE(data, words[i]);
        Bytes vdat;
        PutWordBE(vdat, (unsigned)commands.size() + 2);
        vdat = Concat(Concat(vdat, commands), data);
        out = Concat(out, Chunk("VDAT", vdat));
    }
    return out;
}

class IffIlbm : public CoreTest {};

TEST_F(IffIlbm, EveryCompressionShowsTheSamePicture)
{
    struct Case {
        const char* what;
        int compression, masking;
        Bytes body;
    } cases[] = {
        {"stored", 0, 0, StoredBody()},
        {"stored with a mask plane", 0, 1, StoredBody(true)},
        {"ByteRun1", 1, 0, ByteRun1(StoredBody())},
        {"vertical runs", 2, 0, VerticalBody()},
    };
    for (const Case& c : cases) {
        Bytes file = Form(Concat(Concat(Chunk("BMHD", Bmhd(kWidth, kHeight, 4, c.compression, c.masking)),
                                        Chunk("CMAP", TestCmap(16))),
                                 Chunk("BODY", c.body)));
        ASSERT_EQ(LoadBytes("x.iff", file), 1) << c.what;
        EXPECT_EQ(displayImage.header.biBitCount, 4) << c.what;
        EXPECT_EQ(PixelsDifferingFrom(Drawing, kWidth, kHeight), 0) << c.what;
        uint8_t rgb[3];
        DisplayRgb(6, 0, rgb);  // colour 3: red level 3, blue level 4
        EXPECT_EQ(rgb[0], 3 * 36) << c.what;
        EXPECT_EQ(rgb[2], 4 * 36) << c.what;
    }
}

TEST_F(IffIlbm, VerticalRepeats)
{
    // One plane, 16 x 6, every word 0xF00F: command 2 repeats the next word
    // twice, command 1 a word count of 4 times.
    Bytes vdat;
    PutWordBE(vdat, 4);
    vdat = Concat(vdat, {2, 1});
    for (unsigned w : {0xF00Fu, 4u, 0xF00Fu}) PutWordBE(vdat, w);
    Bytes file = Form(Concat(Chunk("BMHD", Bmhd(16, 6, 1, 2)), Chunk("BODY", Chunk("VDAT", vdat))));
    ASSERT_EQ(LoadBytes("x.iff", file), 1);
    EXPECT_EQ(displayImage.header.biBitCount, 1);
    auto want = [](int x, int) { return (0xF00F >> (15 - x)) & 1; };
    EXPECT_EQ(PixelsDifferingFrom(want, 16, 6), 0);
}

TEST_F(IffIlbm, OddChunksWithoutPadAndUnknownChunks)
{
    // A BODY of odd length written without its pad byte, then the CMAP; an
    // unknown chunk of odd length with its pad byte before them.
    Bytes body = ByteRun1(StoredBody());
    if (body.size() % 2 == 0) body.push_back(0x80);
    Bytes chunks = Concat(Chunk("BMHD", Bmhd(kWidth, kHeight, 4, 1)), Chunk("ANNO", {'h', 'i', '!'}));
    chunks = Concat(Concat(chunks, Chunk("BODY", body, false)), Chunk("CMAP", TestCmap(16)));
    ASSERT_EQ(LoadBytes("x.iff", Form(chunks)), 1);
    EXPECT_EQ(PixelsDifferingFrom(Drawing, kWidth, kHeight), 0);
    uint8_t rgb[3];
    DisplayRgb(2, 0, rgb);  // colour 1
    EXPECT_EQ(rgb[0], 36);
}

TEST_F(IffIlbm, RasterPalettesChangeColoursFromTheirLine)
{
    // Line 2 on: colour c shows ST word 0x007 (blue) instead of the CMAP's.
    Bytes rast;
    PutWordBE(rast, 2);
    for (int i = 0; i < 16; i++) PutWordBE(rast, 0x007);
    Bytes file = Form(Concat(Concat(Chunk("BMHD", Bmhd(kWidth, kHeight, 4, 0)), Chunk("CMAP", TestCmap(16))),
                             Concat(Chunk("BODY", StoredBody()), Chunk("RAST", rast))));
    ASSERT_EQ(LoadBytes("x.iff", file), 1);
    EXPECT_EQ(displayImage.header.biBitCount, 24);
    uint8_t rgb[3];
    DisplayRgb(6, 1, rgb);  // colour 4 on line 1: the CMAP's
    EXPECT_EQ(rgb[0], 4 * 36);
    DisplayRgb(6, 2, rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[2], 252);
}

// Raster palettes that each give all 16 colours the grey level `level`:
// one entry per line word given.
Bytes GreyRast(const std::vector<std::pair<int, int>>& lineAndLevel)
{
    Bytes rast;
    for (const auto& entry : lineAndLevel) {
        PutWordBE(rast, (unsigned)entry.first);
        for (int i = 0; i < 16; i++) PutWordBE(rast, (unsigned)(0x111 * entry.second));
    }
    return rast;
}

// The grey level every pixel of line y shows, or -1 when they differ.
int LineGrey(int y)
{
    uint8_t first[3];
    DisplayRgb(0, y, first);
    for (int x = 0; x < kWidth; x++) {
        uint8_t rgb[3];
        DisplayRgb(x, y, rgb);
        if (memcmp(rgb, first, 3) || rgb[0] != rgb[1] || rgb[1] != rgb[2] || rgb[0] % 36) return -1;
    }
    return first[0] / 36;
}

// An entry holds from the line it names, wherever it stands in the chunk;
// of several naming one line the last holds; a chunk of one entry per line
// is the table of the lines' palettes, whatever the line words say.
TEST_F(IffIlbm, RasterEntriesTakeEffectAtTheirLines)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> entries;  // line, grey level
        int want[kHeight];
    } cases[] = {
        {"in order", {{0, 1}, {2, 2}}, {1, 1, 2, 2}},
        {"out of order", {{0, 1}, {3, 3}, {1, 5}}, {1, 5, 5, 3}},
        {"two for one line", {{0, 1}, {2, 2}, {2, 6}}, {1, 1, 6, 6}},
        {"one entry per line", {{0, 1}, {0, 2}, {2, 3}, {0, 4}}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = Form(Concat(Concat(Chunk("BMHD", Bmhd(kWidth, kHeight, 4, 0)), Chunk("CMAP", TestCmap(16))),
                                 Concat(Chunk("BODY", StoredBody()), Chunk("RAST", GreyRast(c.entries)))));
        ASSERT_EQ(LoadBytes("x.iff", file), 1);
        for (int y = 0; y < kHeight; y++) EXPECT_EQ(LineGrey(y), c.want[y]) << "line " << y;
    }
}

// The real files: ORYX.IFF names lines 0, 102, 171 and 69; fish.iff holds
// 200 entries, 22 of them naming line 0, the last nine its credit line's.
// Every pixel of a line shows a colour of the palette in force there.
TEST_F(IffIlbm, CorpusRasterPalettesHoldAtTheirLines)
{
    struct Case {
        const char* file;
        int line;
        int entry;  // the entry whose colours the line shows
    } cases[] = {{"ORYX.IFF", 68, 0},  {"ORYX.IFF", 69, 3},  {"ORYX.IFF", 101, 3}, {"ORYX.IFF", 102, 1},
                 {"ORYX.IFF", 199, 2}, {"fish.iff", 5, 5},   {"fish.iff", 13, 13}, {"fish.iff", 195, 195}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " line " + std::to_string(c.line));
        std::string path = std::string(PIXMOOR_CORPUS_DIR) + "/iff/" + c.file;
        Bytes file = ReadFileBytes(path);
        if (file.empty()) GTEST_SKIP() << "corpus file absent: " << path;
        ASSERT_EQ(LoadBytes(c.file, file), 1);
        size_t rast = std::string(file.begin(), file.end()).rfind("RAST");
        ASSERT_NE(rast, std::string::npos);
        std::set<uint32_t> colours;
        for (int i = 0; i < 16; i++) {
            size_t at = rast + 8 + 34 * (size_t)c.entry + 2 + 2 * (size_t)i;
            unsigned word = (unsigned)(file[at] << 8 | file[at + 1]);
            colours.insert((uint32_t)(StLevel(word >> 8) << 16 | StLevel(word >> 4) << 8 | StLevel(word)));
        }
        int outside = 0;
        for (int x = 0; x < 320; x++) {
            uint8_t rgb[3];
            DisplayRgb(x, c.line, rgb);
            outside += !colours.count((uint32_t)(rgb[0] << 16 | rgb[1] << 8 | rgb[2]));
        }
        EXPECT_EQ(outside, 0);
    }
}

// A picture without a CMAP: a grey ramp from white (colour 0) to black (the
// highest), the same 8-bit greys at both colour scales.
TEST_F(IffIlbm, WithoutACmapColoursAreAGreyRampFromWhiteToBlack)
{
    for (ColourScale scale : {COLOURS_WINDOW, COLOURS_HARDWARE}) {
        SetColourScale(scale);
        for (int planes : {1, 4, 8}) {
            SCOPED_TRACE(std::to_string(planes) + " planes, scale " + std::to_string(scale));
            Bytes body(kRowBytes * planes * kHeight, 0);
            for (int p = 0; p < planes; p++) body[kRowBytes * p] = 0x80;  // pixel (0, 0) the highest colour
            ASSERT_EQ(LoadBytes("x.iff", Form(Concat(Chunk("BMHD", Bmhd(kWidth, kHeight, planes, 0)), Chunk("BODY", body)))), 1);
            uint8_t rgb[3];
            DisplayRgb(0, 0, rgb);
            EXPECT_EQ(rgb[0], 0);
            EXPECT_EQ(rgb[2], 0);
            DisplayRgb(1, 0, rgb);
            EXPECT_EQ(rgb[0], 255);
            EXPECT_EQ(rgb[1], 255);
        }
    }
    SetColourScale(COLOURS_WINDOW);
}

// Under the machine's colours a CMAP of up to 16 colours shows at the ST's
// 3-bit levels (v * 255 / 7), or at the STE's 4-bit levels (n * 17) when
// every value is a 4-bit level written out (n << 4 or n * 0x11) and one is
// odd; a raster palette's fourth bit makes the picture STE too. More than
// 16 colours keep the CMAP's own 8 bits.
class IffIlbmHardware : public IffIlbm {
protected:
    void SetUp() override
    {
        IffIlbm::SetUp();
        SetColourScale(COLOURS_HARDWARE);
    }
    void TearDown() override
    {
        SetColourScale(COLOURS_WINDOW);
        IffIlbm::TearDown();
    }
};

TEST_F(IffIlbmHardware, CmapLevelsFollowTheMachinesScale)
{
    const int stLevels[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    const uint8_t fullRange[8] = {0x00, 0x24, 0x49, 0x6D, 0x92, 0xB6, 0xDB, 0xFF};
    Bytes rast;
    PutWordBE(rast, 2);
    for (int i = 0; i < 16; i++) PutWordBE(rast, i == 9 ? 0x0808 : 0x0007);
    struct Case {
        const char* what;
        std::function<uint8_t(int)> red;  // the CMAP's red of colour i
        Bytes rast;
        int ste;
        std::function<int(int)> shown;  // the red level colour i shows
    } cases[] = {
        {"levels << 5", [](int i) { return (uint8_t)((i & 7) << 5); }, {}, 0, [&](int i) { return stLevels[i & 7]; }},
        {"levels at 0-255", [&](int i) { return fullRange[i & 7]; }, {}, 0, [&](int i) { return stLevels[i & 7]; }},
        {"even levels * 0x11", [](int i) { return (uint8_t)((i & 7) * 0x22); }, {}, 0,
         [&](int i) { return stLevels[i & 7]; }},
        {"STE levels * 0x11", [](int i) { return (uint8_t)(i * 0x11); }, {}, 1, [](int i) { return i * 17; }},
        {"STE levels << 4", [](int i) { return (uint8_t)(i << 4); }, {}, 1, [](int i) { return i * 17; }},
        {"ST levels, STE raster", [](int i) { return (uint8_t)((i & 7) << 5); }, rast, 1,
         [](int i) { return (i & 7) * 34; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes cmap;
        for (int i = 0; i < 16; i++) cmap.insert(cmap.end(), {c.red(i), 0, 0});
        Bytes chunks = Concat(Concat(Chunk("BMHD", Bmhd(kWidth, kHeight, 4, 0)), Chunk("CMAP", cmap)),
                              Chunk("BODY", StoredBody()));
        if (!c.rast.empty()) chunks = Concat(chunks, Chunk("RAST", c.rast));
        ASSERT_EQ(LoadBytes("x.iff", Form(chunks)), 1);
        EXPECT_EQ(PictureUsesSteColours(), c.ste);
        for (int i = 0; i < 16; i++) {
            uint8_t rgb[3];
            DisplayRgb(2 * i, 0, rgb);  // colour i of line 0
            EXPECT_EQ(rgb[0], c.shown(i)) << "colour " << i;
            EXPECT_EQ(rgb[2], 0) << "colour " << i;
        }
    }
}

TEST_F(IffIlbmHardware, MoreThanSixteenColoursKeepTheirOwnLevels)
{
    // 8 planes, 16 x 1: pixel x is colour x * 16 + 3, whose CMAP entry holds
    // (colour, 255 - colour, 0x93).
    Bytes cmap;
    for (int i = 0; i < 256; i++) cmap.insert(cmap.end(), {(uint8_t)i, (uint8_t)(255 - i), 0x93});
    Bytes body;
    for (int p = 0; p < 8; p++) {
        unsigned word = 0;
        for (int x = 0; x < 16; x++)
            if (((x * 16 + 3) >> p) & 1) word |= 0x8000u >> x;
        PutWordBE(body, word);
    }
    Bytes file = Form(Concat(Concat(Chunk("BMHD", Bmhd(16, 1, 8, 0)), Chunk("CMAP", cmap)), Chunk("BODY", body)));
    ASSERT_EQ(LoadBytes("x.iff", file), 1);
    for (int x = 0; x < 16; x++) {
        uint8_t rgb[3];
        DisplayRgb(x, 0, rgb);
        EXPECT_EQ(rgb[0], x * 16 + 3) << x;
        EXPECT_EQ(rgb[1], 255 - (x * 16 + 3)) << x;
        EXPECT_EQ(rgb[2], 0x93) << x;
    }
}

TEST_F(IffIlbm, RefusedWithAReason)
{
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"no BODY", Form(Chunk("BMHD", Bmhd(32, 4, 4, 0))), "The IFF picture has no picture data"},
        {"nine planes", Form(Concat(Chunk("BMHD", Bmhd(32, 4, 9, 0)), Chunk("BODY", Bytes(1000, 0)))),
         "IFF picture of an unknown number of planes"},
        {"compression 3", Form(Concat(Chunk("BMHD", Bmhd(32, 4, 4, 3)), Chunk("BODY", Bytes(100, 0)))),
         "IFF picture of an unknown compression"},
        {"too large", Form(Concat(Chunk("BMHD", Bmhd(20000, 4, 1, 1)), Chunk("BODY", Bytes(100, 0)))),
         "IFF picture too large to show"},
        {"no width", Form(Concat(Chunk("BMHD", Bmhd(0, 4, 1, 1)), Chunk("BODY", Bytes(100, 0)))),
         "The IFF picture is empty: its width or height is 0"},
        {"no height", Form(Concat(Chunk("BMHD", Bmhd(32, 0, 1, 1)), Chunk("BODY", Bytes(100, 0)))),
         "The IFF picture is empty: its width or height is 0"},
        {"a stored body too short", Form(Concat(Chunk("BMHD", Bmhd(320, 200, 4, 0)), Chunk("BODY", Bytes(100, 0)))),
         "The IFF picture is cut short"},
        {"not ILBM", Bytes({'F', 'O', 'R', 'M', 0, 0, 0, 4, '8', 'S', 'V', 'X'}), "Not an IFF picture"},
    };
    for (const Case& c : cases) {
        ResetHostWindow();
        EXPECT_EQ(LoadBytes("x.iff", c.file), 0) << c.what;
        EXPECT_STREQ(hostWindow.statusText, c.reason) << c.what;
    }
    EXPECT_EQ(LoadBytes("x.lbm", Bytes(64, 'A')), 0);
    EXPECT_STREQ(hostWindow.statusText, "Not an IFF picture");
}

TEST_F(IffIlbm, EveryTruncationIsSafe)
{
    for (int compression : {1, 2}) {
        Bytes file = Form(Concat(Concat(Chunk("BMHD", Bmhd(kWidth, kHeight, 4, compression)), Chunk("CMAP", TestCmap(16))),
                                 Chunk("BODY", compression == 1 ? ByteRun1(StoredBody()) : VerticalBody())));
        for (size_t length = 0; length <= file.size(); length++)
            LoadBytes("x.iff", Bytes(file.begin(), file.begin() + length));
        ASSERT_EQ(LoadBytes("x.iff", file), 1);
    }
}

}  // namespace

namespace {

// The Amiga's modes: pictures of one or two rows whose planes are built
// from a row of pixel values.
Bytes AmigaRow(const std::vector<int>& values, int width, int planes)
{
    int rowBytes = (width + 15) / 16 * 2;
    Bytes out((size_t)rowBytes * planes, 0);
    for (size_t x = 0; x < values.size(); x++)
        for (int p = 0; p < planes; p++)
            if (values[x] >> p & 1) out[p * rowBytes + x / 8] |= (uint8_t)(0x80 >> (x % 8));
    return out;
}

Bytes Camg(uint32_t mode)
{
    Bytes out(4);
    PutLongBE(out, 0, mode);
    return out;
}

Bytes Words(std::initializer_list<unsigned> words)
{
    Bytes out;
    for (unsigned w : words) PutWordBE(out, w);
    return out;
}

struct Rgb {
    int r, g, b;
};

void ExpectRgb(int x, int y, Rgb want, const std::string& what)
{
    uint8_t rgb[3];
    DisplayRgb(x, y, rgb);
    EXPECT_EQ(rgb[0], want.r) << what << " at " << x << "," << y;
    EXPECT_EQ(rgb[1], want.g) << what << " at " << x << "," << y;
    EXPECT_EQ(rgb[2], want.b) << what << " at " << x << "," << y;
}

// Hold and modify: pixel 0 takes colour 1, pixel 1 sets its blue, pixel 2
// its red, pixel 3 its green, each from the left neighbour; the rest take
// colour 0. HAM6 widens 4-bit values as v * 17, HAM8 6-bit ones as v * 4 +
// v / 16.
TEST_F(IffIlbm, HoldAndModifySixAndEightPlanes)
{
    struct Case {
        int planes;
        int blue, red, green;  // the values set
        Rgb afterBlue, afterRed, afterGreen;
    } cases[] = {
        {6, 5, 15, 0, {0xAB, 0xCD, 85}, {255, 0xCD, 85}, {255, 0, 85}},
        {8, 5, 63, 32, {0xAB, 0xCD, 20}, {255, 0xCD, 20}, {255, 130, 20}},
    };
    for (const Case& c : cases) {
        int shift = c.planes == 8 ? 6 : 4;
        std::vector<int> values = {1, 1 << shift | c.blue, 2 << shift | c.red, 3 << shift | c.green};
        values.resize(16, 0);
        Bytes cmap = {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF};
        Bytes file = Form(Concat(Concat(Chunk("BMHD", Bmhd(16, 1, c.planes, 0)), Chunk("CAMG", Camg(0x800))),
                                 Concat(Chunk("CMAP", cmap), Chunk("BODY", AmigaRow(values, 16, c.planes)))));
        std::string what = "HAM" + std::to_string(c.planes);
        ASSERT_EQ(LoadBytes("x.iff", file), 1) << what;
        EXPECT_EQ(displayImage.header.biBitCount, 24);
        ExpectRgb(0, 0, {0xAB, 0xCD, 0xEF}, what);
        ExpectRgb(1, 0, c.afterBlue, what);
        ExpectRgb(2, 0, c.afterRed, what);
        ExpectRgb(3, 0, c.afterGreen, what);
        ExpectRgb(4, 0, {0x12, 0x34, 0x56}, what);
    }
}

// Palettes changed per line: colour 0 on row 0 and row 1 of a picture of
// value 0 everywhere.
TEST_F(IffIlbm, PalettesChangedPerLine)
{
    Bytes cmap = {0x12, 0x34, 0x56};
    Bytes pchgHeader = Words({0, 1, 1, 1, 1, 0, 0, 1, 0, 1});  // small changes from line 1, 1 line
    Bytes bigHeader = Words({0, 2, 1, 1, 1, 0, 0, 1, 0, 1});
    Bytes sham = Words({0});
    for (unsigned colour0 : {0x00Fu, 0xF0Fu}) {
        Bytes table = Words({colour0});
        table.resize(32, 0);
        sham = Concat(sham, table);
    }
    struct Case {
        const char* what;
        int planes;
        uint32_t camg;
        const char* id;
        Bytes data;
        Rgb row0, row1;
    } cases[] = {
        {"CTBL", 4, 0, "CTBL", Words({0x0F00, 0x00F0}), {255, 0, 0}, {0, 255, 0}},
        {"BEAM", 4, 0, "BEAM", Words({0x0F00, 0x00F0}), {255, 0, 0}, {0, 255, 0}},
        {"SHAM", 6, 0x800, "SHAM", sham, {0, 0, 255}, {255, 0, 255}},
        {"PCHG small", 4, 0, "PCHG", Concat(pchgHeader, Concat({0x80, 0, 0, 0, 1, 0}, Words({0x0FF0}))),
         {0x12, 0x34, 0x56}, {255, 255, 0}},
        {"PCHG big", 4, 0, "PCHG", Concat(bigHeader, {0x80, 0, 0, 0, 0, 1, 0, 0, 0, 0x11, 0x22, 0x33}),
         {0x12, 0x34, 0x56}, {0x11, 0x33, 0x22}},
    };
    for (const Case& c : cases) {
        Bytes body = Concat(AmigaRow({}, 16, c.planes), AmigaRow({}, 16, c.planes));
        Bytes file = Form(Concat(Concat(Chunk("BMHD", Bmhd(16, 2, c.planes, 0)), Chunk("CAMG", Camg(c.camg))),
                                 Concat(Concat(Chunk("CMAP", cmap), Chunk(c.id, c.data)), Chunk("BODY", body))));
        ASSERT_EQ(LoadBytes("x.iff", file), 1) << c.what;
        ExpectRgb(5, 0, c.row0, c.what);
        ExpectRgb(5, 1, c.row1, c.what);
    }
}

// CAMG's modes give the pixels' shape: low resolution interlaced pixels
// are drawn twice across, hires lines without interlace twice down.
TEST_F(IffIlbm, AmigaModesKeepThePixelsShape)
{
    struct Case {
        uint32_t camg;
        int width, height;
    } cases[] = {{0, 16, 2}, {0x8000, 16, 4}, {0x0004, 32, 2}, {0x8004, 16, 2}, {0x21004, 32, 2}, {0x29004, 16, 2}};
    for (const Case& c : cases) {
        std::vector<int> values(16);
        for (int x = 0; x < 16; x++) values[x] = x & 1;
        Bytes body = Concat(AmigaRow(values, 16, 1), AmigaRow({}, 16, 1));
        Bytes file = Form(Concat(Concat(Chunk("BMHD", Bmhd(16, 2, 1, 0)), Chunk("CAMG", Camg(c.camg))),
                                 Concat(Chunk("CMAP", {0, 0, 0, 0xFF, 0xFF, 0xFF}), Chunk("BODY", body))));
        ASSERT_EQ(LoadBytes("x.iff", file), 1) << c.camg;
        EXPECT_EQ(DisplayWidth(), c.width) << c.camg;
        EXPECT_EQ(DisplayHeight(), c.height) << c.camg;
        int sx = c.width / 16, sy = c.height / 2;
        // Pixel 1 (white) lands at sx..2sx-1 of every line of row 0.
        for (int y = 0; y < sy; y++) {
            ExpectRgb(sx, y, {255, 255, 255}, "pixel 1");
            ExpectRgb(sx - 1, y, {0, 0, 0}, "pixel 0");
        }
        ExpectRgb(sx, sy, {0, 0, 0}, "row 1");
    }
}

// Extra half-brite: colours 32-63 are colours 0-31 at half their level.
TEST_F(IffIlbm, ExtraHalfBrite)
{
    Bytes cmap(32 * 3, 0);
    cmap[3] = 0xFE;
    cmap[4] = 0x81;
    cmap[5] = 0x43;
    Bytes file = Form(Concat(Concat(Chunk("BMHD", Bmhd(16, 1, 6, 0)), Chunk("CAMG", Camg(0x80))),
                             Concat(Chunk("CMAP", cmap), Chunk("BODY", AmigaRow({1, 33}, 16, 6)))));
    ASSERT_EQ(LoadBytes("x.iff", file), 1);
    ExpectRgb(0, 0, {0xFE, 0x81, 0x43}, "colour 1");
    ExpectRgb(1, 0, {0x7F, 0x40, 0x21}, "colour 33");
}

// HAM-E: a hires picture of 400 pixels whose colour i gives nibble i; row
// 0 a control line of register mode loading colours k = (k, 2k, 3k), row 1
// bytes 0, 1, 63 shown through them, at half the width.
TEST_F(IffIlbm, HamEControlLineAndRegisterMode)
{
    Bytes cmap;
    for (int i = 0; i < 16; i++) {
        cmap.push_back((uint8_t)(i & 8 ? 0x80 : 0));
        cmap.push_back((uint8_t)(i & 4 ? 0x80 : 0));
        cmap.push_back((uint8_t)((i & 2 ? 0x80 : 0) | (i & 1 ? 0x10 : 0)));
    }
    Bytes control = {0xA2, 0xF5, 0x84, 0xDC, 0x6D, 0xB0, 0x7F, 0x14};
    for (int k = 0; k < 64; k++) control = Concat(control, {(uint8_t)k, (uint8_t)(2 * k), (uint8_t)(3 * k)});
    Bytes line = {0, 1, 63};
    auto pixels = [](const Bytes& bytes) {
        std::vector<int> values;
        for (uint8_t b : bytes) {
            values.push_back(b >> 4);
            values.push_back(b & 15);
        }
        return values;
    };
    Bytes body = Concat(AmigaRow(pixels(control), 400, 4), AmigaRow(pixels(line), 400, 4));
    Bytes file = Form(Concat(Concat(Chunk("BMHD", Bmhd(400, 2, 4, 0)), Chunk("CAMG", Camg(0x8000))),
                             Concat(Chunk("CMAP", cmap), Chunk("BODY", body))));
    ASSERT_EQ(LoadBytes("x.iff", file), 1);
    EXPECT_EQ(DisplayWidth(), 200);
    EXPECT_EQ(DisplayHeight(), 2);
    ExpectRgb(10, 0, {0, 0, 0}, "control line");
    ExpectRgb(1, 1, {1, 2, 3}, "register 1");
    ExpectRgb(2, 1, {63, 126, 189}, "register 63");
}

TEST_F(IffIlbm, PaletteChangesNotReadAreRefusedByName)
{
    struct Case {
        Bytes pchg;
        const char* reason;
    } cases[] = {
        {Words({1, 1, 0, 1, 1, 0, 0, 1, 0, 1}), "IFF picture whose palette changes (PCHG) are compressed: not shown"},
        {Words({0, 3, 0, 1, 1, 0, 0, 1, 0, 1}), "IFF picture of unknown palette changes (PCHG)"},
        {Words({0, 1}), "IFF picture of unknown palette changes (PCHG)"},
    };
    for (const Case& c : cases) {
        Bytes file = Form(Concat(Concat(Chunk("BMHD", Bmhd(16, 1, 4, 0)), Chunk("PCHG", c.pchg)),
                                 Chunk("BODY", AmigaRow({}, 16, 4))));
        ResetHostWindow();
        EXPECT_EQ(LoadBytes("x.iff", file), 0) << c.reason;
        EXPECT_STREQ(hostWindow.statusText, c.reason);
    }
}

// Real Amiga pictures against the hashes of their shown R G B pixels that
// their format's description gives.
TEST_F(IffIlbm, RealAmigaPicturesInEveryMode)
{
    struct stat st;
    if (stat(PIXMOOR_CORPUS_DIR, &st) != 0) GTEST_SKIP() << "corpus folder " PIXMOOR_CORPUS_DIR " is absent: skipped";
    struct Case {
        const char* file;
        int width, height;
        const char* sha256;
    } cases[] = {
        {"beautyfc.iff", 640, 400, "c805b18d907246284c7f0428063cb5d67178fa6ed43483afedbef06267ce90c0"},
        {"boings.iff", 640, 400, "26c865bb56f4657c08c27e635616a0cda0a27deb63a72fab3e1efcb70252bd13"},
        {"fishy.iff", 640, 400, "78cf46d912ec6e836d88b4f7e46ab4b3173cf32617681352867fa4e8f7dac926"},
        {"hameset1.iff", 320, 200, "342ae2e08a61673b7773e432578f0877b4e6d99d243a554b8b4ee3cb0155ad12"},
        {"lake.iff", 630, 422, "00928c8712b704519b45e3dcc299d9d851889178f8cb9db21b319035659a0c64"},
        {"litehous.iff", 1024, 768, "da315503ee676f3a4700a7af95e51a979ecd8f19219383b8d513358fff7573bd"},
        {"scales4.iff", 320, 200, "6dffad1bee65ca09ce3b090e3c8bf8e55e419140e7cbb375a3206aac6c47734e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes file = ReadFileBytes(std::string(PIXMOOR_CORPUS_DIR) + "/iff_amiga/" + c.file);
        ASSERT_FALSE(file.empty());
        ASSERT_EQ(LoadBytes(c.file, file), 1);
        ASSERT_EQ(DisplayWidth(), c.width);
        ASSERT_EQ(DisplayHeight(), c.height);
        Bytes rgb;
        rgb.reserve((size_t)c.width * c.height * 3);
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++) {
                uint8_t pixel[3];
                DisplayRgb(x, y, pixel);
                rgb.insert(rgb.end(), pixel, pixel + 3);
            }
        EXPECT_EQ(Sha256Hex(rgb), c.sha256);
    }
}

}  // namespace
