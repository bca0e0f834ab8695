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

uint8_t Get8(ByteReader* r)
{
    if (r->position >= r->length) {
        r->overrun = 1;
        return 0;
    }
    return r->base[r->position++];
}

uint16_t Get16BE(ByteReader* r)
{
    uint16_t high = Get8(r);
    return (uint16_t)((high << 8) | Get8(r));
}

uint32_t Get32BE(ByteReader* r)
{
    uint32_t high = Get16BE(r);
    return (high << 16) | Get16BE(r);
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

void CopyBytes(ByteReader* r, uint8_t* out, size_t count)
{
    size_t available = r->length - r->position;
    size_t n = count < available ? count : available;
    if (n) memcpy(out, r->base + r->position, n);
    r->position += n;
    if (n < count) {
        memset(out + n, 0, count - n);
        r->overrun = 1;
    }
}

size_t Remaining(const ByteReader* r)
{
    return r->length - r->position;
}

int AtEnd(const ByteReader* r)
{
    return r->position >= r->length;
}
