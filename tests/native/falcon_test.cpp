// The Falcon's true-colour pictures (EggPaint, COKE, GodPaint, IndyPaint,
// the headerless screens), ESM and InShape: files built here with known
// pixels in every layout, the refusals of files that do not add up, and the
// real files against the pixels their layouts give.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "formats/loader.h"
#include "image/platform_host.h"
#include "tests/native/test_support.h"

namespace {

// Four Falcon true-colour words and the colours they widen to.
const uint16_t kWords[4] = {0xF800, 0x07E0, 0x001F, 0x8410};
// Each word holds five bits of red, six of green and five of blue, and widening repeats the top
// bits at the bottom. For 0x8410 the fields are 16, 32 and 16: 16 gives 128 + 4 = 132 and 32 gives
// 128 + 2 = 130, which is why this grey is not quite even.
const uint8_t kWordColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {132, 130, 132}};

// The length is passed in so that a zero byte inside the text, as in the ESM mark, is kept.
Bytes Text(const char* text, size_t length)
{
    return Bytes(text, text + length);
}

// The four words repeat in reading order without restarting at a new row, so pixel i, counted from
// the top left, has colour i % 4. The tests rely on this to work out what they expect.
Bytes Words(unsigned width, unsigned height)
{
    Bytes b;
    for (unsigned i = 0; i < width * height; i++) PutWordBE(b, kWords[i % 4]);
    return b;
}

// Width comes before height, each as a big-endian word, the order shared by the headers built
// below.
Bytes Size(unsigned width, unsigned height)
{
    Bytes b;
    PutWordBE(b, width);
    PutWordBE(b, height);
    return b;
}

Bytes EggPaint(unsigned w, unsigned h) { return Concat(Concat(Text("TRUP", 4), Size(w, h)), Words(w, h)); }
Bytes Coke(unsigned w, unsigned h)
{
    Bytes header = Concat(Text("COKE format.", 12), Size(w, h));
    // The offset of the pixels: 12 bytes of text, 4 of size and these 2 make 18.
    PutWordBE(header, 18);
    return Concat(header, Words(w, h));
}
Bytes GodPaint(unsigned w, unsigned h) { return Concat(Concat(Bytes{0x04, 0x00}, Size(w, h)), Words(w, h)); }
Bytes IndyPaint(unsigned w, unsigned h)
{
    Bytes header = Concat(Text("Indy", 4), Size(w, h));
    // The mark and size take 8 bytes; zeros fill the rest, as the pixels start at byte 256.
    header.resize(256, 0);
    return Concat(header, Words(w, h));
}
// Builds a fixed header of 812 bytes with the pixels behind it. The palette is three separate
// tables of 256 bytes, red at 36, green at 292 and blue at 548, and it is written at the other
// depths too.
Bytes Esm(unsigned w, unsigned h, unsigned depth, const Bytes& pixels)
{
    Bytes header = Concat(Text("TMS\0", 4), Bytes{0x03, 0x2C});
    header = Concat(header, Size(w, h));
    PutWordBE(header, depth);
    // Must come before the palette loop, which writes by index up to byte 803 and needs the room
    // to exist.
    header.resize(812, 0);
    // Palette entry i: red i, green 255 - i, blue i / 2.
    for (int i = 0; i < 256; i++) header[36 + i] = (uint8_t)i, header[292 + i] = (uint8_t)(255 - i), header[548 + i] = (uint8_t)(i / 2);
    return Concat(header, pixels);
}
// The header is 16 bytes, and the type in byte 9 selects the pixel layout; the 24 in byte 11 stays
// the same for each type.
Bytes InShape(unsigned w, unsigned h, uint8_t type, const Bytes& pixels)
{
    Bytes header = Concat(Text("IS_IMAGE", 8), Bytes{0, type, 0, 24});
    return Concat(Concat(header, Size(w, h)), pixels);
}

class Falcon : public CoreTest {
protected:
    // Compares one shown pixel in red, green, blue order; the text in what tells which case of a
    // table failed.
    void ExpectPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b, const std::string& what)
    {
        uint8_t rgb[3];
        DisplayRgb(x, y, rgb);
        EXPECT_EQ(rgb[0], r) << what << " at " << x << "," << y;
        EXPECT_EQ(rgb[1], g) << what << " at " << x << "," << y;
        EXPECT_EQ(rgb[2], b) << what << " at " << x << "," << y;
    }
};

