// Colour cycling: a range of palette entries that rotates by one place per
// timer tick. NeoChrome pictures and Tiny pictures with rotation parameters
// each run one such cycle; a step moves colour-table entries, never pixels.
#pragma once

#include <stdint.h>

#include "image/display_image.h"

// One running colour cycle over palette entries left..right (0-15).
struct ColourCycle {
    int left;
    int right;
    int direction;  // +1: colours move to the next higher entry, -1: lower
    int periodMs;
    // 1 from the decoder's start of the cycle until its ticker's stop; ticks
    // that arrive while it is 0 (posted before a stop) change nothing.
    int running;
};

// Reads a cycle as NeoChrome and Tiny store it: limits byte with the left
// limit in bits 4-7 and the right in bits 0-3; a signed speed byte whose
// sign is the direction (negative: -1) and whose size is the period in
// 20 ms units (0 asks for the timer's shortest interval).
void ReadColourCycle(ColourCycle* cycle, uint8_t limits, uint8_t speed);

// One step of cycle on the display image's palette. With left above right
// the step is a single copy: +1 copies entry right into left, -1 entry left
// into right. Limits outside 0-15 change nothing.
void RotatePaletteRange(const ColourCycle& cycle);

// Starts cycle as read from limits and speed on window timer timerId: the
// timer's id goes to animationTimer and kind to animationKind.
void StartColourCycle(ColourCycle* cycle, uint8_t limits, uint8_t speed, unsigned timerId, AnimationKind kind);

// The ticker of a cycle on timer timerId. stop 0: re-arms the timer with
// the cycle's period, rotates the range once and repaints; the re-armed id
// goes to animationTimer only while the shown picture's kind is kind (a
// NeoChrome cycle may run under the animation it is the background of).
// stop 1: kills the timer and ends the cycle, so that a tick still posted
// finds it stopped and leaves the next picture alone.
void TickColourCycle(ColourCycle* cycle, unsigned timerId, AnimationKind kind, int stop);
