// Fuzz target: the Doodle decoder on arbitrary bytes, straight or through
// the loader's choice (first byte bit 7); with bit 6 set the input is
// repeated to the full 32000 bytes, so that whole screens are decoded too.
#include "formats/paletteless.h"
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

enum { DOODLE_FILE_BYTES = 32000 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    uint32_t length = (uint32_t)(size - 1);
    if (data[0] & 0x40) {
        uint8_t* whole = (uint8_t*)malloc(DOODLE_FILE_BYTES);
        for (uint32_t i = 0; i < DOODLE_FILE_BYTES; i++) whole[i] = length ? file[i % length] : 0;
        free(file);
        file = whole;
        length = DOODLE_FILE_BYTES;
    }
    if (data[0] & 0x80) {
        LoadFuzzFile("a.doo", file, length);
        return 0;
    }
    displayImage.fileBuffer.data = file;
    displayImage.fileBuffer.length = length;
    ByteReader reader = MakeReader(file, length);
    DecodeDoodle(&reader, 0);
    return 0;
}
