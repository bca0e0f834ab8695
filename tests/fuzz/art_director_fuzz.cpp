// Fuzz target: the Art Director decoder and its palette sequence on
// arbitrary bytes, followed by a few ticks. The first byte gives the ticks,
// whether cycling is allowed and whether the input is repeated to the
// full 32512 bytes (so that the palettes vary as the fuzzer mutates).
#include "formats/art_director.h"
#include "tests/fuzz/fuzz_support.h"

enum { ART_FILE_BYTES = 32512 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    int ticks = data[0] & 31;
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    uint32_t length = (uint32_t)(size - 1);
    if (data[0] & 0x80) {
        uint8_t* whole = (uint8_t*)malloc(ART_FILE_BYTES);
        for (uint32_t i = 0; i < ART_FILE_BYTES; i++) whole[i] = length ? file[i % length] : 0;
        free(file);
        file = whole;
        length = ART_FILE_BYTES;
    }
    coreState.cyclingAllowed = (data[0] & 0x40) ? 0 : 1;
    displayImage.fileBuffer.data = file;
    displayImage.fileBuffer.length = length;
    ByteReader reader = MakeReader(file, length);
    DecodeArtDirector(&reader, 0);
    for (int i = 0; i < ticks; i++) TickArtPalette(0);
    if (data[0] & 0x20) TickArtPalette(1);
    return 0;
}
