// Fuzz target: the NeoChrome animation on arbitrary bytes, with or without
// a background picture. Byte 0: ticks of the animation (bits 0-4, times 4),
// whether the loader's check runs first (bit 5), whether a background is
// handed over (bit 6) and whether it may cycle (bit 7). Byte 1: bit 7 hands
// the background over as it stands (any length), else it is its bytes
// repeated to a whole NeoChrome picture. Bytes 2-3: the length of the
// animation file that follows; the rest is the background. After the
// ticks, with cycle ticks among them: the stop, and late ticks of both
// timers, which must find nothing. Bit 6 of byte 1 goes through the
// decoder's own entry instead, which reads the background from the file
// beside the animation: written as walk.neo or WALK.NEO (bit 5), the
// animation shown as walk.ani or WALK.ANI (bit 4).
#include <stdlib.h>
#include <string.h>

#include "formats/formats.h"
#include "formats/neo_animation.h"
#include "image/animation.h"
#include "formats/loader.h"
#include "res/resource.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const uint8_t flags = data[0], mode = data[1];
    int ticks = (flags & 31) * 4;
    size_t aniLength = (size_t)((data[2] << 8) | data[3]);
    data += 4, size -= 4;
    if (aniLength > size) aniLength = size;
    uint8_t* file = StartFuzzInput(data, aniLength);
    coreState.cyclingAllowed = (flags & 0x80) ? 1 : 0;

    const uint8_t* seed = data + aniLength;
    size_t seedLength = size - aniLength;
    uint8_t* background = nullptr;
    size_t backgroundLength = 0;
    if (flags & 0x40) {
        backgroundLength = (mode & 0x80) ? seedLength : NEO_BACKGROUND_BYTES;
        background = (uint8_t*)malloc(backgroundLength + 1);
        for (size_t i = 0; i < backgroundLength; i++) background[i] = seedLength ? seed[i % seedLength] : 0;
    }

    if ((flags & 0x20) && !NeoAnimationFits(file, (uint32_t)aniLength)) {
        free(file);
    } else {
        displayImage.fileBuffer.data = file;
        displayImage.fileBuffer.length = (uint32_t)aniLength;
        ByteReader reader = MakeReader(file, aniLength);
        if (mode & 0x40) {
            PutFuzzFile("walk.neo", nullptr, 0);
            PutFuzzFile("WALK.NEO", nullptr, 0);
            if (background) PutFuzzFile((mode & 0x20) ? "WALK.NEO" : "walk.neo", background, backgroundLength);
            SetFuzzCurrentPath((mode & 0x10) ? "WALK.ANI" : "walk.ani");
            DecodeNeoAnimation(&reader, 0);
        } else {
            ByteReader picture = MakeReader(background, backgroundLength);
            DecodeNeoAnimationWithBackground(&reader, background ? &picture : nullptr);
        }
        ReleaseFileBuffer();
    }
    free(background);
    for (int i = 0; i < ticks; i++) {
        RouteAnimationTimer(IDT_NEO_ANIMATION);
        if (i % 3 == 0) RouteAnimationTimer(IDT_NEO_CYCLE);
    }
    UnloadImage();
    RouteAnimationTimer(IDT_NEO_ANIMATION);
    RouteAnimationTimer(IDT_NEO_CYCLE);
    return 0;
}
