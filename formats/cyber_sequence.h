// Cyber Paint sequences (.seq): the decoder, the frame ticker and the steps
// between them, with the record of the frames kept while a sequence plays.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/byte_reader.h"
#include "image/load_outcome.h"

enum {
    CYBER_FILE_HEADER_BYTES = 128,
    CYBER_FRAME_HEADER_BYTES = 128,
    CYBER_SCREEN_WIDTH = 320,
    CYBER_SCREEN_HEIGHT = 200,
    // One speed unit is 40 ms; a speed of 0 ("as fast as it goes") asks for
    // no pause, which a window timer raises to its shortest interval, 10 ms,
    // as for a NeoChrome cycle of speed 0.
    CYBER_SPEED_UNIT_MS = 40,
    CYBER_MIN_DELAY_MS = 10,
};

// The kept frames may not take more than this (about 2000 whole screens;
// real sequences take a few megabytes at most). Frames past it are dropped.
const uint64_t CYBER_MAX_SEQUENCE_BYTES = 64ull << 20;

// The shape of one frame, read from its 128-byte header.
struct CyberGeometry {
    uint16_t x, y, width, height;
    uint32_t rowPixels;     // width rounded up to a multiple of 16
    uint32_t unpackedSize;  // rowPixels * height / 2: the frame at 4 bits per pixel
    // 1: width and height above 0 and no larger than the screen. Any other
    // frame draws nothing and keeps no pixels (slotSize 0).
    int drawn;
    uint32_t slotSize;  // bytes kept after the frame's header in sequenceData
};

// The sequence while it plays. sequenceData holds the file's 128-byte
// header, its table of longs, then every kept frame as its 128-byte header
// followed by slotSize bytes of 4-bit pixels (rows of rowPixels / 2 bytes).
struct CyberSequence {
    uint8_t* sequenceData;  // null when no sequence is loaded
    size_t size;
    uint32_t frames;        // frames kept: those whose header lies in the file
    size_t firstFrame;      // offset of frame 0 in sequenceData
    unsigned delayMs;       // timer period
    // Where frame cursorFrame starts, so that a tick need not step over
    // every frame before it.
    int32_t cursorFrame;
    size_t cursorOffset;
};

extern CyberSequence cyberSequence;

// The timer period for the speed byte: read as signed, times 40, kept as an
// unsigned 16-bit number of milliseconds (0xFF gives 65496), and never less
// than CYBER_MIN_DELAY_MS.
unsigned CyberDelayMs(uint8_t speed);

// The geometry of a frame from its 128-byte header.
CyberGeometry CyberFrameGeometry(const uint8_t* frameHeader);

// The loader's check: 1 when at least one frame header lies in the file.
int CyberSequenceFits(const uint8_t* bytes, uint32_t size);

// Builds the 320 x 200 picture, keeps every frame unpacked and shows frame 0
// with its timer running. Accepts any bytes; with no frame in the file it
// shows a cleared screen that does not animate.
LoadOutcome DecodeCyberSequence(ByteReader* file, int arg);

// Turns a compressed frame's data (its stored length, cut to the file) into
// g.unpackedSize bytes of 4-bit pixels in slot, using work (as large) beside
// it. Data that ends early leaves the rest of the frame colour 0.
void UnpackCyberFrame(ByteReader* data, const CyberGeometry& g, uint8_t* slot, uint8_t* work);

// Draws a kept frame (its header and its pixels) into the display image,
// clipped to the 320 x 200 screen: operation 0 clears the screen and
// replaces it, any other operation combines by exclusive-or.
void DrawCyberFrame(const uint8_t* frameHeader, const uint8_t* pixels);

// stop 0: shows the next frame and re-arms the timer; stop 1: frees the
// kept frames and kills the timer.
void TickCyberSequence(int stop);
