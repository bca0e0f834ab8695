// The bit and byte reader of Atomik 3.5 and Speedpacker 3. Both read their
// streams backwards, each fetch taking the byte just below the one before,
// and mix whole bytes (literals, tables, lengths) with bits in one
// sequence. Bits come from a one-byte container whose lowest set bit is a
// marker: the bits above it are still to be used, the top one first, and a
// container of 0x80 is empty. The first container is fetched whole with the
// packer's own marker; every later one is a whole byte, so it gives 8 bits.
//
// The reader keeps those bits in a 64-bit buffer: at its top the unused
// bits of the current container (count mod 8 of them), then whole bytes
// loaded ahead of need. A byte fetched whole is the first of those whole
// bytes: it is taken out from below the container's bits. Below the count
// the buffer holds zeros or the stream's next bits, so that loading them
// again changes nothing. A read below the stream's floor sets the sticky
// overrun flag and gives zeros.
#pragma once

#include <stdint.h>

struct BackwardBits {
    const uint8_t* base;
    uint32_t position;  // bytes [floor, position) are not yet in the buffer
    uint32_t floor;
    uint64_t bits;
    unsigned count;     // of bits in the buffer still to be used
    int overrun;
};

// Loads whole bytes below the bits held while there is room for them.
inline void RefillBackward(BackwardBits* r)
{
    if (r->count > 56) return;
    if (r->position - r->floor >= 8) {
        // Eight bytes at once, the one fetched first (the highest) on top.
        const uint8_t* p = r->base + r->position - 8;
        uint64_t eight = (uint64_t)p[7] << 56 | (uint64_t)p[6] << 48 | (uint64_t)p[5] << 40 | (uint64_t)p[4] << 32 |
                         (uint64_t)p[3] << 24 | (uint64_t)p[2] << 16 | (uint64_t)p[1] << 8 | p[0];
        unsigned whole = (64 - r->count) >> 3;
        r->bits |= eight >> r->count;
        r->position -= whole;
        r->count += 8 * whole;
        return;
    }
    while (r->count <= 56 && r->position > r->floor) {
        r->bits |= (uint64_t)r->base[--r->position] << (56 - r->count);
        r->count += 8;
    }
}

// A reader of base[floor..end) whose first container is the byte first,
// already fetched. 0 when first is 0, which no packer writes.
inline int StartBackward(BackwardBits* r, const uint8_t* base, uint32_t floor, uint32_t end, uint8_t first)
{
    r->base = base;
    r->position = end;
    r->floor = floor;
    r->overrun = 0;
    if (!first) return 0;
    // The data bits stand above the marker.
    r->count = 7 - (unsigned)__builtin_ctz(first);
    r->bits = (uint64_t)(first & (first - 1)) << 56;
    RefillBackward(r);
    return 1;
}

// Takes n bits (0 to 32), the first one the most significant.
inline uint32_t TakeBackwardBits(BackwardBits* r, unsigned n)
{
    if (r->count < n) {
        RefillBackward(r);
        if (r->count < n) {
            uint32_t rest = n ? (uint32_t)(r->bits >> (64 - n)) : 0;
            r->bits = 0;
            r->count = 0;
            r->overrun = 1;
            return rest;
        }
    }
    if (!n) return 0;
    uint32_t value = (uint32_t)(r->bits >> (64 - n));
    r->bits <<= n;
    r->count -= n;
    return value;
}

inline uint32_t TakeBackwardBit(BackwardBits* r)
{
    if (!r->count) {
        RefillBackward(r);
        if (!r->count) {
            r->overrun = 1;
            return 0;
        }
    }
    uint32_t bit = (uint32_t)(r->bits >> 63);
    r->bits <<= 1;
    r->count--;
    return bit;
}

// Fetches a whole byte: the next one after the current container.
inline uint8_t TakeBackwardByte(BackwardBits* r)
{
    unsigned held = r->count & 7;
    if (r->count < held + 8) {
        RefillBackward(r);
        if (r->count < held + 8) {
            r->overrun = 1;
            return 0;
        }
    }
    uint64_t kept = held ? r->bits & ~(~0ull >> held) : 0;
    uint8_t byte = (uint8_t)((r->bits << held) >> 56);
    r->bits = kept | ((r->bits << (held + 8)) >> held);
    r->count -= 8;
    return byte;
}

// Gives a bit back: it is the next bit taken. When the container held 7
// unused bits, they and the bit make a whole byte again, which takes the
// place of the byte fetched last and is fetched next; the buffer holds
// exactly that.
inline void GiveBackBit(BackwardBits* r, uint32_t bit)
{
    r->bits = (uint64_t)bit << 63 | r->bits >> 1;
    r->count++;
}

// The bytes not yet fetched, those loaded ahead of need included.
inline uint32_t UnfetchedBytes(const BackwardBits* r) { return r->position - r->floor + (r->count >> 3); }

// Drops n bits (0 to 64) the caller has looked at.
inline void DropBackwardBits(BackwardBits* r, unsigned n)
{
    r->bits = n < 64 ? r->bits << n : 0;
    r->count -= n;
}

// The number of 0 bits before the next 1 bit, counting at most limit of
// them: the zeros are taken, and the 1 too when fewer than limit zeros
// came before it.
inline uint32_t TakeZeroRun(BackwardBits* r, uint32_t limit)
{
    uint32_t zeros = 0;
    for (;;) {
        if (r->count < 57) RefillBackward(r);
        if (!r->count) {
            r->overrun = 1;
            return zeros;
        }
        uint32_t seen = r->bits ? (uint32_t)__builtin_clzll(r->bits) : 64;
        if (seen > r->count) seen = r->count;
        if (seen >= limit - zeros) {
            DropBackwardBits(r, limit - zeros);
            return limit;
        }
        zeros += seen;
        if (seen < r->count) {
            // The 1 bit.
            DropBackwardBits(r, seen + 1);
            return zeros;
        }
        r->bits = 0;
        r->count = 0;
    }
}
