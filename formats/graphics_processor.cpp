// Graphics Processor pictures (.pg1 low, .pg2 medium, .pg3 high resolution):
//   0    the mode word: 0-2 the screen as it stands, 10-12 the same modes
//        packed
//   2    16 ST colour words
//   34   297 bytes of the program's settings
//   331  the 32,000-byte screen (the file is then exactly 32,331 bytes), or
//        for a packed mode a word (the packed bytes' count, not needed) and
//        from 333 records of a count c (1-255) and one unit of 4, 2 or 1
//        bytes (modes 10, 11, 12), the unit written c times. The units fill
//        the screen straight through, a run crossing lines as it comes.
// A packed screen that ends before it is full, or a count of 0, is no
// Graphics Processor picture.
#include "formats/graphics_processor.h"

#include <stdlib.h>
#include <string.h>

#include "formats/format_table.h"
#include "formats/screen_colours.h"
#include "image/decode_memory.h"
#include "image/display_image.h"
#include "image/platform.h"

enum {
    GP_PALETTE_OFFSET = 2,
    GP_SCREEN_OFFSET = 331,
    GP_PACKED_OFFSET = 333,
    GP_FILE_BYTES = GP_SCREEN_OFFSET + ST_SCREEN_BYTES,
    GP_SMALLEST_PACKED = 493,
    GP_PACKED_MODES = 10,
    // Where a Paintworks page without its id begins to be whole.
    GP_BELOW_PAINTWORKS_PAGE = 128 + 2 * ST_SCREEN_BYTES,
    GP_LARGEST_FILE = GP_BELOW_PAINTWORKS_PAGE - 1,
};

int GraphicsProcessorShaped(const uint8_t* bytes, uint32_t size)
{
    if (size < 2 || bytes[0] != 0) return 0;
    unsigned mode = bytes[1];
    if (mode <= 2) return size == GP_FILE_BYTES;
    return mode >= GP_PACKED_MODES && mode <= GP_PACKED_MODES + 2 && size >= GP_SMALLEST_PACKED &&
           size < GP_BELOW_PAINTWORKS_PAGE;
}

// The bytes of a packed mode's unit: 4 low, 2 medium, 1 high.
static unsigned UnitBytes(unsigned mode)
{
    return 4u >> (mode - GP_PACKED_MODES);
}

// Walks the records of a packed screen into screen (32,000 bytes), or only
// counts them when screen is null. Returns 1 when they fill it.
static int UnpackGraphicsProcessor(ByteReader packed, unsigned unit, uint8_t* screen)
{
    size_t filled = 0;
    while (filled < ST_SCREEN_BYTES) {
        const uint8_t* record = Peek(&packed, 1 + unit);
        if (!record || record[0] == 0) return 0;
        for (unsigned c = 0; c < record[0] && filled < ST_SCREEN_BYTES; c++, filled += unit)
            if (screen) memcpy(screen + filled, record + 1, unit);
        Skip(&packed, 1 + unit);
    }
    return 1;
}

static const char* GraphicsProcessorRefusal(const uint8_t* bytes, uint32_t size)
{
    if (!GraphicsProcessorShaped(bytes, size)) return "Not a Graphics Processor picture";
    unsigned mode = bytes[1];
    if (mode <= 2) return nullptr;
    ByteReader packed = SubReader(MakeReader(bytes, size), GP_PACKED_OFFSET, size);
    return UnpackGraphicsProcessor(packed, UnitBytes(mode), nullptr) ? nullptr
                                                                     : "The Graphics Processor picture is damaged or cut short";
}

static LoadOutcome DecodeGraphicsProcessor(ByteReader* file, int)
{
    if (!BeginDecode(file, GP_SMALLEST_PACKED)) return DecodeOutcome();
    unsigned mode = file->base[1];
    int planes = StPlanesOfResolution((int)(mode % GP_PACKED_MODES));
    uint8_t* unpacked = nullptr;
    ByteReader screen = SubReader(*file, GP_SCREEN_OFFSET, ST_SCREEN_BYTES);
    if (mode >= GP_PACKED_MODES) {
        unpacked = (uint8_t*)AllocateDecodeMemory(1, ST_SCREEN_BYTES, 0, ALLOCATE_UNFILLED);
        if (!unpacked) {
            ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
            return DecodeOutcome();
        }
        if (!UnpackGraphicsProcessor(SubReader(*file, GP_PACKED_OFFSET, file->length), UnitBytes(mode), unpacked)) {
            free(unpacked);
            return DecodeOutcome();
        }
        screen = MakeReader(unpacked, ST_SCREEN_BYTES);
    }
    if (BeginStScreenImage(planes, GP_SCREEN_OFFSET)) {
        if (planes == 2) displayImage.isMediumRes = 1;
        SetScreenColours(SubReader(*file, GP_PALETTE_OFFSET, 2 * ST_PALETTE_COLOURS), planes);
        StScreenToPixels(&screen, planes);
        ShowDisplayImage();
    }
    free(unpacked);
    return DecodeOutcome();
}

// .pg1 and .pg2 are Paintworks pages' names too, whose descriptor gives
// their types: a file of those names comes here when it is no Paintworks
// page.
static const FormatName kGraphicsProcessorNames[] = {
    {".pg1", 1 << 0, nullptr, nullptr},
    {".pg2", 1 << 0, nullptr, nullptr},
    {".pg3", 1 << 0, "image/x-graphics-processor", "Graphics Processor picture"},
};
static const FormatProbe kGraphicsProcessorProbes[] = {{.rule = 59}};

const FormatRow kGraphicsProcessorFormat = {
    .name = "Graphics Processor",
    .decode = DecodeGraphicsProcessor,
    .largestFile = GP_LARGEST_FILE,
    .refusal = GraphicsProcessorRefusal,
    .names = Table(kGraphicsProcessorNames),
    .probes = Table(kGraphicsProcessorProbes),
    .dialogLabel = "Graphics Processor",
};
