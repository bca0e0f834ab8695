// Degas Elite pictures: the 32066-byte form and the run-length packed form
// in the three ST resolutions, packed here by a packer of the test's own.
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "res/resource.h"
#include "tests/native/test_support.h"

namespace {


// Long flat stretches (runs) and busy ones (literals) in every resolution.
int LowPixel(int x, int y) { return x < 100 ? (y / 10) % 16 : (x * 7 + y * 3) % 16; }
int MediumPixel(int x, int y) { return x > 400 ? 2 : (x / 3 + y) % 4; }
int HighPixel(int x, int y) { return y < 150 ? (x / 40 + y / 30) & 1 : ((x ^ (y * 3)) >> 1) & 1; }

int Planes(int resolution) { return resolution == 0 ? 4 : resolution == 1 ? 2 : 1; }

Bytes Trailer(uint8_t seed)
{
    Bytes t;
    for (int i = 0; i < 32; i++) t.push_back((uint8_t)(seed + 37 * i));
    return t;
}

Bytes Header(int resolution)
{
    Bytes out;
    PutWordBE(out, resolution);
    for (uint16_t word : kTestPalette) PutWordBE(out, word);
    return out;
}

Bytes UncompressedFile(int resolution, const Bytes& screen, uint8_t trailerSeed)
{
    return Concat(Concat(Header(resolution), screen), Trailer(trailerSeed));
}

Bytes PackedFile(int resolution, const Bytes& packed, uint8_t trailerSeed)
{
    return Concat(Concat(Header(resolution), packed), Trailer(trailerSeed));
}

// Every pixel of the display image, row by row.
std::vector<int> ShownPixels()
{
    std::vector<int> pixels;
    for (int y = 0; y < DisplayHeight(); y++)
        for (int x = 0; x < DisplayWidth(); x++) pixels.push_back(DisplayPixel(x, y));
    return pixels;
}

// What the uncompressed picture of screen shows.
std::vector<int> PixelsOfScreen(int resolution, const Bytes& screen)
{
    if (LoadBytes("expected.pi1", UncompressedFile(resolution, screen, 0)) != 1) ADD_FAILURE() << "not shown";
    return ShownPixels();
}

struct Resolution {
    int resolution;
    const char* packedName;
    const char* plainName;
    int (*pixel)(int, int);
    int width, height, medium;
};

const Resolution kResolutions[] = {
    {0, "x.pc1", "x.pi1", LowPixel, 320, 200, 0},
    {1, "x.pc2", "x.pi2", MediumPixel, 640, 200, 1},
    {2, "x.pc3", "x.pi3", HighPixel, 640, 400, 0},
};

}  // namespace

class DegasElite : public CoreTest {};

TEST_F(DegasElite, PackedAndUncompressedShowTheDrawnPicture)
{
    for (const Resolution& r : kResolutions) {
        SCOPED_TRACE(r.packedName);
        Bytes screen = MakeStScreen(Planes(r.resolution), r.pixel);
        Bytes packed = PackDegasEliteScreen(screen, Planes(r.resolution));
        ASSERT_LT(packed.size() + 66, 32000u) << "the drawing should pack";
        for (int compressed = 0; compressed <= 1; compressed++) {
            SCOPED_TRACE(compressed ? "packed" : "uncompressed");
            // Trailers differ: they have no effect on the picture.
            Bytes file = compressed ? PackedFile(r.resolution, packed, 0x5A) : UncompressedFile(r.resolution, screen, 0xC3);
            hostWindow.menuEnabled[IDM_ASPECT] = -1;
            ASSERT_EQ(LoadBytes(compressed ? r.packedName : r.plainName, file), 1);
            EXPECT_EQ(DisplayWidth(), r.width);
            EXPECT_EQ(displayImage.header.biHeight, -r.height);
            EXPECT_EQ(displayImage.stPlanes, Planes(r.resolution));
            EXPECT_EQ(displayImage.isMediumRes, r.medium);
            EXPECT_EQ(hostWindow.menuEnabled[IDM_ASPECT], r.medium);
            EXPECT_EQ(displayImage.dataOffset, 34);
            EXPECT_EQ(displayImage.packing, 0);
            EXPECT_EQ(displayImage.animationKind, ANIMATION_NONE);
            EXPECT_EQ(displayImage.fileBuffer.data, nullptr);
            EXPECT_EQ(hostWindow.dibCount, 1);
            for (int i = 0; i < 16; i++) EXPECT_EQ(displayImage.palette[i].rgbRed, StLevel(kTestPalette[i] >> 8)) << i;
            EXPECT_EQ(PixelsDifferingFrom(r.pixel, r.width, r.height), 0);
        }
    }
}

