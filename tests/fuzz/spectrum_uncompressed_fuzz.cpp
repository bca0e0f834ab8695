// Fuzz target: the decoder of an uncompressed Spectrum 512 picture (.spu) on
// arbitrary bytes of any length, handed over past the loader's checks.
#include "formats/formats.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    displayImage.fileBuffer.data = StartFuzzInput(data, size);
    displayImage.fileBuffer.length = (uint32_t)size;
    ByteReader file = MakeReader(displayImage.fileBuffer.data, displayImage.fileBuffer.length);
    DecodeSpectrumUncompressed(&file, 0);
    return 0;
}
