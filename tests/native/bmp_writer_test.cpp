// The .bmp writer: exact file layout at 1, 4 and 24 bits per pixel, rows
// bottom-up, the colour table of the moment, and files that replace or are
// not made at all.
#include <sys/stat.h>

#include <string.h>

#include "tests/native/test_support.h"
#include "render/bmp_writer.h"

namespace {

uint32_t Le16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t Le32(const Bytes& b, size_t at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }

// A picture of the given geometry built straight into the display image:
// palette entries with distinct guns (and a reserved byte that must not
// reach the file), and pixel bytes that name their row and column.
void MakePicture(int width, int height, int bitCount)
{
    ASSERT_EQ(BeginDisplayImage(width, height, bitCount, bitCount == 4 ? 4 : 1, 0), 1);
    for (int i = 0; i < 256; i++) displayImage.palette[i] = {(BYTE)(i * 3 + 1), (BYTE)(i * 5 + 2), (BYTE)(i * 7 + 3), 0x55};
    size_t rowBytes = (size_t)width * bitCount / 8;
    for (int y = 0; y < height; y++)
        for (size_t x = 0; x < rowBytes; x++) displayImage.bits[y * rowBytes + x] = (uint8_t)(y * 7 + x * 13);
}

// An independent reader of uncompressed 1-, 4- and 24-bit .bmp files:
// red, green, blue of every pixel, top row first.
struct DecodedBmp {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool DecodeBmp(const Bytes& f, DecodedBmp* out)
{
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M' || Le32(f, 30) != 0) return false;
    int width = (int)Le32(f, 18), height = (int)Le32(f, 22), bits = (int)Le16(f, 28);
    uint32_t colours = Le32(f, 46) ? Le32(f, 46) : (bits <= 8 ? 1u << bits : 0);
    size_t table = 14 + Le32(f, 14), pixels = Le32(f, 10);
    size_t stride = ((size_t)width * bits + 31) / 32 * 4;
    if (width <= 0 || height <= 0 || pixels + stride * height > f.size()) return false;
    out->width = width;
    out->height = height;
    out->rgb.assign((size_t)width * height * 3, 0);
    for (int y = 0; y < height; y++) {
        const uint8_t* row = &f[pixels + stride * (height - 1 - y)];  // stored bottom-up
        for (int x = 0; x < width; x++) {
            uint8_t* to = &out->rgb[((size_t)y * width + x) * 3];
            if (bits == 24) {
                to[0] = row[3 * x + 2], to[1] = row[3 * x + 1], to[2] = row[3 * x];
                continue;
            }
            unsigned index = bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15 : (row[x / 8] >> (7 - x % 8)) & 1;
            if (index >= colours) return false;
            const uint8_t* entry = &f[table + 4 * index];
            to[0] = entry[2], to[1] = entry[1], to[2] = entry[0];
        }
    }
    return true;
}

int LowPixel(int x, int y) { return (x * 7 + y * 3 + (x / 16)) % 16; }
int MediumPixel(int x, int y) { return (x / 3 + y) % 4; }
int HighPixel(int x, int y) { return ((x ^ (y * 3)) >> 1) & 1; }

}  // namespace

class BmpWriter : public CoreTest {};

TEST_F(BmpWriter, HeadersAndSizesOfEveryGeometry)
{
    struct Case {
        int width, height, bitCount;
        uint32_t fileSize, offBits, rowBytes;
    };
    const Case cases[] = {
        {320, 200, 4, 32118, 118, 160},   // ST low resolution
        {640, 200, 4, 64118, 118, 320},   // ST medium resolution
        {640, 400, 1, 32062, 62, 80},     // ST high resolution
        {576, 720, 1, 51902, 62, 72},     // MacPaint
        {320, 200, 24, 192054, 54, 960},  // Spectrum 512
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bitCount);
        UnloadImage();
        MakePicture(c.width, c.height, c.bitCount);
        displayImage.header.biClrUsed = c.bitCount == 4 ? 16 : 0;
        displayImage.header.biSizeImage = c.bitCount == 24 ? 192000 : 0;
        std::string path = TempDir() + "/out.bmp";
        ASSERT_EQ(WriteBmpFile(path.c_str()), 1);
        Bytes f = ReadFileBytes(path);
        ASSERT_EQ(f.size(), c.fileSize);
        EXPECT_EQ(f[0], 0x42);
        EXPECT_EQ(f[1], 0x4D);
        EXPECT_EQ(Le32(f, 2), c.fileSize);
        EXPECT_EQ(Le32(f, 6), 0u) << "reserved words";
        EXPECT_EQ(Le32(f, 10), c.offBits);
        EXPECT_EQ(Le32(f, 14), 40u);
        EXPECT_EQ(Le32(f, 18), (uint32_t)c.width);
        EXPECT_EQ(Le32(f, 22), (uint32_t)c.height) << "positive: bottom-up";
        EXPECT_EQ(Le16(f, 26), 1u);
        EXPECT_EQ(Le16(f, 28), (uint32_t)c.bitCount);
        EXPECT_EQ(Le32(f, 30), 0u);
        EXPECT_EQ(Le32(f, 34), displayImage.header.biSizeImage);
        EXPECT_EQ(Le32(f, 38), 1u);
        EXPECT_EQ(Le32(f, 42), 1u);
        EXPECT_EQ(Le32(f, 46), displayImage.header.biClrUsed);
        EXPECT_EQ(Le32(f, 50), 0u);

        // The colour table: blue, green, red, 0 for the entries the bit count uses.
        int entries = (c.offBits - 54) / 4;
        for (int i = 0; i < entries; i++) {
            const RGBQUAD& q = displayImage.palette[i];
            const uint8_t want[4] = {q.rgbBlue, q.rgbGreen, q.rgbRed, 0};
            EXPECT_EQ(0, memcmp(&f[54 + 4 * i], want, 4)) << "entry " << i;
        }
        // The first row in the file is the picture's bottom row, the last its top.
        for (int r = 0; r < c.height; r++) {
            const uint8_t* source = displayImage.bits + (size_t)(c.height - 1 - r) * c.rowBytes;
            ASSERT_EQ(0, memcmp(&f[c.offBits + (size_t)r * c.rowBytes], source, c.rowBytes)) << "file row " << r;
        }
    }
}

