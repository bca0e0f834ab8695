// Pack-Ice, by Axe of Delight (later of Superior). A block is "ICE!" (2.3
// and 2.4) or "Ice!" (2.0 to 2.2), the block's whole length and the
// unpacked length (big-endian longs), then the packed stream, which is read
// from the block's end towards its header while the output is filled from
// its end. The stream mixes bits and whole bytes: bits come from a
// container, a byte (2.2 to 2.4) or a long (2.0, 2.1), taken from the
// stream when the one before is used up and read from its top bit down; a
// marker bit below the last bit of data tells the container is empty (the
// first container carries the packer's own marker). Literal bytes are
// taken straight from the stream.
//
// The stream alternates a run of literals and a copy of earlier output:
// - a run: bit 0 for none; else bit 0 for 1 byte; else 2 bits (2..4, all
//   ones going on), 2 bits (5..7), 3 bits (8..14), 8 bits (15..269) and 15
//   bits (270 up). The block is done when the output is full after a run.
// - a copy: up to four 1 bits choose its length: 0: 2 bytes, 10: 3, 110 +
//   1 bit: 4..5, 1110 + 2 bits: 6..9, 1111 + 10 bits: 10..1033. A copy of 2
//   takes 1 bit then 6 bits (offset 0..63) or 9 bits (64..575); a longer
//   one takes 0 + 8 bits (32..287), 10 + 5 bits (0..31) or 11 + 12 bits
//   (288..4383). The copy starts offset + length bytes further on in the
//   output. The byte-container versions count every offset one lower, and
//   an offset of -1 (from the 5-bit range) then means the byte just written.
//
// After the stream a 1 bit says the picture filter was used: then a 1 bit
// and 16 bits give the filtered 8-byte groups less one, else they are 4000
// (a 32000-byte screen). The filtered groups are the last ones of the
// output; see UnfilterGroup. Those last bits may run on into the header, as
// the packer's own unpacker reads it.
#include <stddef.h>
#include <string.h>

#include "unpack/packers.h"

enum { ICE_HEADER = 12 };

int ReadIceHeader(const uint8_t* bytes, uint32_t available, uint32_t* blockLength, uint32_t* unpackedLength)
{
    if (available < ICE_HEADER + 1) return 0;
    uint32_t length = BigEndian32(bytes + 4);
    if (length <= ICE_HEADER || length > available) return 0;
    *blockLength = length;
    *unpackedLength = BigEndian32(bytes + 8);
    return 1;
}

// The stream's bits are read through a 64-bit buffer, its top count bits
// the ones still to be read. Whole containers are loaded into it ahead of
// need, several at a time; a literal run takes its bytes from where the
// packer's own unpacker stands, so before one the containers not yet begun
// are given back to the stream. Below the count the buffer holds zeros or
// the stream's next bits, so that loading them again changes nothing.
template <int LONGS, uint32_t FLOOR = ICE_HEADER>
struct IceReader {
    enum { CONTAINER_BYTES = LONGS ? 4 : 1, CONTAINER_BITS = 8 * CONTAINER_BYTES };
    const uint8_t* base;
    uint32_t position;  // bytes [FLOOR, position) are still in the stream
    uint64_t bits;
    unsigned count;
    int overrun;

    // Where the packer's unpacker stands: before the containers not begun.
    uint32_t Standing() const { return position + (uint32_t)(count / CONTAINER_BITS) * CONTAINER_BYTES; }

    void Refill()
    {
        if (LONGS) {
            if (count <= 32 && position - FLOOR >= 4) {
                position -= 4;
                const uint8_t* p = base + position;
                uint64_t word = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
                bits |= word << (32 - count);
                count += 32;
            }
        } else if (count > 56) {
            return;
        } else if (position - FLOOR >= 8) {
            // Eight bytes at once, the one read first (the highest) on top.
            const uint8_t* p = base + position - 8;
            uint64_t eight = (uint64_t)p[7] << 56 | (uint64_t)p[6] << 48 | (uint64_t)p[5] << 40 |
                             (uint64_t)p[4] << 32 | (uint64_t)p[3] << 24 | (uint64_t)p[2] << 16 |
                             (uint64_t)p[1] << 8 | p[0];
            unsigned whole = (64 - count) >> 3;
            bits |= eight >> count;
            position -= (uint32_t)whole;
            count += 8 * whole;
        } else {
            while (count <= 56 && position > FLOOR) {
                bits |= (uint64_t)base[--position] << (56 - count);
                count += 8;
            }
        }
    }

