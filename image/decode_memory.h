// The one way a decoder asks for memory. Sizes that come from a file
// (frames x frame size, width x height / 2, 38 + N x S) are multiplied in a
// 64-bit type, checked for overflow and held against one cap before any
// block is asked for, so that a size a refusal let through by mistake can
// neither wrap around to a small block nor take the machine's memory.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// The most one block of a decoder may take. The largest picture of any
// format read here (a GEM Image of 32767 x 32767 true-colour pixels aside,
// which no machine of its time could hold) needs a few MiB; the cap leaves
// room for long animations kept whole and stays well inside the address
// space of a 32-bit Windows process.
const uint64_t DECODE_MEMORY_CAP = 512ull << 20;

enum AllocateFill { ALLOCATE_UNFILLED = 0, ALLOCATE_ZEROED = 1 };

// Returns a block of count * size + extra bytes (at least one byte), zeroed
// when fill asks for it, to be released with free(). Returns null when the
// product overflows, passes DECODE_MEMORY_CAP, or no block can be had.
inline void* AllocateDecodeMemory(uint64_t count, uint64_t size, uint64_t extra, AllocateFill fill)
{
    if (size && count > DECODE_MEMORY_CAP / size) return nullptr;
    uint64_t total = count * size;
    if (extra > DECODE_MEMORY_CAP - total) return nullptr;
    total += extra;
    if (total == 0) total = 1;
    if (fill == ALLOCATE_ZEROED) return calloc((size_t)total, 1);
    return malloc((size_t)total);
}