TEST_F(BmpWriter, LowResolutionHeaderByteForByte)
{
    MakePicture(320, 200, 4);
    displayImage.header.biClrUsed = displayImage.header.biClrImportant = 16;
    std::string path = TempDir() + "/low.bmp";
    ASSERT_EQ(WriteBmpFile(path.c_str()), 1);
    const uint8_t want[54] = {'B', 'M', 0x76, 0x7D, 0, 0, 0, 0, 0, 0, 0x76, 0, 0, 0,  // 32118, offset 118
                              40, 0, 0, 0, 0x40, 1, 0, 0, 200, 0, 0, 0,              // 320 x 200
                              1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0,                    // planes, bits, BI_RGB, size
                              1, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0};
    Bytes f = ReadFileBytes(path);
    ASSERT_GE(f.size(), 54u);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 54), Bytes(want, want + 54));
    // Entry 1 as built: blue 4, green 7, red 10; the reserved byte is 0 in the file.
    const uint8_t entry1[4] = {4, 7, 10, 0};
    EXPECT_EQ(Bytes(f.begin() + 58, f.begin() + 62), Bytes(entry1, entry1 + 4));
    EXPECT_EQ(f[118], (uint8_t)(199 * 7)) << "bottom row, first byte";
    EXPECT_EQ(f[118 + 1], (uint8_t)(199 * 7 + 13));
    EXPECT_EQ(f[32118 - 160], 0) << "top row, first byte";
}

