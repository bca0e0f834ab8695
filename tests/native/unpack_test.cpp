// Packed files: the Pack-Ice stream on blocks built here, the walk over
// several blocks, damaged and cut files, the loader's handling of what a
// packed file holds, and every packed file of the corpus.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "formats/loader.h"
#include "tests/fixtures/colour_files.h"
#include "tests/fixtures/ice_packer.h"
#include "tests/native/test_support.h"
#include "unpack/unpack.h"

namespace {

struct Unpacked {
    UnpackResult result;
    Bytes bytes;
};

Unpacked Unpack(const Bytes& file)
{
    uint8_t* out = nullptr;
    uint32_t size = 0;
    uint8_t* in = ExactCopy(file);
    Unpacked u = {UnpackFile(in, (uint32_t)file.size(), &out, &size, nullptr), {}};
    free(in);
    if (u.result == UNPACK_DONE) {
        u.bytes.assign(out, out + size);
        free(out);
    }
    return u;
}

Bytes Counting(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = (uint8_t)(i * 7 + i / 251);
    return b;
}

uint32_t LongAtBE(const Bytes& b, size_t at)
{
    return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
}

int LowPixel(int x, int y) { return (x / 8 + y / 4) & 15; }

// One literal, then a copy of length 2 taking offset bits v (6 of them):
// the copy reaches v + 1 bytes on.
Bytes OneLiteralThenCopy(uint32_t sixBits, uint32_t unpackedLength)
{
    IceStreamWriter w;
    w.Bits(0b10, 2);  // a run of one literal
    w.Literal('A');
    w.Bits(0b00, 2);  // a copy of 2 with a 6-bit offset
    w.Bits(sixBits, 6);
    w.Bit(0);         // no run: the output is full
    w.Bit(0);         // no picture filter
    return w.Block(unpackedLength);
}

}  // namespace

class Unpacking : public CoreTest {};

TEST_F(Unpacking, LiteralRunsOfEveryLengthClassComeBackWhole)
{
    for (size_t n : {1, 2, 4, 5, 7, 8, 14, 15, 269, 270, 32034, 32066}) {
        SCOPED_TRACE(n);
        Bytes data = Counting(n);
        Unpacked u = Unpack(PackIceLiterals(data));
        ASSERT_EQ(u.result, UNPACK_DONE);
        EXPECT_EQ(u.bytes, data);
    }
}

TEST_F(Unpacking, ACopyRepeatsWhatIsWrittenAndNeverReachesPastTheOutput)
{
    Unpacked u = Unpack(OneLiteralThenCopy(0, 3));  // the byte just written, twice
    ASSERT_EQ(u.result, UNPACK_DONE);
    EXPECT_EQ(u.bytes, (Bytes{'A', 'A', 'A'}));
    // From two bytes on, only one byte has been written.
    EXPECT_EQ(Unpack(OneLiteralThenCopy(1, 3)).result, UNPACK_DAMAGED);
    EXPECT_EQ(Unpack(OneLiteralThenCopy(63, 3)).result, UNPACK_DAMAGED);
    // A copy longer than the room left before the output's start.
    EXPECT_EQ(Unpack(OneLiteralThenCopy(0, 2)).result, UNPACK_DAMAGED);
}

TEST_F(Unpacking, HeadersThatDoNotAddUpAreRefused)
{
    Bytes good = PackIceLiterals(Counting(100));
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        UnpackResult want;
    } cases[] = {
        {"packed length past the file", 4, (uint32_t)good.size() + 1, UNPACK_DAMAGED},
        {"packed length within the header", 4, 12, UNPACK_DAMAGED},
        {"more unpacked than the stream gives", 8, 101, UNPACK_DAMAGED},
        {"less unpacked than the stream gives", 8, 99, UNPACK_DAMAGED},
        {"no unpacked bytes", 8, 0, UNPACK_DAMAGED},
        {"more than the bound", 8, LARGEST_UNPACKED_FILE + 1, UNPACK_TOO_LARGE},
        {"a length far past 4 GiB's half", 8, 0xFFFFFFF0u, UNPACK_TOO_LARGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = good;
        PutLongBE(file, c.at, c.value);
        EXPECT_EQ(Unpack(file).result, c.want);
    }
    EXPECT_EQ(Unpack(Bytes{'I', 'C', 'E', '!'}).result, UNPACK_DAMAGED);
    EXPECT_EQ(Unpack(Bytes{'I', 'C', 'E'}).result, UNPACK_NOT_PACKED);
    EXPECT_EQ(Unpack(Bytes{'I', 'C', 'E', '?', 0, 0, 0, 20}).result, UNPACK_NOT_PACKED);
}

