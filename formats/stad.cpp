// STAD pictures (.pac), 640 x 400 monochrome:
//   0  "pM85" (the screen packed line by line) or "pM86" (column by column:
//      byte 0 of every line, then byte 1, ...)
//   4  id byte, pack byte (the screen's most frequent byte), special byte
//   7  the packed screen: the id byte and n give the pack byte n + 1 times,
//      the special byte, d and n give d n + 1 times, any other byte is
//      itself.
#include <string.h>

#include "formats/format_table.h"
#include "formats/paint_formats.h"
#include "formats/paletteless.h"
#include "image/display_image.h"

enum {
    STAD_HEADER_BYTES = 7,
    STAD_LINE_BYTES = 80,
    STAD_LINES = 400,
};

const char* StadRefusal(const uint8_t*, uint32_t size)
{
    return size > STAD_HEADER_BYTES ? nullptr : "The STAD picture is cut short";
}

// Unpacks into screen in file order; returns the bytes the data gave.
static size_t UnpackStad(ByteReader* in, uint8_t id, uint8_t pack, uint8_t special, uint8_t* screen)
{
    size_t filled = 0;
    while (filled < ST_SCREEN_BYTES && !AtEnd(in)) {
        uint8_t b = Get8(in);
        size_t count = 1;
        if (b == id) {
            count = (size_t)Get8(in) + 1;
            b = pack;
        } else if (b == special) {
            b = Get8(in);
            count = (size_t)Get8(in) + 1;
        }
        if (count > ST_SCREEN_BYTES - filled) count = ST_SCREEN_BYTES - filled;
        memset(screen + filled, b, count);
        filled += count;
    }
    return filled;
}

LoadOutcome DecodeStad(ByteReader* file, int)
{
    if (!BeginDecode(file, STAD_HEADER_BYTES + 1)) return DecodeOutcome();
    uint8_t magic[4];
    CopyBytes(file, magic, 4);
    int byColumns = magic[3] == '6';
    uint8_t id = Get8(file), pack = Get8(file), special = Get8(file);
    uint8_t screen[ST_SCREEN_BYTES];
    // What the data does not reach stays white.
    memset(screen, 0, sizeof screen);
    UnpackStad(file, id, pack, special, screen);

    if (!BeginStScreenImage(1, STAD_HEADER_BYTES)) return DecodeOutcome();
    SetTwoColourPalette();
    uint8_t* bits = displayImage.bits;
    if (byColumns) {
        const uint8_t* in = screen;
        for (int x = 0; x < STAD_LINE_BYTES; x++)
            for (int y = 0; y < STAD_LINES; y++) bits[y * STAD_LINE_BYTES + x] = *in++;
    } else {
        memcpy(bits, screen, ST_SCREEN_BYTES);
    }
    ShowDisplayImage();
    return DecodeOutcome();
}

// The two packings: by rows (pM85) and by columns (pM86).
static const MagicMatch kStadMagic[] = {{"string", 0, "pM85"}, {"string", 0, "pM86"}};
static const FormatName kStadNames[] = {
    {".pac", 1 << 0, "image/x-pac", "STAD picture", Table(kStadMagic)},
};
static const FormatProbe kStadProbes[] = {
    {.rule = 27, .size = {SIZE_ANY, 0}, .signatures = {{4, {'p', 'M', '8', '5'}}, {4, {'p', 'M', '8', '6'}}},
     .fits = nullptr, .arg = 0, .statusText = "Not a STAD picture"},
};

const FormatRow kStadFormat = {
    .name = "STAD",
    .kind = ANIMATION_NONE,
    .decode = DecodeStad,
    // A 32000-byte screen with every byte escaped costs three bytes each.
    .largestFile = 7 + 3 * 32000 + 1024,
    .refusal = StadRefusal,
    .names = Table(kStadNames),
    .probes = Table(kStadProbes),
    .dialogLabel = "STAD",
};
