// GFA Artist pictures (.art). With the 1000-colour mode off, 32032 bytes:
//   0  16 ST colour words
//   32 a 32000-byte low-resolution screen
// With it on, 34360 bytes:
//   0      planes word (4), a spare word
//   4      the 32000-byte screen
//   32004  16 ST colour words: the colours with the mode off
//   32036  69 palettes of 16 colour words for the 1000-colour mode, then
//          the cycling flag, speed and 9 zones (start, end, direction)
// How the 69 palettes are laid over the lines is not known, so the picture
// is shown in the colours it has with the mode off.
#include "formats/gfa_artist.h"

#include "formats/format_table.h"
#include "image/byte_reader.h"
#include "image/display_image.h"

enum {
    GFA_PLAIN_SCREEN_OFFSET = 32,
    GFA_RASTER_SCREEN_OFFSET = 4,
    GFA_RASTER_PALETTE_OFFSET = 32004,
    GFA_RASTER_PALETTES_OFFSET = 32036,
    GFA_RASTER_COLOURS = 69 * 16,
    GFA_PLANES = 4,
};

int GfaArtistRasterFits(const uint8_t* bytes, uint32_t size)
{
    ByteReader file = MakeReader(bytes, size);
    return Get16BE(&file) == GFA_PLANES && !file.overrun;
}

LoadOutcome DecodeGfaArtist(ByteReader* in, int raster)
{
    ByteReader file = *in;
    uint32_t size = raster ? GFA_ARTIST_RASTER_BYTES : GFA_ARTIST_BYTES;
    if (!BeginDecode(&file, size)) return DecodeOutcome();
    size_t paletteOffset = raster ? GFA_RASTER_PALETTE_OFFSET : 0;
    size_t screenOffset = raster ? GFA_RASTER_SCREEN_OFFSET : GFA_PLAIN_SCREEN_OFFSET;
    ByteReader palette = SubReader(file, paletteOffset, 2 * ST_PALETTE_COLOURS);
    ByteReader screen = SubReader(file, screenOffset, ST_SCREEN_BYTES);
    // The 1000-colour mode's palettes are the file's too when its colours are judged STE.
    if (raster) NoteStColourWords(SubReader(file, GFA_RASTER_PALETTES_OFFSET, 2 * GFA_RASTER_COLOURS), GFA_RASTER_COLOURS);
    if (!BeginStScreenImage(GFA_PLANES, (int)screenOffset)) return DecodeOutcome();
    ReadStPalette(&palette);
    StScreenToPixels(&screen, GFA_PLANES);
    ShowDisplayImage();
    return DecodeOutcome();
}

// GFA Artist shares ".art" with Art Director, whose rule comes first: the
// probes take the two sizes of GFA Artist's files, with the 1000-colour
// mode off and on.
static const FormatName kGfaArtistNames[] = {
    {".art", 1 << 0 | 1 << 1, nullptr, nullptr},
};
static const FormatProbe kGfaArtistProbes[] = {
    {.rule = 22, .size = {SIZE_EQUAL, GFA_ARTIST_BYTES}, .signatures = {}, .fits = nullptr},
    {.rule = 23, .size = {SIZE_EQUAL, GFA_ARTIST_RASTER_BYTES}, .signatures = {}, .fits = GfaArtistRasterFits, .arg = 1},
};

const FormatRow kGfaArtistFormat = {
    .name = "GFA Artist",
    .kind = ANIMATION_NONE,
    .decode = DecodeGfaArtist,
    .names = Table(kGfaArtistNames),
    .probes = Table(kGfaArtistProbes),
    .dialogLabel = "GFA Artist",
};
