// Falcon true-colour screens saved as they stand (.ftc, .xga): no header,
// the screen's Falcon true-colour words row after row, its size told by the
// file's length alone: 184,320 bytes a .ftc of 384 x 240, 153,600 bytes a
// .xga of 320 x 240, and 368,640 bytes a .xga of 384 x 480, a mode whose
// pixels are twice as tall as wide, shown 768 x 480 with each pixel drawn
// twice side by side.
#include "formats/falcon_pixels.h"
#include "formats/format_table.h"

struct FalconScreen {
    uint32_t bytes;
    int32_t width, height;
    int doubleWidth;
};
static const FalconScreen kFalconScreens[] = {
    {184320, 384, 240, 0},
    {153600, 320, 240, 0},
    {368640, 384, 480, 1},
};

static const FalconScreen* ScreenOfSize(uint32_t size)
{
    for (const FalconScreen& s : kFalconScreens)
        if (s.bytes == size) return &s;
    return nullptr;
}

static const char* FalconScreenRefusal(const uint8_t*, uint32_t size)
{
    return ScreenOfSize(size) ? nullptr : "Not a Falcon true-colour screen: its size is none of a screen's";
}

static LoadOutcome DecodeFalconScreen(ByteReader* file, int)
{
    const FalconScreen* s = ScreenOfSize((uint32_t)file->length);
    if (s) ShowFalconPixels(*file, s->width, s->height, FALCON_RGB565, nullptr, s->doubleWidth, 0);
    return DecodeOutcome();
}

static const FormatName kFalconScreenNames[] = {
    {".ftc", 1 << 0, "image/x-falcon-ftc", "Falcon true-colour screen"},
    {".xga", 1 << 0, "image/x-falcon-xga", "Falcon true-colour screen"},
};
static const FormatProbe kFalconScreenProbes[] = {{.rule = 52}};

const FormatRow kFalconScreenFormat = {
    .name = "Falcon true-colour screen",
    .decode = DecodeFalconScreen,
    .largestFile = 368640,
    .refusal = FalconScreenRefusal,
    .names = Table(kFalconScreenNames),
    .probes = Table(kFalconScreenProbes),
    .dialogLabel = "Falcon true-colour screens",
};