TEST_F(Falcon, TrueColourWordsWidenToTheFullRangeInEveryFormat)
{
    struct Case {
        const char* name;
        Bytes file;
        int width, height;
    } cases[] = {
        {"x.trp", EggPaint(6, 3), 6, 3},
        {"x.tg1", Coke(6, 3), 6, 3},
        {"x.god", GodPaint(6, 3), 6, 3},
        {"x.tru", IndyPaint(6, 3), 6, 3},
        {"x.ftc", Words(384, 240), 384, 240},
        {"x.xga", Words(320, 240), 320, 240},
    };
    // These pixels carry their own full colours, so both scales must give the same result.
    for (ColourScale scale : {COLOURS_WINDOW, COLOURS_HARDWARE}) {
        SetColourScale(scale);
        for (const Case& c : cases) {
            ASSERT_EQ(LoadBytes(c.name, c.file), 1) << c.name << ": " << hostWindow.statusText;
            EXPECT_EQ(DisplayWidth(), c.width) << c.name;
            EXPECT_EQ(DisplayHeight(), c.height) << c.name;
            EXPECT_EQ(displayImage.header.biBitCount, 24);
            // A step of 5 is odd, so the samples run through the four colours in turn: in a 6 x 3
            // picture they are pixels 0, 5, 10 and 15, with colours 0 to 3.
            for (int i = 0; i < c.width * c.height; i += 5) {
                const uint8_t* want = kWordColours[i % 4];
                ExpectPixel(i % c.width, i / c.width, want[0], want[1], want[2], c.name);
            }
        }
    }
    // The last pass left the hardware scale set, so the window scale is put back.
    SetColourScale(COLOURS_WINDOW);
}

TEST_F(Falcon, TheTallPixelsOfTheLargeXgaScreenAreDrawnTwiceSideBySide)
{
    ASSERT_EQ(LoadBytes("x.xga", Words(384, 480)), 1);
    EXPECT_EQ(DisplayWidth(), 768);
    EXPECT_EQ(DisplayHeight(), 480);
    // The step of 997 lands on changing columns and colours. Pixel 997 is column 229 of row 2 with
    // colour 1, so green is expected at columns 458 and 459.
    for (int i = 0; i < 384 * 480; i += 997) {
        const uint8_t* want = kWordColours[i % 4];
        int x = i % 384, y = i / 384;
        ExpectPixel(2 * x, y, want[0], want[1], want[2], "left");
        ExpectPixel(2 * x + 1, y, want[0], want[1], want[2], "right");
    }
}

TEST_F(Falcon, EsmAndInShapeInEachOfTheirDepths)
{
    // 11 x 2 pixels: odd widths leave the 1-bit rows with spare bits and
    // the 24-bit rows unpadded.
    Bytes mono = {0xA5, 0x40, 0x0F, 0xE0};
    Bytes rgb, xrgb, index, grey;
    for (int i = 0; i < 22; i++) {
        // The factors keep the values inside a byte up to the last pixel, 21, which is 231, 179,
        // 63. The three channels run differently, so a swapped order shows up.
        Bytes p = {(uint8_t)(i * 11), (uint8_t)(200 - i), (uint8_t)(i * 3)};
        rgb = Concat(rgb, p);
        // The 32-bit layout has a spare byte in front of red. It is 0xEE here, and the expected
        // colours are those of the 24-bit case, so a decoder that took it for a channel would
        // fail.
        xrgb = Concat(xrgb, Concat(Bytes{0xEE}, p));
        index.push_back((uint8_t)(i * 7));
        grey.push_back((uint8_t)(i * 9));
    }
    struct Case {
        const char* what;
        const char* name;
        Bytes file;
        // Index and grey both store a byte a pixel but need separate values here: an index goes
        // through the palette, while a grey byte is the shown level itself.
        int depth;  // 1 mono, 8 index, 9 grey, 24 rgb
    } cases[] = {
        {"ESM 1 bit", "x.esm", Esm(11, 2, 1, mono), 1},
        {"ESM 8 bits", "x.esm", Esm(11, 2, 8, index), 8},
        {"ESM 24 bits", "x.esm", Esm(11, 2, 24, rgb), 24},
        {"InShape 1 bit", "x.iim", InShape(11, 2, 0, mono), 1},
        {"InShape grey", "x.iim", InShape(11, 2, 1, grey), 9},
        {"InShape 24 bits", "x.iim", InShape(11, 2, 4, rgb), 24},
        {"InShape 32 bits", "x.iim", InShape(11, 2, 5, xrgb), 24},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(LoadBytes(c.name, c.file), 1) << c.what << ": " << hostWindow.statusText;
        EXPECT_EQ(DisplayWidth(), 11) << c.what;
        EXPECT_EQ(DisplayHeight(), 2) << c.what;
        for (int i = 0; i < 22; i++) {
            int x = i % 11, y = i / 11;
            if (c.depth == 1) {
                // Rows take two bytes, with the leftmost pixel in the top bit. For x = 9, y = 0
                // this reads byte 1, 0x40, shifted right by 6, which gives 1.
                int bit = mono[y * 2 + x / 8] >> (7 - x % 8) & 1;
                // A set bit is black and a clear one white.
                uint8_t v = bit ? 0 : 255;
                ExpectPixel(x, y, v, v, v, c.what);
            } else if (c.depth == 8) {
                // Follows the palette written by Esm: the last pixel has index 147, so red 147,
                // green 108 and blue 73.
                ExpectPixel(x, y, (uint8_t)(i * 7), (uint8_t)(255 - i * 7), (uint8_t)(i * 7 / 2), c.what);
            } else if (c.depth == 9) {
                ExpectPixel(x, y, (uint8_t)(i * 9), (uint8_t)(i * 9), (uint8_t)(i * 9), c.what);
            } else {
                ExpectPixel(x, y, (uint8_t)(i * 11), (uint8_t)(200 - i), (uint8_t)(i * 3), c.what);
            }
        }
    }
}

