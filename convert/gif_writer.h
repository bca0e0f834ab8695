// Animated GIF files of a sequence of pictures, through giflib.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "render/picture.h"

struct GifFileType;

// A GIF being written, one frame behind: a frame is written once the next
// one (or the end) gives its delay.
struct GifStream {
    GifFileType* gif;
    std::vector<uint8_t>* out;
    int loops;  // 1: the NETSCAPE2.0 block asks viewers to loop forever
    int started;
    Picture pending;          // the frame waiting for its delay
    uint64_t pendingStartMs;  // when it begins
    int hasPending;
    Picture shown;            // the last frame written, composed as a viewer shows it
    int hasShown;
    Picture global;           // the frame whose colours are the global colour table
    uint64_t writtenCs;       // hundredths written so far: the rounded start of the pending frame
    int frames;               // frames written
    std::string error;
};

// Starts a GIF that will hold frames of the first picture's size; loops 1
// makes it loop forever. Returns 1, or 0 with stream->error.
int BeginGif(GifStream* stream, std::vector<uint8_t>* out, int loops);
// Adds picture as the frame that begins at startMs (0 for the first; each
// later one later than the one before). A picture equal to the frame before
// only lengthens it. Returns 1, or 0 with stream->error (for example a
// picture of more than 256 colours).
int AddGifFrame(GifStream* stream, const Picture& picture, uint64_t startMs);
// Ends the last frame at endMs (at or before its start: it stays, with no
// delay) and closes the file. Returns 1, or 0 with stream->error. Frees
// giflib's state in any case.
int EndGif(GifStream* stream, uint64_t endMs);

// The delay of a frame from startMs to endMs in the GIF's hundredths of a
// second: each time is rounded to the nearest hundredth (halves up), and
// the delay is the difference, so that a loop keeps its length and no
// frame is more than 5 ms off.
unsigned GifDelayCs(uint64_t startMs, uint64_t endMs);
