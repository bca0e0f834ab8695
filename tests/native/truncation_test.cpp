// Every format's decoder on every cut of a valid file built here: handed
// past the loader's rules and the format's own check, each cut stays inside
// its block (the block has no spare byte, so ASan sees a read one past the
// end), shows nothing or a whole picture of the file's geometry, and
// releases the file; where its row names a text, every cut that shows says
// it (packed pictures that show what a cut still gives). Where a decoder
// reads its data front to back, a longer cut never shows less of the
// picture than a shorter one. (MacPaint, the
// sprite bank and the two animation formats run such loops beside their
// other tests, where their players are checked too.)
#include <ctype.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/format_table.h"
#include "image/byte_reader.h"
#include "tests/fixtures/colour_files.h"
#include "tests/fixtures/imagic_files.h"
#include "tests/native/test_support.h"

namespace {

int Bands(int x, int y) { return y >= 80 && y < 100 ? (x * 7 + y * 3) % 16 : (y / 10 + x / 64) % 16; }
int MediumBands(int x, int y) { return Bands(x, y) & 3; }
int HighBands(int x, int y) { return Bands(x / 2, y / 2) & 1; }

uint16_t Colour(int line, int entry)
{
    int c = entry % 16;
    if (c == 0 || c == 15) return 0;  // black in every packed file
    return (uint16_t)(((line + c) % 8) << 8 | (entry % 8) << 4 | (line % 8));
}

Bytes Tiny(uint8_t first, int planes, PixelFn pixel)
{
    TinyEncoding e = EncodeTiny(MakeStScreen(planes, pixel));
    return MakeTinyFile(first, 0x19, 0x02, e.control, e.data);
}

Bytes EliteUncompressed()
{
    Bytes file = MakeDegasFile(1, kTestPalette, MediumBands);
    for (int i = 0; i < 32; i++) file.push_back((uint8_t)(0x40 + i));
    return file;
}

Bytes ArtDirector()
{
    Bytes file = MakeStScreen(4, Bands);
    for (int p = 0; p < 16; p++)
        for (int i = 0; i < 16; i++) PutWordBE(file, kTestPalette[(i + p) % 16]);
    return file;
}

uint16_t LineColour(int line, int entry) { return Colour(line, entry % 16 + 1); }
unsigned MppColour(int screen, int line, int slot) { return (unsigned)(line * 31 + slot * 7 + screen) & 0x7FFF; }
uint32_t Grey(int x, int y) { return (uint32_t)(x + y) % 64 * 0x010101u; }

const QuantumRecord* TwoRecords()
{
    static QuantumRecord records[8] = {};
    for (int r = 0; r < 8; r++) {
        for (int c = 0; c < 16; c++) records[r].colours[c] = kTestPalette[(c + r) % 16];
        records[r].firstLine = (uint16_t)(r == 1 ? 100 : r == 0 ? 0 : 500);
        records[r].used = 1;
    }
    return records;
}

struct Case {
    const char* name;
    FormatId format;
    int arg;
    std::function<Bytes()> make;
    size_t shownFrom;   // the shortest cut that shows; 0: every cut shows
    size_t sizedFrom;   // from this cut on a shown picture has the file's geometry
    bool frontToBack;   // a longer cut shows at least the rows a shorter one does
    PixelFn pixel;      // the drawn picture the whole file shows (null: 24 bits)
    size_t step;        // lengths tried past the first and before the last 512
    const char* cutText = nullptr;  // what every shown cut says of itself (null: nothing asked)
};

const Case kCases[] = {
    {"Degas low", FORMAT_DEGAS, 0, [] { return MakeDegasFile(0, kTestPalette, Bands); }, 32034, 0, false, Bands, 1},
    {"Degas medium", FORMAT_DEGAS, 0, [] { return MakeDegasFile(1, kTestPalette, MediumBands); }, 32034, 0, false,
     MediumBands, 1},
    {"Degas high", FORMAT_DEGAS, 0, [] { return MakeDegasFile(2, kTestPalette, HighBands); }, 32034, 0, false,
     HighBands, 1},
    {"Degas Elite", FORMAT_DEGAS_ELITE, 0, EliteUncompressed, 32034, 0, false, MediumBands, 1},
    {"Degas Elite packed low", FORMAT_DEGAS_ELITE_PACKED, 1, [] { return MakePackedDegasElite(0, Bands); }, 0, 2, true,
     Bands, 7},
    {"Degas Elite packed medium", FORMAT_DEGAS_ELITE_PACKED, 1, [] { return MakePackedDegasElite(1, MediumBands); },
     0, 2, true, MediumBands, 7},
    {"Degas Elite packed high", FORMAT_DEGAS_ELITE_PACKED, 1, [] { return MakePackedDegasElite(2, HighBands); }, 0, 2,
     true, HighBands, 7},
    {"NeoChrome", FORMAT_NEOCHROME, 0, [] { return MakeNeoFile({2, 0x80, 0x17, 0x80, 0x02}, Bands); }, 32128, 0, false,
     Bands, 1},
    {"Art Director", FORMAT_ART_DIRECTOR, 0, ArtDirector, 32512, 0, false, Bands, 1},
    {"Doodle", FORMAT_DOODLE, 0, [] { return MakeStScreen(1, HighBands); }, 32000, 0, false, HighBands, 1},
    {"C.O.L.R. mural", FORMAT_MURAL, 0, [] { return MakeStScreen(4, Bands); }, 32000, 0, false, Bands, 1},
    {"Tiny low", FORMAT_TINY, 0, [] { return Tiny(0, 4, Bands); }, 0, 1, true, Bands, 3},
    {"Tiny medium, rotating", FORMAT_TINY, 0, [] { return Tiny(4, 2, MediumBands); }, 0, 1, true, MediumBands, 3},
    {"Tiny high", FORMAT_TINY, 0, [] { return Tiny(2, 1, HighBands); }, 0, 1, true, HighBands, 3},
    {"Spectrum 512", FORMAT_SPECTRUM_UNCOMPRESSED, 0, [] { return MakeSpu(Bands, Colour); }, 0, 0, true, nullptr, 37},
    {"Spectrum 512 compressed", FORMAT_SPECTRUM_COMPRESSED, 0, [] { return MakeSpc(MakeSpu(Bands, Colour)); }, 0, 0,
     true, nullptr, 11},
    // The last colour byte names the screen order, so a cut one may read
    // another order: no front-to-back check.
    {"Spectrum 512 smooshed", FORMAT_SPECTRUM_SMOOSHED, 1, [] { return MakeSps(MakeSpu(Bands, Colour), true); }, 0, 0,
     false, nullptr, 11},
    {"PhotoChrome", FORMAT_PHOTOCHROME, 0, [] { return MakePhotoChrome(Bands, LineColour); }, 6, 6, true, nullptr, 13,
     "The PhotoChrome picture is cut short"},
    {"PhotoChrome two screens", FORMAT_PHOTOCHROME, 0,
     [] { return MakePhotoChromeTwice(Bands, LineColour, MediumBands, Colour, 0xFC); }, 6, 6, false, nullptr, 29,
     "The PhotoChrome picture is cut short"},
    {"QuantumPaint", FORMAT_QUANTUM_PAINT, 0, [] { return MakeQuantumPaint(0, TwoRecords(), Bands, false); }, 128, 128,
     true, nullptr, 37},
    {"QuantumPaint packed medium", FORMAT_QUANTUM_PAINT, 0,
     [] { return MakeQuantumPaint(1, TwoRecords(), MediumBands, true); }, 128, 128, true, nullptr, 7,
     "The QuantumPaint picture is cut short"},
    {"QuantumPaint 4096", FORMAT_QUANTUM_PAINT, 0, [] { return MakeQuantumLines(0x81, Bands, LineColour); }, 128, 128,
     true, nullptr, 11, "The QuantumPaint picture is cut short"},
    {"Paintworks low", FORMAT_PAINTWORKS, 0, [] { return MakePaintworks(0, 1, false, kTestPalette, Bands); }, 128, 128,
     true, Bands, 37},
    {"Paintworks packed page", FORMAT_PAINTWORKS, 1, [] { return MakePaintworks(1, 0, true, kTestPalette, MediumBands); },
     128, 128, true, MediumBands, 7},
    {"Paintworks packed high", FORMAT_PAINTWORKS, 0, [] { return MakePaintworks(2, 1, true, kTestPalette, HighBands); },
     128, 128, true, HighBands, 7},
    {"ComputerEyes low", FORMAT_COMPUTEREYES, 0, [] { return MakeComputerEyes(0, Grey); }, 192022, 0, false, nullptr,
     997},
    {"Imagic low", FORMAT_IMAGIC, 0, [] { return MakeImagic(0, Bands, IMAGIC_PACKED); }, 67, 67, true, Bands, 7},
    {"Imagic medium, own runs", FORMAT_IMAGIC, 0, [] { return MakeImagic(1, MediumBands, IMAGIC_OWN_RUNS); }, 67, 67,
     true, MediumBands, 7},
    {"Imagic high stored", FORMAT_IMAGIC, 0, [] { return MakeImagic(2, HighBands, IMAGIC_STORED); }, 32065, 0, false,
     HighBands, 37},
    {"Spectrum 512 extended", FORMAT_SPECTRUM_EXTENDED, 0, [] { return MakeSpectrumExtended(399, Bands, LineColour, false); },
     (size_t)-1, 0, false, nullptr, 101},
    {"Spectrum 512 extended packed", FORMAT_SPECTRUM_EXTENDED, 0,
     [] { return MakeSpectrumExtended(250, Bands, LineColour, true); }, (size_t)-1, 0, false, nullptr, 101},
    {"MultiPalette", FORMAT_MULTIPALETTE, 0, [] { return MakeMultiPalette(1, 1, {'M', 'P'}, Bands, nullptr, MppColour); },
     12, 12, true, nullptr, 37},
    {"MultiPalette overscan two screens", FORMAT_MULTIPALETTE, 0,
     [] { return MakeMultiPalette(3, 7, {}, Bands, MediumBands, MppColour); }, 12, 12, false, nullptr, 401},
};

// The cuts tried: every length near either end, and every step-th between.
std::vector<size_t> Cuts(size_t size, size_t step)
{
    std::vector<size_t> cuts;
    for (size_t length = 0; length < size; length += (length < 512 || length + 512 >= size) ? 1 : step)
        cuts.push_back(length);
    return cuts;
}

// Rows of the display image equal to the same rows of reference.
int RowsLike(const Bytes& reference)
{
    size_t rowBytes = DisplayImageSize() / DisplayHeight();
    int rows = 0;
    for (int y = 0; y < DisplayHeight(); y++)
        rows += memcmp(displayImage.bits + rowBytes * y, reference.data() + rowBytes * y, rowBytes) == 0;
    return rows;
}

}  // namespace

