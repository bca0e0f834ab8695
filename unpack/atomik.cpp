// Atomik 3.5, by Altair: "ATM5", the unpacked length U and the number of
// stream bytes P (big-endian longs), then the stream. The stream is read
// from its end backwards (see unpack/backward.h) and fills the output from
// its end. Its last byte is the number of screens stored in chunky order,
// the byte before it the first container; then come blocks, each a header
// (a bit for the low-nibble offset coding and its byte p, a bit for a table
// of 16 frequent bytes and the table, the length threshold N, the block's
// length as two bytes) and the tokens that fill it:
//   0 + a byte                   a literal
//   1 + a length code L          L = 0 zeros then 1 up to N; N + 1 zeros
//                                and 4, 8 or 14 bits for the longer ones
//     L = 0, then 1 + 4 bits     one byte: a table entry, or without a
//                                table the byte before less -8..7
//     L = 0, then 0              a copy of 2 bytes, offset class in 2 bits
//     L >= 1                     a copy of L + 2, offset class in 3 bits
// An offset class gives a width and a base; with the low-nibble coding the
// offset's last 4 bits are coded apart. The stream ends with the block that
// fetches its first byte. Output that was stored chunky ends in a table of
// the screens' offsets (longs), which the packer added: the original file
// is the output without it.
#include <string.h>

#include "unpack/backward.h"
#include "unpack/packers.h"

enum { ATOMIK_HEADER = 12, ATOMIK_LONGEST_BLOCK = 32767 };

int ReadAtomikHeader(const uint8_t* bytes, uint32_t available, uint32_t* blockLength, uint32_t* unpackedLength)
{
    if (available < ATOMIK_HEADER) return 0;
    uint32_t unpacked = BigEndian32(bytes + 4), packed = BigEndian32(bytes + 8);
    // The picture count, the first container, N and a block length.
    if (unpacked == 0 || packed < 5 || packed > available - ATOMIK_HEADER) return 0;
    *blockLength = ATOMIK_HEADER + packed;
    *unpackedLength = unpacked;
    return 1;
}

// The offset classes: the width of the offset field and its base.
static const uint8_t kOffsetWidths[8] = {5, 6, 8, 9, 10, 11, 12, 13};
static const uint16_t kOffsetBases[8] = {0, 32, 96, 352, 864, 1888, 3936, 8032};

void MakeNibbleList(uint32_t p, uint8_t list[8])
{
    // The seven smallest odd nibbles other than p, as list[1..7].
    int n = 1;
    for (uint32_t odd = 1; odd <= 15 && n <= 7; odd += 2)
        if (odd != p) list[n++] = (uint8_t)odd;
    list[0] = 0;
}

// One block's coding.
struct AtomikBlock {
    int nibbles;  // the low-nibble offset coding is on
    uint32_t p;
    uint8_t list[8];
    int hasTable;
    uint8_t table[16];
    uint32_t threshold;  // N
};

// An offset field of class c, its low nibble coded apart when the block
// says so.
static inline uint32_t TakeOffset(BackwardBits* r, const AtomikBlock& b, uint32_t c)
{
    unsigned width = kOffsetWidths[c];
    if (!b.nibbles) return TakeBackwardBits(r, width);
    uint32_t high = TakeBackwardBits(r, width - 4);
    uint32_t q = TakeBackwardBits(r, 3), nibble;
    if (q <= 6) nibble = b.list[q + 1];
    else if (!TakeBackwardBit(r)) nibble = b.p;
    else nibble = 2 * TakeBackwardBits(r, 3);
    return high << 4 | nibble;
}

// The largest length threshold whose longest copy codes fit in 64 bits:
// N + 1 zeros, 26 bits of escape, a bit, 3 bits of class, 13 of offset and
// 7 of low nibble.
enum { FAST_THRESHOLD = 13 };