TEST_F(BmpWriter, RoundTripGivesThePicturesColoursBack)
{
    struct Case {
        const char* name;
        int resolution;
        int (*pixel)(int, int);
    };
    const Case cases[] = {{"low.pi1", 0, LowPixel}, {"medium.pi2", 1, MediumPixel}, {"high.pi3", 2, HighPixel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(LoadBytes(c.name, MakeDegasFile(c.resolution, kTestPalette, c.pixel)), 1);
        // Neither double size nor the aspect stretch reaches the file.
        appState.zoom = 2;
        appState.aspectCorrection = 1;
        // The colour table of the moment, as a colour cycle leaves it.
        SetStPaletteEntry(0, 0x123);
        SetStPaletteEntry(1, 0x765);
        std::string path = TempDir() + "/" + c.name + ".bmp";
        ASSERT_EQ(WriteBmpFile(path.c_str()), 1);
        DecodedBmp got;
        ASSERT_TRUE(DecodeBmp(ReadFileBytes(path), &got));
        ASSERT_EQ(got.width, DisplayWidth());
        ASSERT_EQ(got.height, DisplayHeight());
        int wrong = 0;
        for (int y = 0; y < got.height; y++)
            for (int x = 0; x < got.width; x++) {
                uint8_t want[3];
                DisplayRgb(x, y, want);
                wrong += memcmp(want, &got.rgb[((size_t)y * got.width + x) * 3], 3) != 0;
            }
        EXPECT_EQ(wrong, 0);
    }

    // A 24-bit picture: blue, green, red bytes straight from the pixels.
    UnloadImage();
    ASSERT_NO_FATAL_FAILURE(MakePicture(320, 200, 24));
    std::string path = TempDir() + "/spectrum.bmp";
    ASSERT_EQ(WriteBmpFile(path.c_str()), 1);
    DecodedBmp got;
    ASSERT_TRUE(DecodeBmp(ReadFileBytes(path), &got));
    for (int y : {0, 1, 199})
        for (int x : {0, 1, 319}) {
            uint8_t want[3];
            DisplayRgb(x, y, want);
            EXPECT_EQ(0, memcmp(want, &got.rgb[((size_t)y * 320 + x) * 3], 3)) << x << "," << y;
        }
}

TEST_F(BmpWriter, ReplacesAnExistingFileAndLeavesNothingElse)
{
    std::string path = WriteTempFile("picture.bmp", Bytes(100000, 0xEE));
    WriteTempFile("~pixmoor0.tmp", Bytes(3, 0x11));  // someone else's file of the temporary name
    ASSERT_EQ(LoadBytes("high.pi3", MakeDegasFile(2, kTestPalette, HighPixel)), 1);
    ASSERT_EQ(WriteBmpFile(path.c_str()), 1);
    Bytes f = ReadFileBytes(path);
    EXPECT_EQ(f.size(), 32062u);
    EXPECT_EQ(Le32(f, 2), 32062u);
    std::vector<std::string> names = ListFolder(TempDir());
    EXPECT_EQ(names.size(), 2u) << "only the picture and the other file";
    EXPECT_EQ(ReadFileBytes(TempDir() + "/~pixmoor0.tmp"), Bytes(3, 0x11));
}

TEST_F(BmpWriter, WritesNothingWhenTheFileCannotBeMade)
{
    ASSERT_EQ(LoadBytes("low.pi1", MakeDegasFile(0, kTestPalette, LowPixel)), 1);
    std::string folder = TempDir();
    // A folder that does not exist, and a name that is a folder.
    EXPECT_EQ(WriteBmpFile((folder + "/missing/out.bmp").c_str()), 0);
    ASSERT_EQ(mkdir((folder + "/taken.bmp").c_str(), 0755), 0);
    EXPECT_EQ(WriteBmpFile((folder + "/taken.bmp").c_str()), 0);
    struct stat info;
    ASSERT_EQ(stat((folder + "/taken.bmp").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"taken.bmp"}) << "no partial or temporary file";
    EXPECT_EQ(WriteBmpFile(""), 0);
}

TEST_F(BmpWriter, WritesNothingWithoutAPicture)
{
    std::string path = TempDir() + "/none.bmp";
    EXPECT_EQ(WriteBmpFile(path.c_str()), 0);
    EXPECT_TRUE(ListFolder(TempDir()).empty());
}

TEST(BatchConversionNames, CutAtTheLastDotUnlessItLeads)
{
    struct Case {
        const char* name;
        size_t size;
        const char* want;  // null: does not fit
    };
    const Case cases[] = {
        {"pic.pi1", 64, "pic.bmp"},
        {".pi1", 64, ".pi1.bmp"},
        {"PIC.PI1", 64, "PIC.bmp"},
        {"a.b.c", 64, "a.b.bmp"},
        {"noext", 64, "noext.bmp"},
        {"pic.", 64, "pic.bmp"},
        {"pic.pi1", 8, "pic.bmp"},  // exactly fits with its terminator
        {"pic.pi1", 7, nullptr},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(BatchOutputName(c.name, out, c.size), c.want ? 1 : 0) << c.name;
        if (c.want) {
            EXPECT_STREQ(out, c.want) << c.name;
        }
    }
}