class Truncation : public CoreTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(Truncation, EveryCutStaysInsideAndShowsNothingOrAWholePicture)
{
    {
        const Case& c = kCases[GetParam()];
        const Bytes file = c.make();
        DecodeAs(c.format, c.arg, file);
        ASSERT_NE(displayImage.bits, nullptr) << "the whole file shows";
        if (c.cutText) {
            EXPECT_STRNE(hostWindow.statusText, c.cutText) << "the whole file";
        }
        const BITMAPINFOHEADER whole = displayImage.header;
        if (c.pixel) {
            EXPECT_EQ(PixelsDifferingFrom(c.pixel, DisplayWidth(), DisplayHeight()), 0);
        }
        const Bytes reference(displayImage.bits, displayImage.bits + DisplayImageSize());

        int rowsBefore = 0;
        for (size_t length : Cuts(file.size(), c.step)) {
            hostWindow.statusText[0] = 0;
            DecodeAs(c.format, c.arg, Bytes(file.begin(), file.begin() + length));
            ASSERT_EQ(displayImage.fileBuffer.data, nullptr) << length;
            if (c.cutText && displayImage.bits) {
                ASSERT_STREQ(hostWindow.statusText, c.cutText) << length;
            }
            if (length < c.shownFrom) {
                ASSERT_EQ(displayImage.bits, nullptr) << "a cut of " << length << " bytes shows nothing";
                continue;
            }
            ASSERT_NE(displayImage.bits, nullptr) << length;
            ASSERT_EQ(hostWindow.dibCount, 1) << length;
            if (length < c.sizedFrom) continue;
            ASSERT_EQ(displayImage.header.biWidth, whole.biWidth) << length;
            ASSERT_EQ(displayImage.header.biHeight, whole.biHeight) << length;
            ASSERT_EQ(displayImage.header.biBitCount, whole.biBitCount) << length;
            if (!c.frontToBack) continue;
            int rows = RowsLike(reference);
            ASSERT_GE(rows, rowsBefore) << "a cut of " << length << " bytes shows less than a shorter one";
            rowsBefore = rows;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Truncation, ::testing::Range((size_t)0, sizeof kCases / sizeof kCases[0]),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             for (const char* p = kCases[info.param].name; *p; p++)
                                 if (isalnum((unsigned char)*p)) name += *p;
                             return name;
                         });
