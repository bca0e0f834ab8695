// The formats the program reads, one row each: how a file of the format is
// checked and decoded, and which animation timer its ticker answers. The
// loader's rules name a row; the timer routing and UnloadImage read the
// same rows. Adding a format is a file in formats/, a row here and a rule
// in the loader.
#pragma once

#include <stdint.h>

#include "image/byte_reader.h"
#include "image/display_image.h"
#include "image/load_outcome.h"

// ORDER: one value per row of kFormats (formats/format_table.cpp).
enum FormatId {
    FORMAT_DEGAS,
    FORMAT_DEGAS_ELITE,
    FORMAT_DEGAS_ELITE_PACKED,
    FORMAT_NEOCHROME,
    FORMAT_TINY,
    FORMAT_SPECTRUM_UNCOMPRESSED,
    FORMAT_SPECTRUM_COMPRESSED,
    FORMAT_SPECTRUM_SMOOSHED,
    FORMAT_ART_DIRECTOR,
    FORMAT_DOODLE,
    FORMAT_MURAL,
    FORMAT_MACPAINT,
    FORMAT_SPRITE_BANK,
    FORMAT_NEO_ANIMATION,
    FORMAT_CYBER_SEQUENCE,
    FORMAT_DEGAS_LARGE,
    FORMAT_GFA_ARTIST,
    FORMAT_GEM_IMAGE,
    FORMAT_IFF_ILBM,
    FORMAT_STAD,
    FORMAT_CRACKART,
    FORMAT_IMAGIC,
    FORMAT_PHOTOCHROME,
    FORMAT_MULTIPALETTE,
    FORMAT_QUANTUM_PAINT,
    FORMAT_PAINTWORKS,
    FORMAT_COMPUTEREYES,
    FORMAT_SPECTRUM_EXTENDED,
    FORMAT_COUNT,
};

struct FormatRow {
    const char* name;  // for messages and tools, e.g. "Degas"
    // The kind the decoder sets when the picture animates (ANIMATION_NONE
    // for a still format) and the window timer its ticker runs on (0: none).
    AnimationKind kind;
    unsigned timerId;
    // Builds the display image from the whole file. The loader has called
    // UnloadImage and set displayImage.fileBuffer to the same bytes; it
    // releases that buffer after the call unless keepsFile is 1. Null: the
    // format is not built in, and the loader refuses its files. Returns
    // what became of the picture.
    LoadOutcome (*decode)(ByteReader* file, int arg);
    // The format's own check, made before the shown picture is released: 0
    // refuses the file like no rule at all. Null accepts every file.
    int (*accepts)(const uint8_t* bytes, uint32_t size);
    // The ticker of timerId: stop 0 makes one step, stop 1 ends the
    // animation and frees what it keeps (UnloadImage calls it so for the
    // shown kind). Null for a still format.
    void (*tick)(int stop);
    // 1: the ticker reads displayImage.fileBuffer, which the decoder keeps
    // until UnloadImage releases it.
    int keepsFile;
    // The largest file the decoder can make use of, in bytes, so that a
    // larger file is refused before it is read. 0: the loader's size tests
    // already bound the format's files.
    uint32_t largestFile;
    // A check made after accepts, with the reason the status bar gives
    // when it refuses the file: null when the decoder can show it. Null
    // for a format that gives no reasons.
    const char* (*refusal)(const uint8_t* bytes, uint32_t size) = nullptr;
};

extern const FormatRow kFormats[FORMAT_COUNT];

// The row whose ticker answers timer id, or null.
const FormatRow* FormatForTimer(unsigned id);
// The row whose pictures animate as kind, or null (also for ANIMATION_NONE).
const FormatRow* FormatForKind(AnimationKind kind);