TEST_F(Unpacking, EveryCutOfAPackedFileIsDamagedNeverPartlyUnpacked)
{
    Bytes file = PackIceLiterals(Counting(300));
    for (size_t length = 4; length < file.size(); length++) {
        SCOPED_TRACE(length);
        EXPECT_EQ(Unpack(Bytes(file.begin(), file.begin() + length)).result, UNPACK_DAMAGED);
    }
}

TEST_F(Unpacking, SeveralBlocksUnpackWholeWithPadBytesAndPlainPartsKept)
{
    Bytes a = Counting(33), b = Counting(64), plain = {'S', 'A', 'M', 'P', 1, 2, 3};
    Bytes first = PackIceLiterals(a);  // 12 + 33 + a few bits: ends at an odd offset or not
    Bytes file = first;
    if (file.size() & 1) file.push_back(0xFB);  // the pad byte that keeps the next block even
    file = Concat(file, PackIceLiterals(b));
    Unpacked u = Unpack(file);
    ASSERT_EQ(u.result, UNPACK_DONE);
    EXPECT_EQ(u.bytes, Concat(a, b));

    Unpacked mixed = Unpack(Concat(Concat(first, plain), PackIceLiterals(b)));
    ASSERT_EQ(mixed.result, UNPACK_DONE);
    EXPECT_EQ(mixed.bytes, Concat(Concat(a, plain), b));

    // A second block cut short spoils the whole file.
    Bytes cut = Concat(first, PackIceLiterals(b));
    cut.pop_back();
    EXPECT_EQ(Unpack(cut).result, UNPACK_DAMAGED);
}