    // Takes n bits (1 to 32). Past the stream's floor the missing bits read
    // as zeros and overrun is set.
    uint32_t Take(unsigned n)
    {
        if (count < n) {
            Refill();
            if (count < n) {
                uint64_t rest = bits;
                bits = 0;
                count = 0;
                overrun = 1;
                return (uint32_t)(rest >> (64 - n));
            }
        }
        uint32_t value = (uint32_t)(bits >> (64 - n));
        bits <<= n;
        count -= n;
        return value;
    }

    // Drops n bits the caller has looked at.
    void Drop(unsigned n)
    {
        bits <<= n;
        count -= n;
    }

    // Gives the containers not begun back to the stream.
    void Stand()
    {
        position = Standing();
        count %= CONTAINER_BITS;
        bits = count ? bits & ~(~0ull >> count) : 0;
    }
};

// The first container is taken as it stands: its lowest set bit is the
// packer's marker, and only the bits above it are data.
template <int LONGS>
static void TakeFirstContainer(IceReader<LONGS>* r)
{
    uint32_t bytes = LONGS ? 4 : 1;
    if (r->position - ICE_HEADER < bytes) {
        r->overrun = 1;
        r->position = ICE_HEADER;
        return;
    }
    r->position -= bytes;
    const uint8_t* p = r->base + r->position;
    uint64_t first = LONGS ? (uint64_t)((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]) << 32
                           : (uint64_t)p[0] << 56;
    r->count = first ? 63 - __builtin_ctzll(first) : 0;
    r->bits = r->count ? first & ~(~0ull >> r->count) : 0;
}

// The codes that fit in a few bits, read from one look at the buffer: the
// value and the bits the code takes (0 for the longer forms).
struct IceCode {
    uint16_t value;
    uint8_t length;
};

// A literal flag and the count after it: 0 is no run; 1 then 0 one
// literal; 1 then 1 + 2 bits 2..4; then 2 bits 5..7; then 3 bits 8..14 (all
// ones going on); 10 bits at most. Length 0: the count goes on.
struct LiteralCodes {
    IceCode of[1024];
    constexpr LiteralCodes() : of()
    {
        for (int v = 0; v < 1024; v++) {
            IceCode c = {0, 0};
            if (!(v & 0x200)) c = {0, 1};
            else if (!(v & 0x100)) c = {1, 2};
            else if (((v >> 6) & 3) != 3) c = {(uint16_t)(2 + ((v >> 6) & 3)), 4};
            else if (((v >> 4) & 3) != 3) c = {(uint16_t)(5 + ((v >> 4) & 3)), 6};
            else if (((v >> 1) & 7) != 7) c = {(uint16_t)(8 + ((v >> 1) & 7)), 9};
            of[v] = c;
        }
    }
};

// A copy's length code and the start of its offset code, from the top 8
// bits: the length, the bits both prefixes take, and the offset's number
// of bits and base. A prefix of 0: the length goes on past 8 bits.
struct CopyCode {
    uint8_t length, prefix, extra, spare;
    uint16_t base, spare2;
};

struct CopyCodes {
    CopyCode of[256];
    constexpr CopyCodes() : of()
    {
        for (int v = 0; v < 256; v++) {
            int n = 0, bits = 0;
            if (!(v & 0x80)) n = 2, bits = 1;
            else if (!(v & 0x40)) n = 3, bits = 2;
            else if (!(v & 0x20)) n = 4 + ((v >> 4) & 1), bits = 4;
            else if (!(v & 0x10)) n = 6 + ((v >> 2) & 3), bits = 6;
            CopyCode c = {0, 0, 0, 0, 0, 0};
            if (bits) {
                int next = (v << bits) & 0xFF;  // the bits after the length code
                int prefix = 0, extra = 0, base = 0;
                if (n == 2) prefix = 1, extra = next & 0x80 ? 9 : 6, base = next & 0x80 ? 64 : 0;
                else if (!(next & 0x80)) prefix = 1, extra = 8, base = 32;
                else if (!(next & 0x40)) prefix = 2, extra = 5, base = 0;
                else prefix = 2, extra = 12, base = 288;
                c = {(uint8_t)n, (uint8_t)(bits + prefix), (uint8_t)extra, 0, (uint16_t)base, 0};
            }
            of[v] = c;
        }
    }
};

static constexpr CopyCodes kCopyCodes;

// The offset of a copy longer than 2, by its first two bits: the bits of
// the code in all, the number's mask, and its base.
struct OffsetCode {
    uint16_t length, mask, base;
};
static const OffsetCode kOffsetCodes[4] = {{9, 0xFF, 32}, {9, 0xFF, 32}, {7, 0x1F, 0}, {14, 0xFFF, 288}};

static constexpr LiteralCodes kLiteralCodes;

