// Fuzz target: the Atomik 3.5 unpacker, through the walk over a file's
// blocks, on arbitrary streams. The first byte says whether the stream's
// length is made the input's (so that most inputs reach the stream) and
// whether the unpacked length is cut below 64 KB; the rest is the file from
// offset 4 on, after "ATM5".
// Format file: unpack/atomik.cpp
#include <stdlib.h>
#include <string.h>

#include "tests/fuzz/fuzz_support.h"
#include "unpack/unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20) return 0;
    uint32_t length = (uint32_t)(size - 1 + 4);
    uint8_t* file = (uint8_t*)malloc(length);
    memcpy(file, "ATM5", 4);
    memcpy(file + 4, data + 1, size - 1);
    if ((data[0] & 1) && length >= 12) {
        uint32_t packed = length - 12;
        file[8] = (uint8_t)(packed >> 24), file[9] = (uint8_t)(packed >> 16);
        file[10] = (uint8_t)(packed >> 8), file[11] = (uint8_t)packed;
    }
    if ((data[0] & 2) && length >= 8) file[4] = file[5] = 0;
    uint8_t* out = nullptr;
    uint32_t outSize = 0;
    if (UnpackFile(file, length, &out, &outSize, nullptr) == UNPACK_DONE) free(out);
    free(file);
    return 0;
}
