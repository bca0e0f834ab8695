// MacPaint pictures (.mac): a 512-byte header (patterns; not shown), then
// the picture packed with PackBits: 720 rows of 72 bytes (576 pixels),
// bit 7 the leftmost pixel, a set bit black. Files copied from a Macintosh
// often carry a 128-byte MacBinary header in front of the MacPaint header.
#include <string.h>

#include "formats/format_table.h"
#include "formats/pack_bits.h"
#include "formats/paletteless.h"

enum {
    MACBINARY_HEADER_BYTES = 128,
    MACBINARY_MAX_NAME = 63,
    MACBINARY_FILE_TYPE = 65,    // offset of the four-letter file type
    MACPAINT_HEADER_BYTES = 512,
    MACPAINT_ROW_BYTES = 72,
    MACPAINT_ROWS = 720,
    MACPAINT_PICTURE_BYTES = MACPAINT_ROW_BYTES * MACPAINT_ROWS,  // 51840
};

enum { FILE_TYPE_PNTG = 0x504E5447 };  // "PNTG"

// 1 when the region starts with a MacBinary header of a MacPaint document.
static int MacBinaryAhead(ByteReader file)
{
    Seek(&file, 0);
    int zero = Get8(&file);
    int nameLength = Get8(&file);
    Seek(&file, MACBINARY_FILE_TYPE);
    uint32_t type = Get32BE(&file);
    return !file.overrun && zero == 0 && nameLength >= 1 && nameLength <= MACBINARY_MAX_NAME &&
           type == FILE_TYPE_PNTG;
}

// Offset of the MacPaint header in the file.
static size_t MacPaintStart(const ByteReader& file)
{
    return MacBinaryAhead(file) ? MACBINARY_HEADER_BYTES : 0;
}

int HasMacBinaryHeader(const uint8_t* bytes, uint32_t size)
{
    return MacBinaryAhead(MakeReader(bytes, size));
}

int MacPaintHeaderFits(const uint8_t* bytes, uint32_t size)
{
    ByteReader file = MakeReader(bytes, size);
    return file.length >= MacPaintStart(file) + MACPAINT_HEADER_BYTES;
}

LoadOutcome DecodeMacPaint(ByteReader* in, int)
{
    ByteReader file = *in;
    size_t dataOffset = MacPaintStart(file) + MACPAINT_HEADER_BYTES;
    // A file cut inside its headers shows nothing (the loader refuses it).
    if (!BeginDecode(&file, dataOffset)) return DecodeOutcome();
    if (!BeginDisplayImage(576, 720, 1, 1, (int)dataOffset)) return DecodeOutcome();
    SetTwoColourPalette();
    ByteReader data = SubReader(file, dataOffset, file.length);
    size_t room = DisplayImageSize();
    if (room > MACPAINT_PICTURE_BYTES) room = MACPAINT_PICTURE_BYTES;
    // Runs go on across the ends of rows.
    size_t made = UnpackPackBits(&data, displayImage.bits, room);
    // What the data does not reach stays white, as an unpainted page.
    memset(displayImage.bits + made, 0, room - made);
    ShowDisplayImage();
    return DecodeOutcome();
}

// The file type of a MacBinary header.
static const MagicMatch kMacPaintMagic[] = {{"string", 65, "PNTG"}};
static const FormatName kMacPaintNames[] = {
    {".mac", 0, "image/x-macpaint", "MacPaint picture", Table(kMacPaintMagic)},
};

const FormatRow kMacPaintFormat = {
    .name = "MacPaint",
    .kind = ANIMATION_NONE,
    .decode = DecodeMacPaint,
    .accepts = MacPaintHeaderFits,
    .names = Table(kMacPaintNames),
};
