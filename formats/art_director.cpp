// Art Director pictures (.art), 32512 bytes:
//   0      32000-byte low-resolution ST screen
//   32000  8 palettes of 16 ST colour words (palette p at 32000 + 32p)
//   32256  8 bytes, a display time for each palette in Art Director's own
//          colour animation (no unit is known; not used here)
//   32286  word: the palette shown when the picture was saved (0-7)
//   the other bytes up to 32512 are zeros in the files Art Director wrote.
// While cycling is allowed the 8 palettes are shown in turn from palette 0,
// one every 100 ms; the pixels never change after decoding.
#include "formats/art_director.h"

#include <string.h>

#include "formats/format_table.h"
#include "image/core_state.h"
#include "image/display_image.h"
#include "image/platform.h"
#include "res/resource.h"

enum {
    ART_PALETTE_OFFSET = 32000,
    ART_SHOWN_PALETTE_OFFSET = 32286,
    ART_FILE_BYTES = 32512,
};

uint16_t artPalettes[ART_PALETTES][16];
int artPaletteIndex;
// 1 from the start of the sequence until its stop; a tick posted before the
// stop finds 0 and leaves the next picture alone.
static int artRunning;

static void ShowArtPalette(int index)
{
    for (int i = 0; i < ST_PALETTE_COLOURS; i++) SetStPaletteEntry((int16_t)i, artPalettes[index][i]);
}

// A still of the picture takes the palette the file marks as shown; a mark
// past the 8 palettes leaves palette 0.
static void KeepShownPaletteForStills(ByteReader file)
{
    Skip(&file, ART_SHOWN_PALETTE_OFFSET);
    uint16_t shown = Get16BE(&file);
    if (file.overrun || shown == 0 || shown >= ART_PALETTES) return;
    ShowArtPalette(shown);
    stillColours.count = ST_PALETTE_COLOURS;
    memcpy(stillColours.palette, displayImage.palette, sizeof(RGBQUAD) * ST_PALETTE_COLOURS);
}

LoadOutcome DecodeArtDirector(ByteReader* in, int)
{
    ByteReader file = *in;
    artRunning = 0;
    if (!BeginDecode(&file, ART_FILE_BYTES)) return DecodeOutcome();
    ByteReader palettes = SubReader(file, ART_PALETTE_OFFSET, sizeof artPalettes);
    NoteStColourWords(palettes, ART_PALETTES * ST_PALETTE_COLOURS);
    for (auto& palette : artPalettes)
        for (uint16_t& word : palette) word = Get16BE(&palettes);
    ByteReader screen = SubReader(file, 0, ST_SCREEN_BYTES);

    if (!BeginStScreenImage(4, 0)) return DecodeOutcome();
    KeepShownPaletteForStills(file);
    ShowArtPalette(0);
    StScreenToPixels(&screen, 4);
    artPaletteIndex = 0;
    displayImage.animationFrame = 0;
    if (CoreCyclingAllowed()) {
        artRunning = 1;
        displayImage.animationTimer = PlatformSetTimer(IDT_ART_CYCLE, ART_PALETTE_PERIOD_MS);
        displayImage.animationKind = ANIMATION_ART_CYCLE;
    }
    ShowDisplayImage();
    return DecodeOutcome();
}

void TickArtPalette(int stop)
{
    if (stop) {
        if (artRunning) PlatformKillTimer(IDT_ART_CYCLE);
        artRunning = 0;
        return;
    }
    if (!artRunning) return;
    displayImage.animationTimer = PlatformSetTimer(IDT_ART_CYCLE, ART_PALETTE_PERIOD_MS);
    artPaletteIndex = (artPaletteIndex + 1) % ART_PALETTES;
    // The sequence's position is its frame, which two equal palettes of
    // the file would not show.
    displayImage.animationFrame = artPaletteIndex;
    // All 16 entries come from the kept colour words; nothing is rotated.
    ShowArtPalette(artPaletteIndex);
    PlatformRedrawNow();
}

static const FormatName kArtDirectorNames[] = {
    {".art", 0, "image/x-art", "Art Director or GFA Artist picture"},
};

const FormatRow kArtDirectorFormat = {
    .name = "Art Director",
    .kind = ANIMATION_ART_CYCLE,
    .timerId = IDT_ART_CYCLE,
    .decode = DecodeArtDirector,
    .tick = TickArtPalette,
    .names = Table(kArtDirectorNames),
};
