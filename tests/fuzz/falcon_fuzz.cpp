// Fuzz target: the Falcon's true-colour pictures (EggPaint, COKE, GodPaint,
// IndyPaint, the headerless screens), ESM and InShape, through the loader's
// rules, checks and decoders: the first byte picks the format's name, the
// rest is the file. Each format is a header over the one pixel writer, so
// one target reaches all of them.
// Format file: formats/falcon_pixels.cpp
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kNames[] = {"a.trp", "a.tg1", "a.god", "a.tru", "a.ftc", "a.xga", "a.esm", "a.iim"};
    if (size < 1) return 0;
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    LoadImageData(kNames[data[0] % 8], file, (uint32_t)(size - 1));
    return 0;
}
