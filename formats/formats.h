// Entry points of the picture and animation formats: the decoders the
// format table names and the tickers the animation timers call.
#pragma once

#include <stdint.h>

#include "image/byte_reader.h"
#include "image/load_outcome.h"

// Decoders: each builds the display image from the whole file it is handed
// (arg is the row's argument from the loader's rule: packed or smooshed
// where a format has two forms, else 0). They read only through file.
LoadOutcome DecodeDegas(ByteReader* file, int arg);
LoadOutcome DecodeDegasElite(ByteReader* file, int compressed);
// arg 1: the 128128-byte canvas of NeoChrome's scrolling version.
LoadOutcome DecodeNeoChrome(ByteReader* file, int arg);
LoadOutcome DecodeTiny(ByteReader* file, int arg);
LoadOutcome DecodeSpectrumUncompressed(ByteReader* file, int arg);
LoadOutcome DecodeSpectrumPacked(ByteReader* file, int smooshed);

// The loader's check of a Tiny file: 1 when it holds its whole header (37
// bytes, 41 with rotation parameters), 0 for a file cut shorter.
int TinyHeaderFits(const uint8_t* bytes, uint32_t size);
// No Tiny file needs more than its header, 65535 control bytes and one data
// word for each of the screen's 16000 words: a larger one is refused unread.
enum { TINY_LARGEST_FILE = 128 + 65535 + 2 * 16000 };

// The size of a NeoChrome canvas file.
enum { NEO_CANVAS_BYTES = 128128 };
// The loader's check of a canvas: 128128 bytes with the flag word 0xBABE.
int NeoCanvasFits(const uint8_t* bytes, uint32_t size);

// Tickers, one per animation timer: stop 0 makes one step, stop 1 ends the
// animation and frees what it keeps.
void TickNeoColourCycle(int stop);
void TickTinyColourCycle(int stop);
