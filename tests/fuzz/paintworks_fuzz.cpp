// Fuzz target: the decoder of a Paintworks picture (.sc0-.sc2, .cl0-.cl2,
// .pg0-.pg2) on arbitrary bytes, straight or, with bit 7 of the first byte
// set, through the loader's rules and checks;
// bit 0 of the first byte is the decoder's argument (and picks a page name).
#include "formats/colour_pictures.h"
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    uint32_t length = (uint32_t)(size - 1);
    if (data[0] & 0x80) {
        LoadFuzzFile(data[0] & 1 ? "a.pg0" : "a.sc0", file, length);
        return 0;
    }
    displayImage.fileBuffer.data = file;
    displayImage.fileBuffer.length = length;
    ByteReader reader = MakeReader(file, length);
    DecodePaintworks(&reader, data[0] & 1);
    return 0;
}
