// The one spreading of bit-planes into pixels. A plane byte holds eight
// pixels, bit 7 the leftmost; spread, each pixel's bit lands where the
// pixel lies in memory, so that a picture's planes are joined by shifting
// plane p's spread left by p and or-ing them together:
//   bytes[b]    eight bytes of 0 or 1, one per pixel (8-bit indices);
//   nibbles[b]  the low bits of eight nibbles of a 4-bit row, pixel 2k in
//               the high nibble of byte k (the DIB's 4-bit layout).
// Read as a 64- or 32-bit word in the machine's byte order.
#pragma once

#include <stdint.h>

struct PlaneSpread {
    uint64_t bytes[256];
    uint32_t nibbles[256];
};

constexpr PlaneSpread MakePlaneSpread()
{
    PlaneSpread t = {};
    for (int b = 0; b < 256; b++)
        for (int i = 0; i < 8; i++) {
            if (!(b & (0x80 >> i))) continue;
            int nibbleBit = (i & 1) ? 0 : 4;  // even pixels take the high nibble
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            t.bytes[b] |= (uint64_t)1 << (8 * (7 - i));
            t.nibbles[b] |= (uint32_t)1 << (8 * (3 - i / 2) + nibbleBit);
#else
            t.bytes[b] |= (uint64_t)1 << (8 * i);
            t.nibbles[b] |= (uint32_t)1 << (8 * (i / 2) + nibbleBit);
#endif
        }
    return t;
}

// Built by the compiler: no code runs to make it.
inline constexpr PlaneSpread kPlaneSpread = MakePlaneSpread();
