// NeoChrome animations (.ani): the decoder, its ticker, the loader's check
// and what the animation keeps while it plays.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/byte_reader.h"
#include "image/load_outcome.h"

enum {
    NEO_ANIMATION_HEADER_BYTES = 22,
    NEO_BACKGROUND_BYTES = 32128,  // a NeoChrome picture
    NEO_ANIMATION_UNIT_MS = 20,    // one step of the speed field
};

// The header as it is played (frame size without its 10, x and y with
// their 1 added back), and the two blocks the animation owns.
struct NeoAnimation {
    uint32_t width;        // bytes of one frame row (8 for every 16 pixels)
    uint32_t height;       // rows of a frame
    int32_t frameSize;     // the frame-size field less 10
    int32_t x, y;          // top-left pixel of the frame in the picture
    uint32_t frames;       // frames the header names
    uint32_t shownFrames;  // frames the file holds whole: the ones played
    unsigned frameInterval;
    // shownFrames frames of width x height bytes, converted to 4-bit
    // pixels; null while no animation is loaded.
    uint8_t* animationData;
    // The background picture's 32000 pixel bytes; null without one.
    uint8_t* backgroundPixels;
};

extern NeoAnimation neoAnimation;

// Plays the animation in file over the NeoChrome picture of the same name
// (currentPath with its last three characters replaced by "neo").
LoadOutcome DecodeNeoAnimation(ByteReader* file, int arg);
// The same with the background picture's bytes already read: background
// null (or not a 32128-byte picture) plays the frames over black with a
// grey palette.
void DecodeNeoAnimationWithBackground(ByteReader* file, ByteReader* background);
// Stop 0 draws the next frame over the background and re-arms the timer;
// stop 1 kills the animation's and the background's timers and frees both
// blocks.
void TickNeoAnimation(int stop);

// The frames of an animation file of size bytes that can be played: the
// header's count cut to the whole frames of width x height bytes that lie
// in the kept data (frames x frame size bytes, cut to the file). 0 for a
// file without a whole header, with zero frames, an empty frame or not one
// whole frame.
uint32_t NeoAnimationShownFrames(const uint8_t* bytes, uint32_t size);
// The loader's check: 1 when NeoAnimationShownFrames is at least 1.
int NeoAnimationFits(const uint8_t* bytes, uint32_t size);
