// GFA Artist pictures (.art): a low-resolution screen and its palette, in
// two layouts, one for each setting of the program's 1000-colour mode.
#pragma once

#include <stdint.h>

#include "image/byte_reader.h"
#include "image/load_outcome.h"

enum {
    GFA_ARTIST_BYTES = 32032,         // mode off: palette, screen
    GFA_ARTIST_RASTER_BYTES = 34360,  // mode on: planes word, screen, palettes, cycling zones
};

// The loader's check of a 34360-byte file: 1 when its planes word is 4.
int GfaArtistRasterFits(const uint8_t* bytes, uint32_t size);
// arg 0: the 32032-byte layout; 1: the 34360-byte one.
LoadOutcome DecodeGfaArtist(ByteReader* file, int arg);