TEST_F(Unpacking, AtomikAndSpeedpackerHeadersAreCheckedBeforeTheirStreams)
{
    Bytes atomik = {'A', 'T', 'M', '5', 0, 0, 0x7D, 0x46, 0, 0, 0, 5, 1, 2, 3, 4, 5};
    Bytes speed = {'S', 'P', 'v', '3', 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0x7D, 0, 1, 2, 3, 4, 5, 6, 7, 8,
                   9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(Unpack(atomik).result, UNPACK_DAMAGED) << "no stream of a picture";
    EXPECT_EQ(Unpack(speed).result, UNPACK_DAMAGED) << "no stream of a picture";
    EXPECT_EQ(Unpack(Bytes(atomik.begin(), atomik.end() - 1)).result, UNPACK_DAMAGED) << "cut short";
    EXPECT_EQ(Unpack(Bytes(speed.begin(), speed.end() - 1)).result, UNPACK_DAMAGED) << "cut short";
    Bytes huge = atomik;
    PutLongBE(huge, 4, LARGEST_UNPACKED_FILE + 1);
    EXPECT_EQ(Unpack(huge).result, UNPACK_TOO_LARGE);
    Bytes older = atomik;
    older[2] = 'O', older[3] = 'M';
    EXPECT_EQ(Unpack(older).result, UNPACK_UNSUPPORTED);
}

class PackedLoading : public CoreTest {};

TEST_F(PackedLoading, APackedPictureShowsAsThePictureItHolds)
{
    Bytes degas = MakeDegasFile(0, kTestPalette, LowPixel);
    ASSERT_EQ(LoadBytes("pic.pi1", PackIceLiterals(degas)), 1);
    EXPECT_EQ(DisplayWidth(), 320);
    EXPECT_EQ(PixelsDifferingFrom(LowPixel, 320, 200), 0);
    EXPECT_TRUE(ShowsStColour(displayImage.palette[3], kTestPalette[3]));
}

TEST_F(PackedLoading, APackedDegasPictureShowsUnderThePackersOwnName)
{
    Bytes degas = MakeDegasFile(0, kTestPalette, LowPixel);
    ASSERT_EQ(LoadBytes("gandalf.pak", PackIceLiterals(degas)), 1);
    EXPECT_EQ(PixelsDifferingFrom(LowPixel, 320, 200), 0);
    EXPECT_EQ(LoadBytes("gandalf.pak", degas), 0) << "a file that was never packed is decided by its name";
    Bytes data = degas;
    data[2] = 0x12;  // no ST colour: not a Degas header
    EXPECT_EQ(LoadBytes("level.pak", PackIceLiterals(data)), 0);
}

TEST_F(PackedLoading, TrailingBytesOfAnUnpackedPictureAreDroppedButNotThoseOfAPlainFile)
{
    Bytes elite = MakeDegasFile(0, kTestPalette, LowPixel);
    elite.resize(32066, 0);  // a Degas Elite picture: 32 bytes of cycle data after the screen
    Bytes rounded = elite;
    rounded.resize(32070, 0);  // as the packer stores it
    ASSERT_EQ(LoadBytes("pic.pi1", PackIceLiterals(rounded)), 1);
    EXPECT_EQ(PixelsDifferingFrom(LowPixel, 320, 200), 0);
    UnloadImage();
    EXPECT_EQ(LoadBytes("pic.pi1", rounded), 0) << "a file that was never packed is decided as it always was";
    Bytes far = elite;
    far.resize(32066 + 17, 0);
    EXPECT_EQ(LoadBytes("pic.pi1", PackIceLiterals(far)), 0) << "more than a packer's rounding";
}

TEST_F(PackedLoading, ADamagedPackedFileIsRefusedWithAStatusTextAndTheShownPictureStays)
{
    ASSERT_EQ(LoadBytes("first.pi1", MakeDegasFile(0, kTestPalette, LowPixel)), 1);
    const uint8_t* shown = displayImage.bits;
    Bytes packed = PackIceLiterals(MakeDegasFile(0, kTestPalette, LowPixel));
    packed.resize(packed.size() - 100);
    EXPECT_EQ(LoadBytes("cut.pi1", packed), 0);
    EXPECT_STREQ(hostWindow.statusText, "Packed file (Pack-Ice) is damaged");
    EXPECT_EQ(displayImage.bits, shown);

    PutLongBE(packed, 8, 64 * 1024 * 1024);
    PutLongBE(packed, 4, (uint32_t)packed.size());
    EXPECT_EQ(LoadBytes("huge.pi1", packed), 0);
    EXPECT_STREQ(hostWindow.statusText, "Packed file (Pack-Ice) unpacks to more than 4 MB");

    EXPECT_EQ(LoadBytes("tune.snd", PackIceLiterals(Counting(5000))), 0);
    EXPECT_STREQ(hostWindow.statusText, "Packed file (Pack-Ice) holds no picture Pixmoor shows");
    EXPECT_EQ(displayImage.bits, shown);
}

// The corpus's packed files: each unpacks to the length its headers give,
// and those that hold pictures under a picture's name show.
class CorpusPacked : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        struct stat st;
        if (stat(PIXMOOR_CORPUS_DIR, &st) != 0) GTEST_SKIP() << "corpus folder " PIXMOOR_CORPUS_DIR " is absent";
    }
};

TEST_F(CorpusPacked, EveryPackIceFileUnpacksAndItsPicturesShow)
{
    std::string dir = std::string(PIXMOOR_CORPUS_DIR) + "/packed_ice";
    int shown = 0;
    for (const std::string& name : ListFolder(dir)) {
        SCOPED_TRACE(name);
        Bytes file = ReadFileBytes(dir + "/" + name);
        Unpacked u = Unpack(file);
        ASSERT_EQ(u.result, UNPACK_DONE);
        int oneBlock = file.size() >= 12 && LongAtBE(file, 4) == file.size();
        if (oneBlock) EXPECT_EQ(u.bytes.size(), LongAtBE(file, 8));
        std::string path = dir + "/" + name;
        if (LoadImageFile(&path[0])) {
            shown++;
            EXPECT_NE(displayImage.bits, nullptr);
        } else {
            EXPECT_STREQ(hostWindow.statusText, "Packed file (Pack-Ice) holds no picture Pixmoor shows");
        }
        if (!oneBlock) continue;
        for (size_t length : {file.size() / 2, file.size() - 1})
            EXPECT_EQ(Unpack(Bytes(file.begin(), file.begin() + length)).result, UNPACK_DAMAGED) << length;
    }
    // ZAPPY.PI1 holds a Degas layout of 96 lines, lens1.trp an EggPaint picture.
    EXPECT_EQ(shown, 13);
}

