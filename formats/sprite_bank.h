// Animaster sprite banks (.asb): the decoder, its ticker and the loader's
// check of a bank's layout.
#pragma once

#include <stdint.h>

#include "image/byte_reader.h"
#include "image/load_outcome.h"

enum {
    SPRITE_BANK_HEADER_BYTES = 38,  // count, record size, unused word, palette
    SPRITE_RECORD_HEADER_BYTES = 6,  // width - 1, height - 1, unused word
    SPRITE_BANK_PERIOD_MS = 200,
};

// What the ticker keeps of the shown bank; the sprites themselves stay in
// displayImage.fileBuffer, converted to 4-bit pixels.
struct SpriteBank {
    uint32_t count;       // sprites drawn: those whose records the file holds whole
    uint32_t recordSize;  // S, the record header included
    int running;          // 1 from the decoder until the ticker's stop
};

extern SpriteBank spriteBank;

// Shows the bank in displayImage.fileBuffer, which file covers: converts
// every sprite in place, draws sprite 0 and starts the sprite timer. The
// file buffer stays held for the ticker.
LoadOutcome DecodeSpriteBank(ByteReader* file, int arg);
// Stop 0 draws the next sprite into the top-left corner and re-arms the
// timer; stop 1 ends the slide show.
void TickSpriteBank(int stop);

// The number of sprites of a bank of size bytes that can be shown: the
// count the file gives, cut to the records that lie whole in the file. 0
// when the bank is unusable: no whole header, a count of 0 (a first word
// of 0xFFFF), records shorter than their own header, or not one whole
// record in the file.
uint32_t SpriteBankShownCount(const uint8_t* bytes, uint32_t size);
// The loader's check: 1 when SpriteBankShownCount is at least 1.
int SpriteBankFits(const uint8_t* bytes, uint32_t size);
