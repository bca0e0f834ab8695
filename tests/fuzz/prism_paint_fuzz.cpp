// Fuzz target: Prism Paint pictures through the loader's rules, check and
// decoder: the header's sizes, depths and packing, the VDI colours and the
// runs. Seeded with real files, packed and as they stand.
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* file = StartFuzzInput(data, size);
    LoadImageData("a.pnt", file, (uint32_t)size);
    return 0;
}
