// Fuzz target: the decoder of a compressed Spectrum 512 picture (.spc) on
// arbitrary bytes of any length, handed over past the loader's checks:
// the format's own check runs on them too, and the decoder gets them
// whatever it says.
#include "formats/formats.h"
#include "formats/spectrum.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    displayImage.fileBuffer.data = StartFuzzInput(data, size);
    displayImage.fileBuffer.length = (uint32_t)size;
    SpectrumCompressedFits(displayImage.fileBuffer.data, displayImage.fileBuffer.length);
    ByteReader file = MakeReader(displayImage.fileBuffer.data, displayImage.fileBuffer.length);
    DecodeSpectrumPacked(&file, 0);
    return 0;
}
