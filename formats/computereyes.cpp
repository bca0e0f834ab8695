// ComputerEyes raw captures (.ce1 low, .ce2 medium, .ce3 high resolution):
//   0   "EYES", resolution word (0, 1, 2), eight words of capture settings
//   22  the picture column by column, each column top to bottom:
//       .ce1  three planes (red, green, blue) of 320 x 200 bytes, 6 bits used
//       .ce2  640 x 200 words, bit 15 unused, then 5 bits each of red, green
//             and blue
//       .ce3  640 x 400 bytes of grey (0-189, the sum of three 6-bit guns),
//             each column's even lines first, then its odd lines
// Shown at 24 bits with the guns scaled to the full range.
#include <string.h>

#include "formats/colour_pictures.h"
#include "formats/format_table.h"
#include "image/display_image.h"

enum {
    EYES_HEADER_BYTES = 22,
    EYES_LOW_BYTES = 3 * 64000,
    EYES_WORD_BYTES = 2 * 640 * 200,
    EYES_GREY_BYTES = 640 * 400,
};

struct EyesLayout {
    int width, height;
    uint32_t bytes;
};

// The layout of resolution code resolution; 0 for a code of no layout.
static int EyesLayoutOf(unsigned resolution, EyesLayout* layout)
{
    static const EyesLayout kLayouts[3] = {
        {320, 200, EYES_LOW_BYTES}, {640, 200, EYES_WORD_BYTES}, {640, 400, EYES_GREY_BYTES}};
    if (resolution > 2) return 0;
    *layout = kLayouts[resolution];
    return 1;
}

const char* ComputerEyesRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size > COMPUTEREYES_LARGEST_FILE) return "The file is too large for a ComputerEyes picture";
    if (size < 4 || memcmp(bytes, "EYES", 4) != 0) return "Not a ComputerEyes picture";
    ByteReader r = MakeReader(bytes, size);
    Skip(&r, 4);
    EyesLayout layout;
    if (!EyesLayoutOf(Get16BE(&r), &layout) || r.overrun) return "Not a ComputerEyes picture";
    if ((uint64_t)size < (uint64_t)EYES_HEADER_BYTES + layout.bytes) return "The ComputerEyes picture is cut short";
    return nullptr;
}

static uint8_t Scale(unsigned value, unsigned top)
{
    if (value > top) value = top;
    return (uint8_t)((value * 255 + top / 2) / top);
}

// Fills the display image's rows left to right with the colours (blue,
// green, red from the lowest byte) that pixel gives for a pixel's place in
// the capture: columns lie columnBytes apart, each row's first at the byte
// or word of its line. Four bytes are written at a time, the fourth being
// the next pixel's first, written after it; a row's last pixel takes three.
template <class Pixel>
static void WriteRows(int width, int height, const uint8_t* data, size_t columnBytes, Pixel pixel)
{
    size_t rowBytes = (size_t)width * 3;
    size_t itemBytes = width == 640 && height == 200 ? 2 : 1;
    for (int y = 0; y < height; y++) {
        uint8_t* out = displayImage.bits + rowBytes * y;
        // A .ce3 column holds its even lines, then its odd ones.
        size_t line = height == 400 ? (size_t)(y & 1) * 200 + y / 2 : (size_t)y;
        const uint8_t* at = data + itemBytes * line;
        uint32_t two[2];
        int x = 0;
        for (; x + 2 < width; x += 2, at += 2 * columnBytes, out += 6) {
            two[0] = pixel(at);
            two[1] = pixel(at + columnBytes);
            memcpy(out, &two[0], 4);
            memcpy(out + 3, &two[1], 4);
        }
        for (; x < width; x++, at += columnBytes, out += 3) {
            uint32_t colour = pixel(at);
            out[0] = (uint8_t)colour;
            out[1] = (uint8_t)(colour >> 8);
            out[2] = (uint8_t)(colour >> 16);
        }
    }
}

LoadOutcome DecodeComputerEyes(ByteReader* in, int)
{
    ByteReader file = *in;
    Skip(&file, 4);
    EyesLayout layout;
    if (!EyesLayoutOf(Get16BE(&file), &layout)) return DecodeOutcome();
    if (!BeginDecode(in, EYES_HEADER_BYTES + layout.bytes)) return DecodeOutcome();
    // The whole capture, which the loop below reads in any order.
    ByteReader capture = SubReader(*in, in->position + EYES_HEADER_BYTES, layout.bytes);
    const uint8_t* data = Peek(&capture, layout.bytes);
    if (!data) return DecodeOutcome();
    if (!BeginDisplayImage(layout.width, layout.height, 24, 0, EYES_HEADER_BYTES)) return DecodeOutcome();
    if (layout.height == 200 && layout.width == 640) displayImage.isMediumRes = 1;

    // Each gun's level placed where the pixel's word of blue, green, red
    // (from the lowest byte up) takes it.
    uint32_t red6[256], green6[256], blue6[256], redGreen5[1024], blue5[32], grey[256];
    for (unsigned v = 0; v < 256; v++) {
        uint32_t level = Scale(v & 63, 63);
        red6[v] = level << 16;
        green6[v] = level << 8;
        blue6[v] = level;
        grey[v] = Scale(v, 189) * 0x010101u;
    }
    for (unsigned v = 0; v < 32; v++) blue5[v] = Scale(v, 31);
    // Bits 14-5 of a .ce2 word: red in the top five, green in the low five.
    for (unsigned v = 0; v < 1024; v++) redGreen5[v] = (uint32_t)Scale(v >> 5, 31) << 16 | Scale(v & 31, 31) << 8;

    if (layout.width == 320) {
        // Three planes of 64000 bytes, red, green and blue, each column by column.
        WriteRows(320, 200, data, 200, [&](const uint8_t* at) {
            return red6[at[0]] | green6[at[64000]] | blue6[at[128000]];
        });
    } else if (layout.height == 200) {
        WriteRows(640, 200, data, 400, [&](const uint8_t* at) {
            unsigned word = (unsigned)at[0] << 8 | at[1];
            return redGreen5[(word >> 5) & 1023] | blue5[word & 31];
        });
    } else {
        // Each column of 400 bytes holds its even lines, then its odd ones.
        WriteRows(640, 400, data, 400, [&](const uint8_t* at) { return grey[*at]; });
    }
    ShowDisplayImage();
    return DecodeOutcome();
}

static const MagicMatch kComputerEyesMagic[] = {{"string", 0, "EYES"}};
static const FormatName kComputerEyesNames[] = {
    {".ce1", 1 << 0, "image/x-ce1", "ComputerEyes low resolution picture", Table(kComputerEyesMagic)},
    {".ce2", 1 << 0, "image/x-ce2", "ComputerEyes medium resolution picture", Table(kComputerEyesMagic)},
    {".ce3", 1 << 0, "image/x-ce3", "ComputerEyes high resolution picture", Table(kComputerEyesMagic)},
};
// Any file of the name: the format's refusal says what is wrong with one
// it cannot show.
static const FormatProbe kComputerEyesProbes[] = {
    {.rule = 46, .size = {SIZE_ANY, 0}, .signatures = {}, .fits = nullptr},
};

const FormatRow kComputerEyesFormat = {
    .name = "ComputerEyes",
    .kind = ANIMATION_NONE,
    .decode = DecodeComputerEyes,
    .largestFile = COMPUTEREYES_LARGEST_FILE,
    .refusal = ComputerEyesRefusal,
    .names = Table(kComputerEyesNames),
    .probes = Table(kComputerEyesProbes),
    .dialogLabel = "ComputerEyes",
};
