// Fuzz target: the Tiny decoder and its rotation on arbitrary bytes; the
// first byte gives the number of ticks and whether the loader's check runs
// first, the rest is the file.
#include "formats/formats.h"
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    int ticks = data[0] & 31;
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    uint32_t length = (uint32_t)(size - 1);
    if (data[0] & 0x80) {
        LoadFuzzFile("a.tny", file, length);
    } else {
        displayImage.fileBuffer.data = file;
        displayImage.fileBuffer.length = length;
        ByteReader reader = MakeReader(file, length);
        DecodeTiny(&reader, 0);
    }
    for (int i = 0; i < ticks; i++) TickTinyColourCycle(0);
    return 0;
}
