// Fuzz target: the Cyber Paint sequence on arbitrary bytes, then its ticker,
// which reads the kept frames. The first byte gives the number of ticks
// (bits 0-5), whether the loader's check runs first (bit 7) and whether
// the sequence is stopped before a late tick arrives (bit 6); the rest is
// the file.
#include "formats/cyber_sequence.h"
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    int ticks = data[0] & 63;
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    uint32_t length = (uint32_t)(size - 1);
    if (data[0] & 0x80) {
        LoadFuzzFile("a.seq", file, length);
    } else {
        displayImage.fileBuffer.data = file;
        displayImage.fileBuffer.length = length;
        ByteReader reader = MakeReader(file, length);
        DecodeCyberSequence(&reader, 0);
        ReleaseFileBuffer();
    }
    for (int i = 0; i < ticks; i++) TickCyberSequence(0);
    if (data[0] & 0x40) {
        UnloadImage();
        TickCyberSequence(0);
    }
    return 0;
}