// Extended Spectrum 512 pictures whose graphics, colours or both the
// picture's program packed with Pack-Ice (its version 1 files): each packed
// part is a whole Pack-Ice file, and they show as the picture unpacked.
TEST_F(PackedLoading, ExtendedSpectrumPartsPackedWithPackIceShowAsUnpacked)
{
    Bytes plain = MakeSpectrumExtended(150, [](int x, int y) { return (x / 4 + y) & 15; },
                                       [](int set, int e) { return (uint16_t)((set * 5 + e * 3) & 0x777); }, false);
    // "SPX", version 1, the two flags; the texts; the two lengths at 30.
    const size_t lengths = 30, data = 38;
    uint32_t graphics = LongAtBE(plain, lengths), colours = LongAtBE(plain, lengths + 4);
    ASSERT_EQ(data + graphics + colours, plain.size());
    Bytes parts[2] = {Bytes(plain.begin() + data, plain.begin() + data + graphics),
                      Bytes(plain.begin() + data + graphics, plain.end())};
    ASSERT_EQ(LoadBytes("plain.spx", plain), 1);
    std::vector<uint8_t> want;
    for (int y = 0; y < 150; y++)
        for (int x = 0; x < 320; x++) {
            uint8_t rgb[3];
            DisplayRgb(x, y, rgb);
            want.insert(want.end(), rgb, rgb + 3);
        }
    for (int packed = 1; packed <= 3; packed++) {
        SCOPED_TRACE(packed);
        Bytes file(plain.begin(), plain.begin() + data);
        file[4] = packed & 1, file[5] = packed >> 1;
        for (int i = 0; i < 2; i++) {
            Bytes part = packed >> i & 1 ? PackIceLiterals(parts[i]) : parts[i];
            PutLongBE(file, lengths + 4 * i, (uint32_t)part.size());
            file = Concat(file, part);
        }
        ASSERT_EQ(LoadBytes("packed.spx", file), 1);
        ASSERT_EQ(DisplayHeight(), 150);
        std::vector<uint8_t> shown;
        for (int y = 0; y < 150; y++)
            for (int x = 0; x < 320; x++) {
                uint8_t rgb[3];
                DisplayRgb(x, y, rgb);
                shown.insert(shown.end(), rgb, rgb + 3);
            }
        EXPECT_TRUE(shown == want);
    }
    // A packed part cut short refuses the picture.
    Bytes cut(plain.begin(), plain.begin() + data);
    cut[4] = 1;
    Bytes part = PackIceLiterals(parts[0]);
    part.resize(part.size() - 5);
    PutLongBE(cut, lengths, (uint32_t)part.size());
    cut = Concat(Concat(cut, part), parts[1]);
    EXPECT_EQ(LoadBytes("cut.spx", cut), 0);
    EXPECT_STREQ(hostWindow.statusText, "The extended Spectrum 512 picture is cut short");
    // A packed part whose stream does not give what its header says refuses
    // the picture before the shown one goes.
    ASSERT_EQ(LoadBytes("plain.spx", plain), 1);
    Bytes damaged(plain.begin(), plain.begin() + data);
    damaged[4] = 1;
    Bytes stream = PackIceLiterals(parts[0]);
    PutLongBE(stream, 8, LongAtBE(stream, 8) + 160);
    PutLongBE(damaged, lengths, (uint32_t)stream.size());
    damaged = Concat(Concat(damaged, stream), parts[1]);
    EXPECT_EQ(LoadBytes("damaged.spx", damaged), 0);
    EXPECT_STREQ(hostWindow.statusText, "The extended Spectrum 512 picture's packed parts are damaged");
    EXPECT_EQ(DisplayHeight(), 150) << "the shown picture stays";
}

TEST_F(CorpusPacked, ExtendedSpectrumPicturesPackedWithPackIceShow)
{
    std::string dir = std::string(PIXMOOR_CORPUS_DIR) + "/spx_packed";
    for (const std::string& name : ListFolder(dir)) {
        std::string path = dir + "/" + name;
        ASSERT_EQ(LoadImageFile(&path[0]), 1) << name;
        EXPECT_GT(DisplayHeight(), 200) << name;
    }
}
