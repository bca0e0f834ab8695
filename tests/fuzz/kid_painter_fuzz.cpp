// Fuzz target: Kid Painter pictures through the loader's rules, check and
// decoder. Seeded with a real file: only files of exactly its size are
// shown, so the fuzzer's changes of bytes reach the decoder.
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* file = StartFuzzInput(data, size);
    LoadImageData("a.kid", file, (uint32_t)size);
    return 0;
}
