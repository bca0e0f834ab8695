// Degas pictures (.pi1 low, .pi2 medium, .pi3 high resolution), 32034 bytes:
//   0  resolution word (bits 0-1: 0 low, 1 medium, 2 high)
//   2  16 ST colour words
//   34 32000 bytes of ST screen memory
#include "image/degas.h"

#include "formats/formats.h"
#include "image/byte_reader.h"
#include "image/display_image.h"

enum { DEGAS_PALETTE_OFFSET = 2, DEGAS_SCREEN_OFFSET = 34, DEGAS_FILE_BYTES = 32034 };

int DegasResolutionKnown(const uint8_t* bytes, uint32_t size)
{
    ByteReader r = MakeReader(bytes, size);
    return (Get16BE(&r) & 3) != 3 && !r.overrun;
}

// Shows a Degas layout (resolution word, palette, 32000-byte screen) from
// the file buffer, which must hold at least 32034 bytes.
static void ShowDegasScreen()
{
    ByteReader file = MakeReader(displayImage.fileBuffer.data, displayImage.fileBuffer.length);
    if (Remaining(&file) < DEGAS_FILE_BYTES) {
        ReleaseFileBuffer();
        return;
    }
    int resolution = Get16BE(&file) & 3;
    int planes = resolution == 0 ? 4 : resolution == 1 ? 2 : 1;
    int ok;
    if (planes == 4) {
        ok = BeginDisplayImage(320, 200, 4, 4, DEGAS_SCREEN_OFFSET);
    } else if (planes == 2) {
        ok = BeginDisplayImage(640, 200, 4, 2, DEGAS_SCREEN_OFFSET);
        displayImage.isMediumRes = 1;
    } else {
        ok = BeginDisplayImage(640, 400, 1, 1, DEGAS_SCREEN_OFFSET);
    }
    if (!ok) return;

    for (int i = 0; i < ST_PALETTE_COLOURS; i++) SetStPaletteEntry((int16_t)i, Get16BE(&file));
    const uint8_t* screen = file.base + DEGAS_SCREEN_OFFSET;
    if (planes == 4) {
        PlanesToChunkyLow(displayImage.bits, screen);
    } else if (planes == 2) {
        PlanesToChunkyMedium(displayImage.bits, screen);
    } else {
        ByteReader pixels = SubReader(file, DEGAS_SCREEN_OFFSET, ST_SCREEN_BYTES);
        CopyBytes(&pixels, displayImage.bits, ST_SCREEN_BYTES);
    }

    ShowDisplayImage();
    ReleaseFileBuffer();
    displayImage.animationKind = ANIMATION_NONE;
}

void DecodeDegas()
{
    ShowDegasScreen();
}
