// NeoChrome pictures (.neo), 32128 bytes: a 128-byte header holding the
// palette (16 ST colour words at 4) and a colour cycle (limits byte at 49,
// speed word at 50), then a 32000-byte low-resolution screen at 128.
// The cycle rotates palette entries on a window timer; pixels stay.
// The canvas of NeoChrome's scrolling version, 128128 bytes, has the flag
// word 0xBABE at 0, its width and height at 58 and 60 (640 x 400) and a
// 128000-byte low-resolution screen of that size at 128.
#include "formats/colour_cycle.h"
#include "formats/format_table.h"
#include "formats/formats.h"
#include "image/byte_reader.h"
#include "image/core_state.h"
#include "image/display_image.h"
#include "res/resource.h"

enum {
    NEO_PALETTE_OFFSET = 4,
    NEO_LIMITS_OFFSET = 49,  // low byte of the limits word
    NEO_SPEED_OFFSET = 50,   // bit 15: cycling on; low byte: signed speed
    NEO_WIDTH_OFFSET = 58,
    NEO_SCREEN_OFFSET = 128,
    NEO_FILE_BYTES = 32128,
    NEO_CANVAS_FLAG = 0xBABE,
    NEO_CANVAS_WIDTH = 640,
    NEO_CANVAS_HEIGHT = 400,
};

static ColourCycle neoCycle;

// The size of a canvas: the header's width and height when they are whole
// 16-pixel groups that fill the canvas's screen, else 640 x 400.
static void CanvasSize(ByteReader file, int32_t* width, int32_t* height)
{
    Seek(&file, NEO_WIDTH_OFFSET);
    uint32_t w = Get16BE(&file), h = Get16BE(&file);
    int fills = w > 0 && w % 16 == 0 && w * h / 2 == NEO_CANVAS_BYTES - NEO_SCREEN_OFFSET && w * h % 2 == 0;
    *width = fills ? (int32_t)w : NEO_CANVAS_WIDTH;
    *height = fills ? (int32_t)h : NEO_CANVAS_HEIGHT;
}

int NeoCanvasFits(const uint8_t* bytes, uint32_t size)
{
    ByteReader file = MakeReader(bytes, size);
    return size == NEO_CANVAS_BYTES && Get16BE(&file) == NEO_CANVAS_FLAG;
}

// canvas 0: a file of at least 32128 bytes; a shorter one shows nothing.
// canvas 1: a canvas of at least 128128 bytes.
LoadOutcome DecodeNeoChrome(ByteReader* in, int canvas)
{
    ByteReader file = *in;
    int32_t width = 320, height = 200;
    if (canvas == 1) CanvasSize(file, &width, &height);
    size_t screenBytes = (size_t)width * (size_t)height / 2;
    if (!BeginDecode(&file, canvas == 1 ? (size_t)NEO_CANVAS_BYTES : (size_t)NEO_FILE_BYTES)) return DecodeOutcome();
    ByteReader palette = SubReader(file, NEO_PALETTE_OFFSET, 2 * ST_PALETTE_COLOURS);
    ByteReader screen = SubReader(file, NEO_SCREEN_OFFSET, screenBytes);
    Seek(&file, NEO_LIMITS_OFFSET);
    uint8_t limits = Get8(&file);
    uint16_t speedWord = Get16BE(&file);
    if (file.overrun) return DecodeOutcome();

    // Every NeoChrome picture is low resolution, whatever its resolution word.
    if (canvas == 1 ? !BeginDisplayImage(width, height, 4, 4, NEO_SCREEN_OFFSET)
                    : !BeginStScreenImage(4, NEO_SCREEN_OFFSET))
        return DecodeOutcome();
    displayImage.header.biClrUsed = ST_PALETTE_COLOURS;
    displayImage.header.biClrImportant = ST_PALETTE_COLOURS;
    ReadStPalette(&palette);
    if (canvas == 1)
        LowPlanesToChunky(displayImage.bits, DisplayImageSize(), &screen, screenBytes);
    else
        StScreenToPixels(&screen, 4);
    // The opening's size test holds the header and the whole screen.
    if (palette.overrun || screen.overrun) return DecodeOutcome();

    if ((speedWord & 0x8000) && CoreCyclingAllowed())
        StartColourCycle(&neoCycle, limits, (uint8_t)speedWord, IDT_NEO_CYCLE, ANIMATION_NEO_CYCLE);
    ShowDisplayImage();
    return DecodeOutcome();
}

// The cycle may run under a NeoChrome animation as its background's, so
// its state, not the shown kind, says whether a tick is due; the stop
// kills its own timer, which is not the animation timer then.
void TickNeoColourCycle(int stop)
{
    TickColourCycle(&neoCycle, IDT_NEO_CYCLE, ANIMATION_NEO_CYCLE, stop);
}

// A picture and, under the same name, the 640 x 400 canvas.
static const FormatName kNeoChromeNames[] = {
    {".neo", 1 << 0, "image/x-neo", "NeoChrome picture"},
};
static const FormatProbe kNeoChromeProbes[] = {
    {.rule = 21, .size = {SIZE_EQUAL, NEO_CANVAS_BYTES}, .signatures = {}, .fits = NeoCanvasFits, .arg = 1},
};

const FormatRow kNeoChromeFormat = {
    .name = "NeoChrome",
    .kind = ANIMATION_NEO_CYCLE,
    .timerId = IDT_NEO_CYCLE,
    .decode = DecodeNeoChrome,
    .tick = TickNeoColourCycle,
    .names = Table(kNeoChromeNames),
    .probes = Table(kNeoChromeProbes),
};
