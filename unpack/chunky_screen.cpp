// Screens stored chunky by Atomik 3.5 and Speedpacker 3: each group of 16
// low-resolution pixels (8 bytes) holds its pixels as nibbles, left to
// right, two to a byte, the high nibble first; a nibble's top bit is the
// pixel's plane 0 bit, its lowest the plane 3 bit. Unchunked, the group is
// the ST's four plane words, plane 0 first, bit 15 the leftmost pixel.
#include <string.h>

#include "unpack/packers.h"

// Each byte's bits at their places in the group's four plane words, read
// as one big-endian number; the eight bytes' places are OR-ed.
struct ChunkyPlaces {
    uint64_t of[8][256];
    constexpr ChunkyPlaces() : of()
    {
        for (int j = 0; j < 8; j++)
            for (int v = 0; v < 256; v++) {
                uint64_t places = 0;
                for (int b = 0; b < 8; b++) {
                    if (!((v >> b) & 1)) continue;
                    int pixel = 2 * j + (b < 4 ? 1 : 0);
                    int plane = 3 - (b & 3);
                    places |= (uint64_t)1 << (48 - 16 * plane + 15 - pixel);
                }
                of[j][v] = places;
            }
    }
};

static constexpr ChunkyPlaces kChunkyPlaces;

void UnchunkGroups(uint8_t* bytes, size_t groups)
{
    const ChunkyPlaces& t = kChunkyPlaces;
    for (uint8_t* g = bytes; g < bytes + groups * 8; g += 8) {
        uint64_t planes = t.of[0][g[0]] | t.of[1][g[1]] | t.of[2][g[2]] | t.of[3][g[3]] | t.of[4][g[4]] |
                          t.of[5][g[5]] | t.of[6][g[6]] | t.of[7][g[7]];
        // Stored with its highest byte first.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        planes = __builtin_bswap64(planes);
        memcpy(g, &planes, 8);
#else
        for (int i = 0; i < 8; i++) g[i] = (uint8_t)(planes >> (56 - 8 * i));
#endif
    }
}
