// Fuzz target: the mural decoder with a companion palette on arbitrary
// bytes, through the decoder's own entry, which looks for the palette file
// beside the mural. The first byte gives the palette's length (0-127; 96 is
// a whole palette, 127 none at all), the palette bytes follow, the rest is
// the screen, repeated to 32000 bytes when bit 7 of the first byte is set.
// The second byte picks the names' letter cases: the palette is written as
// town.pal or TOWN.PAL, the mural is shown as town.mur or TOWN.MUR.
#include "formats/paletteless.h"
#include "tests/fuzz/fuzz_support.h"

enum { MURAL_FILE_BYTES = 32000, NO_PALETTE = 127 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    size_t paletteLength = data[0] & 0x7F;
    int withPalette = paletteLength != NO_PALETTE;
    if (!withPalette) paletteLength = 0;
    if (paletteLength > size - 1) paletteLength = size - 1;
    uint8_t* palette = (uint8_t*)malloc(paletteLength + 1);
    if (paletteLength) memcpy(palette, data + 1, paletteLength);
    size_t offset = 1 + paletteLength;
    uint8_t* file = StartFuzzInput(data + offset, size - offset);
    uint32_t length = (uint32_t)(size - offset);
    if (data[0] & 0x80) {
        uint8_t* whole = (uint8_t*)malloc(MURAL_FILE_BYTES);
        for (uint32_t i = 0; i < MURAL_FILE_BYTES; i++) whole[i] = length ? file[i % length] : 0;
        free(file);
        file = whole;
        length = MURAL_FILE_BYTES;
    }
    displayImage.fileBuffer.data = file;
    displayImage.fileBuffer.length = length;
    int cases = size > 1 ? data[1] : 0;
    PutFuzzFile("town.pal", nullptr, 0);
    PutFuzzFile("TOWN.PAL", nullptr, 0);
    if (withPalette) PutFuzzFile((cases & 1) ? "TOWN.PAL" : "town.pal", palette, paletteLength);
    SetFuzzCurrentPath((cases & 2) ? "TOWN.MUR" : "town.mur");
    ByteReader reader = MakeReader(file, length);
    DecodeMural(&reader, 0);
    free(palette);
    return 0;
}
