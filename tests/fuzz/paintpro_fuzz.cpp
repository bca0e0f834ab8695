// Fuzz target: files named .pic through the loader's rules, checks and
// decoders: PaintPro's single and double-height screens and, for files of
// 32,000 bytes, the monochrome screens (whose decoder is Doodle's). Seeded
// with real files of each size.
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* file = StartFuzzInput(data, size);
    LoadImageData("a.pic", file, (uint32_t)size);
    return 0;
}
