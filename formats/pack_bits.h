// PackBits, the run-length coding of Degas Elite's packed screens, of
// MacPaint and of the IFF's ByteRun1 BODY. Each unit is a control byte c,
// read as a signed 8-bit number:
//   c 0..127      the next c + 1 bytes as they are (1 to 128 bytes);
//   c -1..-128    the next byte repeated 1 - c times (2 to 129 times;
//                 -128 gives 129, as Degas Elite and MacPaint write it).
// A unit is read whole even where the output has no room for all it makes:
// the next unit starts after it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/byte_reader.h"

// Bytes past the asked size that UnpackPackBitsSpare may write: the
// longest run and a piece of 16 that its copy may run over.
enum { PACKBITS_SPARE = 144 };

// Unpacks units from in into out until it holds size bytes or the data
// ends, and returns the bytes made. A run longer than the room left is cut;
// a unit that the data ends inside gives the bytes the data holds (a literal
// its bytes there, a repeat without its byte nothing). Bytes of out past
// the returned count are left as they were.
size_t UnpackPackBits(ByteReader* in, uint8_t* out, size_t size);

// The same for a scratch line of size + PACKBITS_SPARE bytes: the unit that
// reaches size is unpacked whole, and what lies past size is for the
// caller to drop. Returns the bytes made, at most size.
size_t UnpackPackBitsSpare(ByteReader* in, uint8_t* out, size_t size);
