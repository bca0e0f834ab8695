// PackBits: the one unpacker of the formats that use it.
#include "formats/pack_bits.h"

#include <string.h>

// Unpacks into out, which may be written up to room bytes: size, or with
// kSpare size + PACKBITS_SPARE.
// While the longest unit (a control byte and 128 bytes) lies in the data
// and a longest run with its last piece fits in room, units are moved in
// pieces of 16 bytes that may run past the unit's end: the next unit writes
// over them. The units near the end of the data or of room are unpacked
// exactly, cut at size.
template <int kSpare>
static inline size_t UnpackUnits(ByteReader* in, uint8_t* out, size_t size)
{
    size_t room = kSpare ? size + PACKBITS_SPARE : size;
    enum { LONGEST_UNIT = 129, PIECE = 16 };
    size_t made = 0;
    size_t held = Remaining(in);
    const uint8_t* start = Peek(in, held);
    const uint8_t* p = start;
    // p below fastEnd: the 129 bytes from p on lie inside the data.
    const uint8_t* fastEnd = start + (held > LONGEST_UNIT ? held - LONGEST_UNIT : 0);
    size_t fastMade = room >= PACKBITS_SPARE ? room - PACKBITS_SPARE : 0;
    if (room >= PACKBITS_SPARE) {
        // With the spare the room test always holds.
        while (made < size && (kSpare || made <= fastMade) && p < fastEnd) {
            unsigned c = p[0];
            uint8_t* to = out + made;
            if (c < 128) {
                size_t n = c + 1;
                for (size_t k = 0; k < n; k += PIECE) memcpy(to + k, p + 1 + k, PIECE);
                p += 1 + n;
                made += n;
            } else {
                size_t n = 257 - c;
                uint64_t eight = 0x0101010101010101ull * p[1];
                for (size_t k = 0; k < n; k += PIECE) {
                    memcpy(to + k, &eight, 8);
                    memcpy(to + k + 8, &eight, 8);
                }
                p += 2;
                made += n;
            }
        }
        Skip(in, (size_t)(p - start));
    }
    while (made < size && !AtEnd(in)) {
        int c = (int8_t)Get8(in);
        size_t left = size - made;
        if (c >= 0) {
            size_t count = (size_t)c + 1, there = Remaining(in);
            if (count > there) count = there;
            size_t kept = count < left ? count : left;
            CopyBytes(in, out + made, kept);
            Skip(in, count - kept);
            made += kept;
        } else {
            if (AtEnd(in)) break;  // a repeat with no byte left to repeat
            uint8_t value = Get8(in);
            size_t count = (size_t)(1 - c);
            if (count > left) count = left;
            memset(out + made, value, count);
            made += count;
        }
    }
    return made < size ? made : size;
}

size_t UnpackPackBits(ByteReader* in, uint8_t* out, size_t size)
{
    return UnpackUnits<0>(in, out, size);
}

size_t UnpackPackBitsSpare(ByteReader* in, uint8_t* out, size_t size)
{
    return UnpackUnits<1>(in, out, size);
}
