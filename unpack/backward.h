// The bit and byte reader of Atomik 3.5 and Speedpacker 3. Both read their
// streams backwards, each fetch taking the byte just below the one before,
// and mix whole bytes (literals, tables, lengths) with bits in one
// sequence. Bits come from a one-byte container whose lowest set bit is a
// marker: the bits above it are still to be used, the top one first, and a
// container of 0x80 is empty; when a bit is wanted from an empty one, the
// next byte is fetched as the new container, which gives 8 bits. The first
// container is fetched whole with the packer's own marker.
//
// The reader holds the current container's unused bits at the top of a
// 64-bit word, and fetches the next container only when a field wants more
// bits than it holds, so that every fetch comes in the stream's own order.
// A fetch below the stream's floor sets the sticky overrun flag and gives 0.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

struct BackwardBits {
    const uint8_t* base;
    uint32_t next;   // the next fetch takes base[next - 1]
    uint32_t floor;  // bytes [floor, next) are not yet fetched
    uint64_t bits;   // the container's unused bits, at the top
    unsigned held;   // how many
    int overrun;
};

inline uint8_t FetchBackward(BackwardBits* r)
{
    if (r->next > r->floor) return r->base[--r->next];
    r->overrun = 1;
    return 0;
}

// A reader of base[floor..end) whose first container is the byte first,
// already fetched. 0 when first is 0, which no packer writes.
inline int StartBackward(BackwardBits* r, const uint8_t* base, uint32_t floor, uint32_t end, uint8_t first)
{
    r->base = base;
    r->next = end;
    r->floor = floor;
    r->overrun = 0;
    r->held = 0;
    r->bits = 0;
    if (!first) return 0;
    // The data bits stand above the marker.
    r->held = 7 - (unsigned)__builtin_ctz(first);
    r->bits = (uint64_t)(first & (first - 1)) << 56;
    return 1;
}

// Takes n bits (0 to 16), the first one the most significant.
inline uint32_t TakeBackwardBits(BackwardBits* r, unsigned n)
{
    while (r->held < n) {
        r->bits |= (uint64_t)FetchBackward(r) << (56 - r->held);
        r->held += 8;
    }
    uint32_t value = (uint32_t)((r->bits >> 1) >> (63 - n));
    r->bits <<= n;
    r->held -= n;
    return value;
}

inline uint32_t TakeBackwardBit(BackwardBits* r)
{
    if (!r->held) {
        r->bits = (uint64_t)FetchBackward(r) << 56;
        r->held = 8;
    }
    uint32_t bit = (uint32_t)(r->bits >> 63);
    r->bits <<= 1;
    r->held--;
    return bit;
}

// The next 16 bits without taking them (the bytes they come from are read,
// not fetched), or fewer when the stream ends first, zeros after them.
inline uint32_t PeekBackward16(const BackwardBits* r)
{
    uint64_t look = r->bits;
    if (r->next >= r->floor + 2) {
        look |= ((uint64_t)r->base[r->next - 1] << 8 | r->base[r->next - 2]) << (48 - r->held);
    } else if (r->next > r->floor) {
        look |= (uint64_t)r->base[r->next - 1] << (56 - r->held);
    }
    return (uint32_t)(look >> 48);
}

// The next 64 bits without taking them, while at least 8 bytes are left to
// fetch (the caller checks): the held ones, then the bytes' bits.
inline uint64_t LookAhead64(const BackwardBits* r)
{
    uint64_t ahead;
    memcpy(&ahead, r->base + r->next - 8, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    ahead = __builtin_bswap64(ahead);
#endif
    // The byte fetched first is the highest one.
    return r->bits | (r->held ? ahead >> r->held : ahead);
}

// Takes used bits (at most 64) of those LookAhead64 gave: the held ones
// first, then whole containers, fetched now.
inline void TakeLookedBits(BackwardBits* r, unsigned used)
{
    if (used <= r->held) {
        r->bits <<= used;
        r->held -= used;
        return;
    }
    unsigned containers = (used - r->held + 7) >> 3;
    r->next -= containers;
    r->held = r->held + 8 * containers - used;
    // What is left of the last one.
    r->bits = (uint64_t)(uint8_t)(r->base[r->next] << (8 - r->held)) << 56;
}

// Takes n bits (0 to 8) as TakeBackwardBits does, without the check of the
// floor: the caller knows a byte is left to fetch.
inline uint32_t TakeBitsAhead(BackwardBits* r, unsigned n)
{
    if (r->held < n) {
        r->bits |= (uint64_t)r->base[--r->next] << (56 - r->held);
        r->held += 8;
    }
    uint32_t value = (uint32_t)((r->bits >> 1) >> (63 - n));
    r->bits <<= n;
    r->held -= n;
    return value;
}

// The number of leading 0 bits among the held ones.
inline unsigned HeldZeros(const BackwardBits* r)
{
    return (unsigned)__builtin_clzll(r->bits | (uint64_t)1 << (63 - r->held));
}

// The number of 0 bits before the next 1 bit, counting at most limit of
// them: the zeros are taken, and the 1 too when fewer than limit zeros
// came before it.
inline uint32_t TakeZeroRun(BackwardBits* r, uint32_t limit)
{
    uint32_t zeros = 0;
    for (;;) {
        if (!r->held) {
            if (r->next == r->floor) {
                r->overrun = 1;
                return zeros;
            }
            r->bits = (uint64_t)r->base[--r->next] << 56;
            r->held = 8;
        }
        unsigned seen = HeldZeros(r);
        if (seen >= limit - zeros) {
            unsigned take = limit - zeros;
            r->bits <<= take;
            r->held -= take;
            return limit;
        }
        if (seen < r->held) {
            r->bits <<= seen + 1;
            r->held -= seen + 1;
            return zeros + seen;
        }
        zeros += seen;
        r->bits = 0;
        r->held = 0;
    }
}

// The bytes not yet fetched.
inline uint32_t UnfetchedBytes(const BackwardBits* r) { return r->next - r->floor; }

// Copies count bytes below out + at from distance bytes further on, which
// the caller has checked lie inside the output. Pieces of 8 bytes may
// reach below the copy, where later tokens write, while they stay inside
// the output.
static inline void CopyBackward(uint8_t* out, uint32_t at, uint32_t count, uint32_t distance)
{
    uint8_t* to = out + at;
    if (count <= 8 && distance >= 8 && at >= 8) {
        // One piece, the commonest copy.
        memcpy(to - 8, to - 8 + distance, 8);
        return;
    }
    uint32_t whole = (count + 7) & ~7u;
    if (distance >= 8 && at >= whole) {
        // From the top down: each piece reads only bytes written before it.
        for (uint8_t* piece = to - 8; piece >= to - whole; piece -= 8) memcpy(piece, piece + distance, 8);
        return;
    }
    if (distance == 1 && at >= whole) {
        uint64_t eight = 0x0101010101010101ull * to[0];
        for (uint8_t* piece = to - 8; piece >= to - whole; piece -= 8) memcpy(piece, &eight, 8);
        return;
    }
    for (ptrdiff_t i = 1; i <= (ptrdiff_t)count; i++) to[-i] = to[(ptrdiff_t)distance - i];
}
