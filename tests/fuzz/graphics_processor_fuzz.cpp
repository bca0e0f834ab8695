// Fuzz target: Graphics Processor pictures through the loader's rules,
// checks and decoders; the first byte picks the name (.pg1 and .pg2, which
// Paintworks pages share, or .pg3), the rest is the file. Seeded with real
// files, packed and as they stand.
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kNames[] = {"a.pg1", "a.pg2", "a.pg3"};
    if (size < 1) return 0;
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    LoadImageData(kNames[data[0] % 3], file, (uint32_t)(size - 1));
    return 0;
}
