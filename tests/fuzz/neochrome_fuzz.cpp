// Fuzz target: the NeoChrome decoder and its colour cycle on arbitrary
// bytes, followed by a few ticks of the cycle. Inputs shorter than a
// NeoChrome file are padded with their own bytes so that the header fields
// vary as the fuzzer mutates them.
#include "formats/formats.h"
#include "tests/fuzz/fuzz_support.h"

enum { NEO_FILE_BYTES = 32128 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    int ticks = data[0] & 31;
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    uint32_t length = (uint32_t)(size - 1);
    if (data[0] & 0x80) {
        // Full-size file built from the input, repeated.
        uint8_t* whole = (uint8_t*)malloc(NEO_FILE_BYTES);
        for (uint32_t i = 0; i < NEO_FILE_BYTES; i++) whole[i] = length ? file[i % length] : 0;
        free(file);
        file = whole;
        length = NEO_FILE_BYTES;
    }
    coreState.cyclingAllowed = (data[0] & 0x40) ? 0 : 1;
    displayImage.fileBuffer.data = file;
    displayImage.fileBuffer.length = length;
    ByteReader reader = MakeReader(file, length);
    DecodeNeoChrome(&reader, 0);
    for (int i = 0; i < ticks; i++) TickNeoColourCycle(0);
    return 0;
}
