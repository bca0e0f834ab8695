// Pictures that carry no palette of their own: Doodle (.doo), C.O.L.R.
// murals (.mur) and MacPaint (.mac). They are shown with the two-colour
// palette: entry 0 light (252, 252, 252), entry 1 black.
#pragma once

#include <stdint.h>

#include "image/byte_reader.h"
#include "image/display_image.h"
#include "image/load_outcome.h"

// Entry 0 light, entry 1 black, as the ST's colour words 0x777 and 0.
inline void SetTwoColourPalette()
{
    SetStPaletteEntry(0, 0xFFFF);
    SetStPaletteEntry(1, 0);
}

// A 32000-byte ST high-resolution screen shown as it is.
LoadOutcome DecodeDoodle(ByteReader* file, int arg);

// A 32000-byte ST low-resolution screen; the colours come from the
// companion palette file beside it (same name, extension ".pal") when it is
// there, else from the fixed mural palette.
LoadOutcome DecodeMural(ByteReader* file, int arg);
// The mural decoder with the companion file already read: palette is null
// when there is none. A palette that is not exactly 96 bytes is not used.
void DecodeMuralWithPalette(ByteReader* file, ByteReader* palette);
// The companion palette's path for the mural at path: the last extension of
// the file name replaced by ".pal" (added when the name has none). Returns 1
// with the path in out, 0 when path names no file or out is too small.
int MuralPalettePath(const char* path, char* out, size_t outSize);

// A MacPaint picture: 512-byte header, then PackBits data for 720 rows of
// 72 bytes, with or without a 128-byte MacBinary header in front.
LoadOutcome DecodeMacPaint(ByteReader* file, int arg);
// The check before the shown picture goes: 1 when the file holds its whole
// MacPaint header (and its MacBinary header, when it has one), else 0.
int MacPaintHeaderFits(const uint8_t* bytes, uint32_t size);
// 1 when bytes start with a MacBinary header of a MacPaint document: byte 0
// is 0, byte 1 (the name length) 1-63, and the file type at 65 is "PNTG".
int HasMacBinaryHeader(const uint8_t* bytes, uint32_t size);
