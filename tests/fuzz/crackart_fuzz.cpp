// Fuzz target: the CrackArt decoder on arbitrary bytes. The first
// byte's bit 0 picks whether the loader's rules choose first (as for a
// "a.ca1" name) or the bytes go straight to the decoder; the rest is the
// file.
// Format file: formats/crackart.cpp
#include "formats/loader.h"
#include "formats/paint_formats.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    uint32_t length = (uint32_t)(size - 1);
    if (data[0] & 1) {
        LoadFuzzFile("a.ca1", file, length);
        return 0;
    }
    displayImage.fileBuffer.data = file;
    displayImage.fileBuffer.length = length;
    ByteReader reader = MakeReader(file, length);
    DecodeCrackArt(&reader, 0);
    ReleaseFileBuffer();
    return 0;
}