// Every refusal leaves the shown picture as it was and says why.
TEST_F(Falcon, FilesThatDoNotAddUpAreRefusedWithTheirReason)
{
    Bytes longer = EggPaint(4, 4);
    longer.push_back(0);
    Bytes badOffset = Coke(4, 4);
    // Byte 17 is the low half of the offset word, so the header now claims 20 where the pixels
    // start at 18.
    badOffset[17] = 20;
    Bytes badMagic = IndyPaint(4, 4);
    badMagic[0] = 'i';
    Bytes cutEgg = EggPaint(4, 4), cutGod = GodPaint(3, 3);
    cutEgg.pop_back();
    // Takes off one whole pixel, where the EggPaint cut above takes half of one.
    cutGod.resize(cutGod.size() - 2);
    // The EggPaint header of 65535 x 65535 has no pixels behind it, yet the reason wanted is the
    // size and not the cut, so the size has to be judged first. Its byte count, over eight
    // thousand million, would not fit in 32 bits either. The ESM picture of 2 x 2 at 24 bits needs
    // 12 bytes and gets 11; the InShape one gets 13.
    struct Case {
        const char* name;
        Bytes file;
        const char* says;
    } cases[] = {
        {"x.trp", cutEgg, "The EggPaint picture is cut short"},
        {"x.trp", longer, "The EggPaint file is longer than its picture"},
        {"x.trp", EggPaint(0, 4), "The EggPaint picture is empty"},
        {"x.trp", Concat(Text("TRUP", 4), Size(65535, 65535)), "The EggPaint picture is too large to show"},
        {"x.trp", Text("PURT", 4), "Not an EggPaint picture"},
        {"x.tg1", badOffset, "Not a COKE picture: its pixels do not follow its header"},
        {"x.god", Bytes{4, 0, 0, 2}, "Not a GodPaint picture"},
        {"x.god", cutGod, "The GodPaint picture is cut short"},
        {"x.tru", badMagic, "Not an IndyPaint picture"},
        {"x.ftc", Words(320, 200), "Not a Falcon true-colour screen: its size is none of a screen's"},
        {"x.esm", Esm(2, 2, 16, Bytes(8, 0)), "The ESM picture has a number of bits a pixel that is not read"},
        {"x.esm", Esm(2, 2, 24, Bytes(11, 0)), "The ESM picture is cut short"},
        {"x.iim", InShape(2, 2, 3, Bytes(4, 0)), "The InShape picture has a pixel type that is not read"},
        {"x.iim", InShape(2, 2, 4, Bytes(13, 0)), "The InShape file is longer than its picture"},
    };
    for (const Case& c : cases) {
        // Loaded afresh in each round, so that there is a shown picture for the refused file to
        // leave alone.
        ASSERT_EQ(LoadBytes("shown.trp", EggPaint(2, 2)), 1);
        EXPECT_EQ(LoadBytes(c.name, c.file), 0) << c.name << " " << c.says;
        EXPECT_STREQ(hostWindow.statusText, c.says) << c.name;
        EXPECT_EQ(DisplayWidth(), 2) << c.name << ": the shown picture changed";
    }
    // Every cut of a picture is refused, never shown in part.
    Bytes file = Coke(5, 3);
    // The whole file is 18 + 30 = 48 bytes and the lengths stop at 47, so cuts inside the text,
    // the size, the offset and the pixels are tried, as is an empty file.
    for (size_t length = 0; length < file.size(); length++)
        EXPECT_EQ(LoadBytes("x.tg1", Bytes(file.begin(), file.begin() + length)), 0) << length;
}

