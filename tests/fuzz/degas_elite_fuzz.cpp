// Fuzz target: the Degas Elite decoder on arbitrary bytes. The first byte
// picks the form (bit 0: packed) and whether the loader's rules choose, as
// they would for a .pc1 or .pi1 name; the rest is the file.
#include "formats/formats.h"
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    int mode = data[0];
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    uint32_t length = (uint32_t)(size - 1);
    if (mode & 2) {
        LoadFuzzFile((mode & 1) ? "a.pc2" : "a.pi2", file, length);
        return 0;
    }
    // Straight to the decoder, without the loader's size and resolution checks.
    displayImage.fileBuffer.data = file;
    displayImage.fileBuffer.length = length;
    ByteReader reader = MakeReader(file, length);
    DecodeDegasElite(&reader, mode & 1);
    return 0;
}