// Hand-made units at the start of the packed screen; the rest of the screen
// is zero, packed by the test's packer.
TEST_F(DegasElite, UnitEdgeCases)
{
    struct Case {
        const char* what;
        int resolution;
        Bytes units;        // the first units of the packed screen
        size_t covered;     // plane lines (or high-resolution bytes) they fill
        Bytes firstBytes;   // high resolution: what the screen holds from offset 0 on
    };
    Bytes literal36(36), literal70(70);
    for (int i = 0; i < 36; i++) literal36[i] = (uint8_t)(i + 1);
    for (int i = 0; i < 70; i++) literal70[i] = (uint8_t)(0x40 + i);
    Bytes marker40 = {39, 0xDE, 0xAD};
    marker40.resize(41, 0);
    const Case cases[] = {
        // 0x80 repeats the following byte 129 times; the next unit follows.
        {"run of 129", 2, Concat({0x80, 0xAB}, {0x00, 0x11}), 130, Concat(Bytes(129, 0xAB), {0x11})},
        // A low-resolution plane line 4 bytes short of 40 ending with a run of
        // 10: 4 are kept, 6 dropped, plane 1 starts with the next control byte.
        {"plane line overrun", 0, Concat(Concat(Concat({35}, literal36), {0xF7, 0xCC}), marker40), 2,
         {}},
        // A high-resolution run crossing the end of line 0 goes on in line 1.
        {"run crossing a line", 2, Concat(Concat({69}, literal70), {0xED, 0xF0}), 90,
         Concat(literal70, Bytes(20, 0xF0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int planes = Planes(c.resolution);
        Bytes expected(32000, 0);
        Bytes packed = c.units;
        if (planes == 1) {
            Bytes rest = PackDegasEliteUnits(Bytes(32000 - c.covered, 0));
            packed.insert(packed.end(), rest.begin(), rest.end());
        } else {
            for (size_t line = c.covered; line < 200u * planes; line++) {
                Bytes units = PackDegasEliteUnits(Bytes(160 / planes, 0));
                packed.insert(packed.end(), units.begin(), units.end());
            }
        }
        ASSERT_EQ(LoadBytes("edge.pc1", PackedFile(c.resolution, packed, 0)), 1);
        std::vector<int> shown = ShownPixels();
        if (planes == 1) {
            std::copy(c.firstBytes.begin(), c.firstBytes.end(), expected.begin());
        } else {
            // Plane 0 words 18 and 19 of line 0 are the kept run bytes 0xCC.
            for (int j = 0; j < 18; j++) expected[8 * j] = literal36[2 * j], expected[8 * j + 1] = literal36[2 * j + 1];
            for (int j = 18; j < 20; j++) expected[8 * j] = 0xCC, expected[8 * j + 1] = 0xCC;
            // Plane 1, word 0 of line 0: the marker unit.
            expected[2] = 0xDE, expected[3] = 0xAD;
        }
        EXPECT_EQ(shown, PixelsOfScreen(c.resolution, expected));
    }
}

TEST_F(DegasElite, PackedFileWithoutTrailerShowsWhole)
{
    for (const Resolution& r : kResolutions) {
        SCOPED_TRACE(r.packedName);
        Bytes screen = MakeStScreen(Planes(r.resolution), r.pixel);
        Bytes file = Concat(Header(r.resolution), PackDegasEliteScreen(screen, Planes(r.resolution)));
        ASSERT_EQ(LoadBytes(r.packedName, file), 1);
        std::vector<int> shown = ShownPixels();
        EXPECT_EQ(shown, PixelsOfScreen(r.resolution, screen));
    }
}

// Packed data that ends early shows what it holds; the rest is colour 0.
TEST_F(DegasElite, PackedDataEndingEarlyShowsTheTopAndColourZeroBelow)
{
    for (const Resolution& r : kResolutions) {
        SCOPED_TRACE(r.packedName);
        Bytes screen = MakeStScreen(Planes(r.resolution), r.pixel);
        Bytes packed = PackDegasEliteScreen(screen, Planes(r.resolution));
        Bytes file = Concat(Header(r.resolution), Bytes(packed.begin(), packed.begin() + packed.size() / 2));
        ASSERT_EQ(LoadBytes(r.packedName, file), 1);
        EXPECT_EQ(displayImage.fileBuffer.data, nullptr);
        int wrongTop = 0, colouredBottom = 0;
        for (int x = 0; x < r.width; x++) {
            wrongTop += DisplayPixel(x, 0) != r.pixel(x, 0);
            colouredBottom += DisplayPixel(x, r.height - 1) != 0;
        }
        EXPECT_EQ(wrongTop, 0);
        EXPECT_EQ(colouredBottom, 0);
    }
}

// A packed file that cannot hold its 34 leading bytes and 32-byte trailer
// is refused, and the shown picture stays.
TEST_F(DegasElite, PackedFileTooShortForHeaderAndTrailerIsRefused)
{
    Bytes shownFile = UncompressedFile(0, MakeStScreen(4, LowPixel), 0);
    ASSERT_EQ(LoadBytes("shown.pi1", shownFile), 1);
    const uint8_t* bits = displayImage.bits;
    Bytes packed = PackedFile(1, PackDegasEliteScreen(MakeStScreen(2, MediumPixel), 2), 0);
    for (size_t size : {0, 1, 2, 33, 34, 65}) {
        EXPECT_EQ(LoadBytes("short.pc2", Bytes(packed.begin(), packed.begin() + size)), 0) << size;
        EXPECT_EQ(displayImage.bits, bits) << size;
        EXPECT_EQ(displayImage.isMediumRes, 0) << size;
    }
    EXPECT_EQ(LoadBytes("short.pc2", Bytes(packed.begin(), packed.begin() + 66)), 1);
    EXPECT_EQ(displayImage.isMediumRes, 1);
}

// Real files: each pair holds the same screen, packed and uncompressed.
TEST_F(DegasElite, CorpusPairsShowIdenticalPixels)
{
    struct stat st;
    if (stat(PIXMOOR_CORPUS_DIR, &st) != 0) GTEST_SKIP() << "corpus folder " PIXMOOR_CORPUS_DIR " is absent";
    const std::string dir = PIXMOOR_CORPUS_DIR;
    const char* const pairs[][2] = {
        {"degas_elite/st_m_u.pi2", "degas_elite_packed/st_m_c.pc2"},
        {"degas_elite/st_h_u_r.pi3", "degas_elite_packed/st_h_c_r.pc3"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[1]);
        Bytes plain = ReadFileBytes(dir + "/" + pair[0]);
        Bytes packed = ReadFileBytes(dir + "/" + pair[1]);
        ASSERT_EQ(plain.size(), 32066u);
        ASSERT_FALSE(packed.empty());
        ASSERT_EQ(LoadBytes(pair[0], plain), 1);
        std::vector<int> plainPixels = ShownPixels();
        ASSERT_EQ(LoadBytes(pair[1], packed), 1);
        EXPECT_EQ(ShownPixels(), plainPixels);
        // A picture with something on it, not two empty screens.
        EXPECT_NE(std::count(plainPixels.begin(), plainPixels.end(), plainPixels[0]), (long)plainPixels.size());
    }
}