// The real files give the pixels their layouts describe: the SHA-256 of
// each picture's red, green and blue bytes, row after row, as the
// description of the formats lists them.
TEST_F(Falcon, RealFilesGiveTheirKnownPixels)
{
    struct stat st;
    // The real files may not be there on every machine; without their folder the test is skipped,
    // not failed.
    if (stat(PIXMOOR_CORPUS_DIR, &st) != 0) GTEST_SKIP() << "corpus folder " PIXMOOR_CORPUS_DIR " is absent: skipped";
    struct Case {
        const char* path;
        int width, height;
        const char* sha256;
    } cases[] = {
        {"eggpaint/robot.trp", 320, 200, "3a31f6be424216fef5fe9d5c978624b6a63098db995391dae1896e0df973473a"},
        {"eggpaint/strik_br.trp", 304, 194, "93291026520f746c3dee802f66b4ae55b3760039786d1ed3faa622e92da42bb3"},
        {"coke/elise.tg1", 176, 200, "50fbb3a4172051dec3d193abac78b2f9c3b56eb70b4251310d231394de26f1ab"},
        {"godpaint/small.god", 16, 448, "096d690baa485877d688e814bb91cbaee3d8b5bf4cb1267fffb6df83f4d06b81"},
        {"indypaint/julia.tru", 320, 200, "e6badc3052e8e1bc27e4d44ec2a2f6ded71384eda732dfeb4586b065f3a875ae"},
        {"falcon_xga/zebrarah.xga", 768, 480, "5ceffd5347b02ff3cbc799639a60457e9d8ac64c53cdff043c8f2f4eca6bc66f"},
        {"falcon_ftc/cactus.ftc", 384, 240, "e9334b4edaca61396a34f197ac7bec2a673e5293f01ebe9022d102a0813ab173"},
        {"esm/abydos.esm", 640, 400, "56e81186916a23ef00c836f6ed4790fcc472b5b9450f00d54476edd1d9284b64"},
        {"esm/flower.esm", 416, 362, "46520f93f8ab6c925740d58ba4798e019247c70419b1b0d3d882d8d6a70f2957"},
        {"inshape/32bits.iim", 160, 224, "780f76db3c59e74761ffc75bf3b3685c19add0c6177908edf3f72d318f7e2f5b"},
        {"inshape/donna.iim", 320, 200, "5c4827e3846fdab9777379ef4f57f14c0c5aaff7cb16ac1e5a9256f4695c9016"},
        {"inshape/high.iim", 640, 400, "fd47d236ee0ad4a302f6a765fc5e4711303ce2da7af233304c0213eac64307dc"},
    };
    for (const Case& c : cases) {
        // A string of its own is built because the loader takes a pointer to writable characters.
        std::string path = std::string(PIXMOOR_CORPUS_DIR) + "/" + c.path;
        ASSERT_EQ(LoadImageFile(&path[0]), 1) << c.path << ": " << hostWindow.statusText;
        // The size has to match before the loops below, which read pixels by the wanted width and
        // height.
        ASSERT_EQ(DisplayWidth(), c.width) << c.path;
        ASSERT_EQ(DisplayHeight(), c.height) << c.path;
        // The digest is taken over pixels gathered again as red, green, blue from the top row
        // down, so row padding or byte order inside the DIB does not affect it. The large XGA
        // screen is hashed at its shown width of 768, with its doubled columns.
        Bytes rgb;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++) {
                uint8_t p[3];
                DisplayRgb(x, y, p);
                rgb.insert(rgb.end(), p, p + 3);
            }
        EXPECT_EQ(Sha256Hex(rgb), c.sha256) << c.path;
    }
}

}  // namespace