// Reads a token after its flag bit 1 (a copy or a one-byte token) from the
// next 64 bits, read ahead of their containers' fetching and taken as a
// whole when the token is known. 1 when it fits the block.
static inline int FastCopy(BackwardBits* r, const AtomikBlock& b, uint8_t* out, uint32_t unpackedLength,
                           uint32_t* position, uint32_t end)
{
    uint64_t look = LookAhead64(r);
    uint32_t n = b.threshold, at = *position, length, c;
    unsigned used = (unsigned)__builtin_clzll(look | 1);
    if (used <= n) {
        length = used;
        used++;
    } else {
        used = n + 1;
        uint32_t v = (uint32_t)((look << used) >> 60);
        used += 4;
        if (v) {
            length = n + v;
        } else {
            v = (uint32_t)((look << used) >> 56);
            used += 8;
            if (v) {
                length = n + 15 + v;
            } else {
                length = n + 270 + (uint32_t)((look << used) >> 50);
                used += 14;
            }
        }
    }
    if (length == 0) {
        uint32_t flag = (uint32_t)((look << used) >> 63);
        used++;
        if (flag) {
            uint32_t v = (uint32_t)((look << used) >> 60);
            used += 4;
            uint8_t byte;
            if (b.hasTable) {
                byte = b.table[v];
            } else {
                if (at == unpackedLength) return 0;
                byte = (uint8_t)(out[at] - (v <= 7 ? (int)v : (int)v - 16));
            }
            out[--at] = byte;
            goto taken;
        }
        length = 2;
        c = (uint32_t)((look << used) >> 62);
        used += 2;
    } else {
        length += 2;
        c = (uint32_t)((look << used) >> 61);
        used += 3;
    }
    {
        unsigned width = kOffsetWidths[c];
        uint32_t v;
        if (!b.nibbles) {
            v = (uint32_t)((look << used) >> (64 - width));
            used += width;
        } else {
            uint32_t high = (uint32_t)((look << used) >> (68 - width));
            used += width - 4;
            uint32_t q = (uint32_t)((look << used) >> 61), nibble;
            used += 3;
            if (q <= 6) {
                nibble = b.list[q + 1];
            } else if (!((look << used) >> 63)) {
                nibble = b.p;
                used++;
            } else {
                nibble = 2 * (uint32_t)((look << (used + 1)) >> 61);
                used += 4;
            }
            v = high << 4 | nibble;
        }
        uint32_t distance = kOffsetBases[c] + v + 1;
        if (length > at - end || distance > unpackedLength - at) return 0;
        CopyBackward(out, at, length, distance);
        at -= length;
    }
taken:
    TakeLookedBits(r, used);
    *position = at;
    return 1;
}

