// Entry points of the picture and animation formats: the decoders the
// loader calls and the tickers the animation timers call.
#pragma once

#include <stdint.h>

// Decoders: each takes displayImage.fileBuffer, builds the display image and
// releases the buffer (the sprite bank keeps it for its ticker).
void DecodeDegas();
void DecodeDegasElite(int compressed, uint32_t size);
void DecodeNeoChrome();
void DecodeTiny();
void DecodeSpectrumUncompressed();
void DecodeSpectrumPacked(int smooshed);

// The loader's check of a Tiny file: 1 when it holds its whole header (37
// bytes, 41 with rotation parameters), 0 for a file cut shorter.
int TinyHeaderFits(const uint8_t* bytes, uint32_t size);

// Tickers, one per animation timer. Those with a stop flag free their
// animation's data when called with 1.
void TickNeoColourCycle();
void TickTinyColourCycle();
