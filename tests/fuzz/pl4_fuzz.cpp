// Fuzz target: PL4 pictures through the loader's rules, check and decoder:
// the LZ4 frame's header, block lengths, sequences and back distances.
// Seeded with real files.
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* file = StartFuzzInput(data, size);
    LoadImageData("a.pl4", file, (uint32_t)size);
    return 0;
}
