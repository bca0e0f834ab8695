// Art Director pictures: the decoder, the palette-sequence ticker and the
// palettes the ticker shows in turn.
#pragma once

#include <stdint.h>

#include "image/byte_reader.h"
#include "image/load_outcome.h"

enum { ART_PALETTES = 8, ART_PALETTE_PERIOD_MS = 100 };

// The file's 8 palettes of 16 ST colour words, palette 0 first; kept for
// the ticker, overwritten by the next Art Director picture.
extern uint16_t artPalettes[ART_PALETTES][16];
// The palette shown now (0-7).
extern int artPaletteIndex;

// Shows a 32512-byte Art Director file with palette 0 and, while cycling
// is allowed, starts the palette sequence; a still of the picture shows the
// palette the file marks as shown. A shorter file shows nothing.
LoadOutcome DecodeArtDirector(ByteReader* file, int arg);
// stop 0: shows the next palette (after 7 comes 0). stop 1: ends the sequence.
void TickArtPalette(int stop);
