// Fuzz target: the Imagic decoder on arbitrary bytes, with a base picture
// for its frames. The first byte's bit 0 picks whether the loader's rules
// choose first (as for a file "frame.ic1") or the bytes go straight to the
// decoder; with bit 1 the next two bytes (big-endian) give a base picture's
// length and its bytes follow, written beside the frame as BASE.IC1 (the
// name the seeds' frames give), or with bit 2 as well handed to the
// decoder as already read. The rest is the file.
// Format file: formats/imagic.cpp
#include "formats/loader.h"
#include "formats/paint_formats.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    size_t offset = 1, baseLength = 0;
    const uint8_t* base = nullptr;
    if ((data[0] & 2) && size >= 3) {
        baseLength = (size_t)(data[1] << 8 | data[2]);
        if (baseLength > size - 3) baseLength = size - 3;
        base = data + 3;
        offset = 3 + baseLength;
    }
    uint8_t* file = StartFuzzInput(data + offset, size - offset);
    uint32_t length = (uint32_t)(size - offset);
    int handed = base && (data[0] & 4);
    PutFuzzFile("BASE.IC1", base && !handed ? base : nullptr, baseLength);
    SetFuzzCurrentPath("frame.ic1");
    if (data[0] & 1) {
        LoadFuzzFile("frame.ic1", file, length);
    } else {
        displayImage.fileBuffer.data = file;
        displayImage.fileBuffer.length = length;
        ByteReader reader = MakeReader(file, length);
        uint8_t* baseCopy = (uint8_t*)malloc(baseLength + 1);
        if (baseLength) memcpy(baseCopy, base, baseLength);
        ByteReader baseReader = MakeReader(baseCopy, baseLength);
        DecodeImagicWithBase(&reader, handed ? &baseReader : nullptr);
        free(baseCopy);
        ReleaseFileBuffer();
    }
    PutFuzzFile("BASE.IC1", nullptr, 0);
    return 0;
}
