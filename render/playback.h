// Playing a loaded picture's cycle or animation in virtual time: the host
// window keeps the armed timers, and each step fires the earliest due ones
// through the format's own ticker, so the states come in the order the
// window would show them, a background cycle under an animation included.
#pragma once

#include <stdint.h>

// Bounds for a loop that never repeats; 0 leaves a bound at its default.
struct PlaybackLimits {
    int maxFrames;
    uint64_t maxMs;
};

enum {
    PLAYBACK_DEFAULT_FRAMES = 3000,
    PLAYBACK_DEFAULT_MS = 600000,  // ten minutes: real sequences run past a minute
};

enum PlaybackEnd {
    PLAYBACK_STILL,     // no timer runs: one frame
    PLAYBACK_LOOPS,     // the states return to the first: frames are one loop
    PLAYBACK_STOPPED,   // the animation killed its timers, or settled on a state no tick changes: it plays once
    PLAYBACK_CUT,       // no return within the bounds: cut there
};

struct PlaybackLoop {
    PlaybackEnd end;
    int frames;        // states shown, the one at load included
    uint64_t lengthMs;  // time from load to the end of the last frame
    unsigned periodMs;  // period of the animation timer (of the first timer when none is the animation's)
};

// Runs the picture loaded just now until its states return to the one at
// load (a return counts once the next loop has matched the first state for
// state), until it stops or settles (a state other than the first that two
// more ticks leave as it is: the loop ends with it), or until the bounds. The display image is left
// at some later state: load the file again to play the loop.
void FindPlaybackLoop(const PlaybackLimits& limits, PlaybackLoop* loop);

// Plays loop.frames states of the picture loaded just now: calls show with
// the virtual time of each state, 0 for the state at load. Stops early
// when show returns 0. Returns 1 when every state was shown.
int PlayPlaybackLoop(const PlaybackLoop& loop, int (*show)(uint64_t timeMs, void* context), void* context);
