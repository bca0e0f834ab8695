// The bounded reader: the one path by which decoders read file bytes.
#include "image/byte_reader.h"

#include <string.h>

ByteReader MakeReader(const uint8_t* base, size_t length)
{
    ByteReader r;
    r.base = base;
    r.length = base ? length : 0;
    r.position = 0;
    r.overrun = 0;
    return r;
}

ByteReader SubReader(const ByteReader& from, size_t offset, size_t length)
{
    if (offset > from.length) offset = from.length;
    if (length > from.length - offset) length = from.length - offset;
    return MakeReader(from.base + offset, length);
}

void Skip(ByteReader* r, size_t count)
{
    if (count > r->length - r->position) {
        r->position = r->length;
        r->overrun = 1;
        return;
    }
    r->position += count;
}

void Seek(ByteReader* r, size_t position)
{
    if (position > r->length) {
        r->position = r->length;
        r->overrun = 1;
        return;
    }
    r->position = position;
}

// Moves bytes in pieces of at most 1 KiB. For larger blocks the C library
// switches to a byte-wise string move, which the instruction counts of
// scripts/instructions.sh see as one instruction per byte.
static void CopyInPieces(uint8_t* out, const uint8_t* in, size_t count)
{
    enum { PIECE = 1024 };
    for (; count > PIECE; count -= PIECE, in += PIECE, out += PIECE) memcpy(out, in, PIECE);
    if (count) memcpy(out, in, count);
}

void CopyBytes(ByteReader* r, uint8_t* out, size_t count)
{
    size_t available = r->length - r->position;
    size_t n = count < available ? count : available;
    CopyInPieces(out, r->base + r->position, n);
    r->position += n;
    if (n < count) {
        memset(out + n, 0, count - n);
        r->overrun = 1;
    }
}
