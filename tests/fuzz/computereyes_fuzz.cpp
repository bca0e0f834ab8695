// Fuzz target: the decoder of a ComputerEyes capture (.ce1-.ce3) on
// arbitrary bytes, straight or, with bit 7 of the first byte set, through
// the loader's rules and checks. With bit 6 set the input is repeated to
// the whole size of the resolution that its header names (a capture is
// 192,022 or 256,022 bytes), so that whole pictures are decoded too.
#include "formats/colour_pictures.h"
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    uint32_t length = (uint32_t)(size - 1);
    if ((data[0] & 0x40) && length > 0) {
        uint32_t whole = length > 5 && file[5] == 0 ? 192022 : 256022;
        uint8_t* repeated = (uint8_t*)malloc(whole);
        for (uint32_t i = 0; i < whole; i++) repeated[i] = file[i % length];
        free(file);
        file = repeated;
        length = whole;
    }
    if (data[0] & 0x80) {
        LoadFuzzFile("a.ce1", file, length);
        return 0;
    }
    displayImage.fileBuffer.data = file;
    displayImage.fileBuffer.length = length;
    ByteReader reader = MakeReader(file, length);
    DecodeComputerEyes(&reader, 0);
    return 0;
}
