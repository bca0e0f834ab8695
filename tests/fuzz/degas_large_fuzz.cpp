// Fuzz target: the Degas layouts of any number of lines on arbitrary bytes.
// The first byte picks whether the loader's rules (which find the layout
// from the size) or the decoder alone see the rest, and how many zero
// bytes pad the input out towards a whole number of lines.
#include "formats/degas_large.h"
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    size_t pad = (size_t)(data[0] & 0x7F) * 4;
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    uint32_t length = (uint32_t)(size - 1 + pad);
    file = (uint8_t*)realloc(file, length + 1);
    memset(file + size - 1, 0, pad);
    if (data[0] & 0x80) {
        LoadFuzzFile("a.pi1", file, length);
        return 0;
    }
    displayImage.fileBuffer.data = file;
    displayImage.fileBuffer.length = length;
    ByteReader reader = MakeReader(file, length);
    DecodeDegasLarge(&reader, 0);
    ReleaseFileBuffer();
    return 0;
}