// The number of literals after a flag of 1, bit by bit.
template <int LONGS>
static uint32_t LiteralCount(IceReader<LONGS>* r)
{
    if (!r->Take(1)) return 1;
    uint32_t value = r->Take(2);
    if (value != 3) return 2 + value;
    value = r->Take(2);
    if (value != 3) return 5 + value;
    value = r->Take(3);
    if (value != 7) return 8 + value;
    value = r->Take(8);
    if (value != 255) return 15 + value;
    return 270 + r->Take(15);
}

// The number of literals after a flag of 1 (0 for a flag of 0), from one
// look at the buffer, which holds at least the longest code, 32 bits.
template <int LONGS>
static inline uint32_t LiteralRun(IceReader<LONGS>* r)
{
    uint64_t b = r->bits;
    IceCode c = kLiteralCodes.of[b >> 54];
    uint32_t n = c.value;
    unsigned used = c.length;
    if (!used) {
        uint32_t byte = (uint32_t)(b >> 47) & 255;
        if (byte != 255) {
            n = 15 + byte;
            used = 17;
        } else {
            n = 270 + ((uint32_t)(b >> 32) & 0x7FFF);
            used = 32;
        }
    }
    r->bits = b << used;
    r->count -= used;
    return n;
}

// One copy: its length and distance (offset + length). The byte-container
// versions count offsets one lower.
template <int LONGS>
static void ReadCopy(IceReader<LONGS>* r, uint32_t* length, uint32_t* distance)
{
    uint32_t n;
    int32_t offset;
    if (r->count >= 28) {
        // The longest copy code, 14 bits of length and 14 of offset.
        uint64_t b = r->bits;
        CopyCode c = kCopyCodes.of[b >> 56];
        unsigned used;
        if (c.prefix) {
            n = c.length;
            offset = (int32_t)((uint32_t)((b << c.prefix) >> (64 - c.extra)) + c.base);
            used = c.prefix + c.extra;
        } else {
            n = 10 + ((uint32_t)(b >> 50) & 0x3FF);
            uint64_t rest = b << 14;
            const OffsetCode& o = kOffsetCodes[rest >> 62];
            offset = (int32_t)(((uint32_t)(rest >> (64 - o.length)) & o.mask) + o.base);
            used = 14 + o.length;
        }
        r->bits = b << used;
        r->count -= used;
    } else {
        int ones = 0;
        while (ones < 4 && r->Take(1)) ones++;
        static const uint16_t kLengthBases[] = {2, 3, 4, 6, 10};
        static const uint8_t kLengthBits[] = {0, 0, 1, 2, 10};
        n = kLengthBases[ones] + (kLengthBits[ones] ? r->Take(kLengthBits[ones]) : 0);
        if (n == 2) {
            offset = r->Take(1) ? (int32_t)r->Take(9) + 64 : (int32_t)r->Take(6);
        } else {
            int range = 0;
            while (range < 2 && r->Take(1)) range++;
            static const uint8_t kOffsetBits[] = {8, 5, 12};
            static const uint16_t kOffsetBases[] = {32, 0, 288};
            offset = (int32_t)r->Take(kOffsetBits[range]) + kOffsetBases[range];
        }
    }
    if (!LONGS) offset -= 1;
    *length = n;
    *distance = offset < 0 ? 1 : (uint32_t)offset + n;
}

// Copies count bytes below to from distance bytes further on, which the
// caller has checked lie inside the output; below lie room more bytes of
// it, still to be written.
static inline void CopyWithin(uint8_t* to, uint32_t count, uint32_t distance, uint32_t room)
{
    if (distance >= 8 && room + count >= 8) {
        // Eight bytes at a time from the top down: each piece reads only
        // bytes above it, written before it. The last piece may reach below
        // the copy, where later runs write.
        memcpy(to - 8, to - 8 + distance, 8);
        if (count <= 8) return;
        if (room + count >= ((count + 7) & ~7u)) {
            uint8_t* piece = to - 8;
            uint8_t* end = to - count;
            do {
                piece -= 8;
                memcpy(piece, piece + distance, 8);
            } while (piece > end);
            return;
        }
        to -= 8;
        count -= 8;
    } else if (distance == 1) {
        memset(to - count, to[0], count);
        return;
    }
    // The copy overlaps what it writes (or reaches the output's start):
    // byte by byte, as the packer meant.
    for (ptrdiff_t i = 1; i <= (ptrdiff_t)count; i++) to[-i] = to[(ptrdiff_t)distance - i];
}

