// Fuzz target: the MacPaint decoder on arbitrary bytes, straight (first
// byte bit 7 clear; a MacBinary header is put in front when bit 6 is set)
// or through the loader's choice and the format's own check.
#include <string.h>

#include "formats/paletteless.h"
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

enum { MACBINARY_HEADER_BYTES = 128 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    uint32_t length = (uint32_t)(size - 1);
    if (data[0] & 0x80) {
        LoadFuzzFile("a.mac", file, length);
        return 0;
    }
    if (data[0] & 0x40) {
        uint8_t* wrapped = (uint8_t*)calloc(1, MACBINARY_HEADER_BYTES + length + 1);
        wrapped[1] = 5;
        memcpy(wrapped + 2, "Fuzzy", 5);
        memcpy(wrapped + 65, "PNTGMPNT", 8);
        if (length) memcpy(wrapped + MACBINARY_HEADER_BYTES, file, length);
        free(file);
        file = wrapped;
        length += MACBINARY_HEADER_BYTES;
    }
    displayImage.fileBuffer.data = file;
    displayImage.fileBuffer.length = length;
    ByteReader reader = MakeReader(file, length);
    DecodeMacPaint(&reader, 0);
    return 0;
}
