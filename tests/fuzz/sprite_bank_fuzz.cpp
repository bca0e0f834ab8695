// Fuzz target: the sprite bank on arbitrary bytes. The first byte gives
// the number of ticks (enough for a whole loop of most banks) and whether
// the loader's check runs first; the rest is the file. After the ticks the
// bank is unloaded and a late tick arrives, which must find nothing.
#include "formats/sprite_bank.h"
#include "image/animation.h"
#include "formats/loader.h"
#include "res/resource.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    int ticks = (data[0] & 0x7F) * 2;
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    uint32_t length = (uint32_t)(size - 1);
    if (data[0] & 0x80) {
        LoadFuzzFile("a.asb", file, length);
    } else {
        displayImage.fileBuffer.data = file;
        displayImage.fileBuffer.length = length;
        ByteReader reader = MakeReader(file, length);
        DecodeSpriteBank(&reader, 0);
    }
    for (int i = 0; i < ticks; i++) RouteAnimationTimer(IDT_SPRITE_BANK);
    UnloadImage();
    RouteAnimationTimer(IDT_SPRITE_BANK);
    return 0;
}