// The picture filter stored each group of 16 low-resolution pixels (four
// plane words) as 4-bit pixels, four to a word, the group's last word
// holding its leftmost four, each pixel's top bit its plane 0 bit.
//
// Each byte of a group holds two pixels: byte 2w + h the pixels 4 (3 - w)
// + 2h and the one after it, high nibble first, plane 0 in each nibble's
// top bit. Pixel k's plane p bit goes to bit 15 - k of plane word p. The
// table gives each byte's bits at their places in the group's four plane
// words, read as one big-endian number; the eight bytes' places are OR-ed.
struct GroupPlaces {
    uint64_t of[8][256];
    constexpr GroupPlaces() : of()
    {
        for (int j = 0; j < 8; j++)
            for (int v = 0; v < 256; v++) {
                uint64_t places = 0;
                for (int b = 0; b < 8; b++) {
                    if (!((v >> b) & 1)) continue;
                    int k = 4 * (3 - j / 2) + 2 * (j & 1) + (b < 4 ? 1 : 0);
                    int p = 3 - (b & 3);
                    places |= (uint64_t)1 << (48 - 16 * p + 15 - k);
                }
                of[j][v] = places;
            }
    }
};

static constexpr GroupPlaces kGroupPlaces;

// Turns a group back into its four plane words.
static inline void UnfilterGroup(uint8_t* group)
{
    const GroupPlaces& t = kGroupPlaces;
    uint64_t planes = t.of[0][group[0]] | t.of[1][group[1]] | t.of[2][group[2]] | t.of[3][group[3]] |
                      t.of[4][group[4]] | t.of[5][group[5]] | t.of[6][group[6]] | t.of[7][group[7]];
    // Stored with its highest byte first.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    planes = __builtin_bswap64(planes);
    memcpy(group, &planes, 8);
#else
    for (int i = 0; i < 8; i++) group[i] = (uint8_t)(planes >> (56 - 8 * i));
#endif
}

// Unpacks with one container width. 1 when the stream fills the output
// exactly and every packed byte is used.
template <int LONGS>
static int UnpackIceStream(const uint8_t* bytes, uint32_t blockLength, uint8_t* out, uint32_t unpackedLength)
{
    IceReader<LONGS> r = {bytes, blockLength, 0, 0, 0};
    TakeFirstContainer(&r);
    // The output is filled from its end: at is the number of bytes still
    // to be written at its start.
    uint32_t at = unpackedLength;
    for (;;) {
        // A literal run's flag and count, or a copy's codes, take at most
        // 32 bits: the buffer is topped up before either when it holds fewer.
        if (r.count < 32) r.Refill();
        uint32_t literals;
        if (r.count < 32) {
            // Near the stream's start: bit by bit.
            literals = r.Take(1) ? LiteralCount(&r) : 0;
            if (r.overrun) return 0;
        } else if (!(r.bits >> 63)) {
            r.Drop(1);  // no literals: the most common case
            literals = 0;
        } else {
            literals = LiteralRun(&r);
        }
        if (literals) {
            // Literals come from where the packer's unpacker stands.
            r.Stand();
            if (literals > at || literals > r.position - ICE_HEADER) return 0;
            at -= literals;
            r.position -= literals;
            uint8_t* to = out + at;
            const uint8_t* from = r.base + r.position;
            if (literals <= 16 && at + literals >= 16 && r.position + literals >= 16) {
                // Sixteen bytes ending where the run ends; those below it
                // are written again later.
                memcpy(to + literals - 16, from + literals - 16, 16);
            } else {
                memcpy(to, from, literals);
            }
        }
        if (at == 0) break;
        uint32_t length, distance;
        if (r.count < 28) r.Refill();
        ReadCopy(&r, &length, &distance);
        if (r.overrun) return 0;
        if (length > at || distance > unpackedLength - at) return 0;
        CopyWithin(out + at, length, distance, at - length);
        at -= length;
    }
    // The filter bits may run on into the header. Every packed byte must
    // have been used: a stream of the other width, or a damaged one, stops
    // short of its start.
    IceReader<LONGS, 0> tail = {r.base, r.position, r.bits, r.count, r.overrun};
    if (!tail.Take(1)) return !tail.overrun && tail.Standing() <= ICE_HEADER;
    uint32_t groups = 4000;
    if (tail.Take(1)) groups = tail.Take(16) + 1;
    if (tail.overrun || tail.Standing() > ICE_HEADER || (uint64_t)groups * 8 > unpackedLength) return 0;
    for (uint8_t* group = out + unpackedLength - (size_t)groups * 8; group < out + unpackedLength; group += 8)
        UnfilterGroup(group);
    return 1;
}

int UnpackIceBlock(const uint8_t* bytes, uint32_t blockLength, uint8_t* out, uint32_t unpackedLength)
{
    // "ICE!" streams use bytes; "Ice!" ones longs (2.0, 2.1, the most found)
    // or bytes (2.2), which only a whole unpacking tells apart.
    if (bytes[1] == 'C') return UnpackIceStream<0>(bytes, blockLength, out, unpackedLength);
    return UnpackIceStream<1>(bytes, blockLength, out, unpackedLength) ||
           UnpackIceStream<0>(bytes, blockLength, out, unpackedLength);
}