// Unpacks the tokens of one block, from out[at] down to out[end]. 1 when
// they fill it exactly.
static int UnpackAtomikTokens(BackwardBits* r, const AtomikBlock& b, uint8_t* out, uint32_t unpackedLength,
                              uint32_t* position, uint32_t end)
{
    uint32_t at = *position;
    while (at > end && !r->overrun) {
        if (!r->held) {
            r->bits = (uint64_t)FetchBackward(r) << 56;
            r->held = 8;
        }
        unsigned literals = HeldZeros(r);
        if (literals) {
            // A run of literals, each a 0 bit of the container and a byte
            // fetched; the next container comes after them.
            if (literals > at - end) literals = at - end;
            if (literals > UnfetchedBytes(r)) {
                r->overrun = 1;
                break;
            }
            r->bits <<= literals;
            r->held -= literals;
            r->next -= literals;
            if (at >= 8 && r->next >= 8 - literals) memcpy(out + at - 8, r->base + r->next + literals - 8, 8);
            else memcpy(out + at - literals, r->base + r->next, literals);
            at -= literals;
            continue;
        }
        r->bits <<= 1;
        r->held--;
        if (b.threshold <= FAST_THRESHOLD && r->next >= r->floor + 8) {
            // A copy's codes are bits alone, at most 64 of them.
            if (!FastCopy(r, b, out, unpackedLength, &at, end)) return 0;
            continue;
        }
        uint32_t length = TakeZeroRun(r, b.threshold + 1);
        if (length == b.threshold + 1) {
            uint32_t v = TakeBackwardBits(r, 4);
            if (v) length = b.threshold + v;
            else if ((v = TakeBackwardBits(r, 8)) != 0) length = b.threshold + 15 + v;
            else length = b.threshold + 270 + TakeBackwardBits(r, 14);
        }
        uint32_t c;
        if (length == 0) {
            if (TakeBackwardBit(r)) {
                uint32_t v = TakeBackwardBits(r, 4);
                uint8_t byte;
                if (b.hasTable) {
                    byte = b.table[v];
                } else {
                    // A change from the byte before, which must exist.
                    if (at == unpackedLength) return 0;
                    byte = (uint8_t)(out[at] - (v <= 7 ? (int)v : (int)v - 16));
                }
                out[--at] = byte;
                continue;
            }
            length = 2;
            c = TakeBackwardBits(r, 2);
        } else {
            length += 2;
            c = TakeBackwardBits(r, 3);
        }
        uint32_t distance = kOffsetBases[c] + TakeOffset(r, b, c) + 1;
        if (r->overrun || length > at - end || distance > unpackedLength - at) return 0;
        CopyBackward(out, at, length, distance);
        at -= length;
    }
    *position = at;
    return !r->overrun;
}

UnpackResult UnpackAtomikBlock(const uint8_t* bytes, uint32_t blockLength, uint8_t* out, uint32_t unpackedLength,
                               uint32_t* kept)
{
    // "ATOM", the older versions, use other streams under one name.
    if (bytes[3] != '5') return UNPACK_UNSUPPORTED;
    uint32_t pictures = bytes[blockLength - 1];
    BackwardBits r;
    if (!StartBackward(&r, bytes, ATOMIK_HEADER, blockLength - 2, bytes[blockLength - 2])) return UNPACK_DAMAGED;
    uint32_t at = unpackedLength;
    for (;;) {
        AtomikBlock b;
        b.nibbles = (int)TakeBackwardBit(&r);
        b.p = 0;
        if (b.nibbles) {
            b.p = FetchBackward(&r);
            MakeNibbleList(b.p, b.list);
        }
        b.hasTable = (int)TakeBackwardBit(&r);
        if (b.hasTable)
            for (uint8_t& entry : b.table) entry = FetchBackward(&r);
        b.threshold = FetchBackward(&r);
        uint32_t length = (uint32_t)FetchBackward(&r) << 8;
        length |= FetchBackward(&r);
        if (r.overrun || length == 0 || length > ATOMIK_LONGEST_BLOCK || length > at) return UNPACK_DAMAGED;
        if (!UnpackAtomikTokens(&r, b, out, unpackedLength, &at, at - length)) return UNPACK_DAMAGED;
        // The stream ends with the block that fetched its first byte, and
        // the blocks fill the output exactly.
        int used = UnfetchedBytes(&r) == 0;
        if (used != (at == 0)) return UNPACK_DAMAGED;
        if (used) break;
    }
    // The screens stored chunky: their offsets are the output's last longs,
    // the last one applied first.
    if ((uint64_t)pictures * 4 > unpackedLength) return UNPACK_DAMAGED;
    uint32_t original = unpackedLength - pictures * 4;
    for (uint32_t i = 1; i <= pictures; i++) {
        uint32_t offset = BigEndian32(out + unpackedLength - 4 * i);
        if ((offset & 1) || offset > original || original - offset < CHUNKY_SCREEN_BYTES) return UNPACK_DAMAGED;
        UnchunkGroups(out + offset, CHUNKY_SCREEN_BYTES / 8);
    }
    *kept = original;
    return UNPACK_DONE;
}
