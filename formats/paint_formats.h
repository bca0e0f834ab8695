// Pictures of the ST's paint programs and of its desktop: GEM Image and
// XIMG (.img), IFF ILBM (.iff, .lbm, Degas Elite blocks .bl1-.bl3), STAD
// (.pac), CrackArt (.ca1-.ca3) and Imagic (.ic1-.ic3).
#pragma once

#include <stdint.h>

#include "image/byte_reader.h"
#include "image/load_outcome.h"

// Decoders: each builds the display image from the whole file.
LoadOutcome DecodeGemImage(ByteReader* file, int arg);
LoadOutcome DecodeIffIlbm(ByteReader* file, int arg);
LoadOutcome DecodeStad(ByteReader* file, int arg);
LoadOutcome DecodeCrackArt(ByteReader* file, int arg);
LoadOutcome DecodeImagic(ByteReader* file, int arg);
// The Imagic decoder with a frame's base picture already read (null: it is
// looked for beside the file, as DecodeImagic does). The base's own base is
// looked for beside the file.
void DecodeImagicWithBase(ByteReader* file, ByteReader* base);

// The checks before the shown picture goes: null when the decoder can show
// the file, else the reason it is refused, for the status bar.
const char* GemImageRefusal(const uint8_t* bytes, uint32_t size);
const char* IffIlbmRefusal(const uint8_t* bytes, uint32_t size);
const char* StadRefusal(const uint8_t* bytes, uint32_t size);
const char* CrackArtRefusal(const uint8_t* bytes, uint32_t size);
const char* ImagicRefusal(const uint8_t* bytes, uint32_t size);

// The largest Imagic file of use: a packed screen whose every byte is the
// escape byte costs two bytes each.
enum { IMAGIC_LARGEST_FILE = 67 + 2 * 32000 + 1024 };
