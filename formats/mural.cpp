// C.O.L.R. Object Editor murals (.mur), 32000 bytes: an ST low-resolution
// screen with no palette. The palette lives beside it in a ".pal" file of
// 96 bytes: 16 VDI pens of three big-endian words (red, green, blue), each
// an intensity 0-1000, in the order of the VDI's pens, not of the colour
// registers that the pixels' colour numbers select.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "formats/format_table.h"
#include "formats/paletteless.h"
#include "image/core_state.h"
#include "image/file_reader.h"

enum {
    MURAL_PALETTE_BYTES = 96,
    // Full intensity is the 252 that an ST colour word gives at 7.
    FULL_LEVEL = 252,
};

// The colour register each VDI pen sets: pen 1 (the VDI's black) is
// register 15, and so on.
static const uint8_t kPenRegister[ST_PALETTE_COLOURS] = {0, 15, 1, 2, 4, 6, 3, 5, 7, 8, 9, 10, 12, 14, 11, 13};

static uint8_t VdiLevel(uint16_t intensity)
{
    return VdiIntensityLevel(intensity);
}

static void SetGrey(int index, uint8_t level)
{
    RGBQUAD& entry = displayImage.palette[index];
    entry.rgbRed = entry.rgbGreen = entry.rgbBlue = level;
    entry.rgbReserved = 0;
}

// Without its palette file a mural shows entries 0 and 1 as the two-colour
// palette and 2-15 as a grey ramp from light to dark, the same whatever
// picture was shown before.
static void SetFixedMuralPalette()
{
    SetTwoColourPalette();
    for (int i = 2; i < ST_PALETTE_COLOURS; i++) SetGrey(i, (uint8_t)(FULL_LEVEL * (16 - i) / 15));
}

// Sets all 16 entries from a 96-byte palette file. Returns 1 when it was
// used, 0 when it is not exactly 96 bytes (nothing is set then).
static int SetMuralPaletteFile(ByteReader* palette)
{
    if (!palette || palette->length != MURAL_PALETTE_BYTES) return 0;
    ByteReader pens = *palette;
    Seek(&pens, 0);
    for (int pen = 0; pen < ST_PALETTE_COLOURS; pen++) {
        RGBQUAD& entry = displayImage.palette[kPenRegister[pen]];
        entry.rgbRed = VdiLevel(Get16BE(&pens));
        entry.rgbGreen = VdiLevel(Get16BE(&pens));
        entry.rgbBlue = VdiLevel(Get16BE(&pens));
        entry.rgbReserved = 0;
    }
    return 1;
}

int MuralPalettePath(const char* path, char* out, size_t outSize)
{
    if (!path || !out || outSize == 0) return 0;
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
    if (!*name) return 0;
    const char* dot = strrchr(name, '.');
    size_t stem = dot ? (size_t)(dot - path) : strlen(path);
    if (stem + sizeof ".pal" > outSize) return 0;
    memcpy(out, path, stem);
    memcpy(out + stem, ".pal", sizeof ".pal");
    return 1;
}

void DecodeMuralWithPalette(ByteReader* in, ByteReader* palette)
{
    ByteReader file = *in;
    if (!BeginDecode(&file, ST_SCREEN_BYTES)) return;
    ByteReader screen = SubReader(file, 0, ST_SCREEN_BYTES);
    if (!BeginStScreenImage(4, 0)) return;
    if (!SetMuralPaletteFile(palette)) SetFixedMuralPalette();
    StScreenToPixels(&screen, 4);
    ShowDisplayImage();
}

LoadOutcome DecodeMural(ByteReader* file, int)
{
    const char* muralPath = coreState.currentPath.c_str();
    std::vector<char> palettePath(coreState.currentPath.size() + sizeof ".pal");
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    int found = MuralPalettePath(muralPath, palettePath.data(), palettePath.size()) &&
                ReadWholeFileAnyCase(palettePath.data(), &bytes, &size);
    ByteReader palette = MakeReader(bytes, found ? size : 0);
    DecodeMuralWithPalette(file, found ? &palette : nullptr);
    free(bytes);
    return DecodeOutcome();
}

static const FormatName kMuralNames[] = {
    {".mur", 0, "image/x-mur", "C.O.L.R. Object Editor mural"},
};

const FormatRow kMuralFormat = {
    .name = "C.O.L.R. mural",
    .kind = ANIMATION_NONE,
    .decode = DecodeMural,
    .names = Table(kMuralNames),
};
