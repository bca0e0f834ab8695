// A bounded cursor over untrusted bytes. Every read stays inside the region:
// past its end a read returns 0 (or copies zeros) and sets the sticky
// overrun flag, which callers test at checkpoints.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct ByteReader {
    const uint8_t* base;
    size_t length;
    size_t position;  // never above length
    int overrun;
};

ByteReader MakeReader(const uint8_t* base, size_t length);
// A reader over [offset, offset + length) of another reader's region, cut to
// what that region holds.
ByteReader SubReader(const ByteReader& from, size_t offset, size_t length);

// The small reads are inline: decoders call them once per byte or word.
inline uint8_t Get8(ByteReader* r)
{
    if (r->position >= r->length) {
        r->overrun = 1;
        return 0;
    }
    return r->base[r->position++];
}

inline uint16_t Get16BE(ByteReader* r)
{
    if (r->length - r->position < 2) {
        uint16_t high = Get8(r);
        return (uint16_t)((high << 8) | Get8(r));
    }
    const uint8_t* p = r->base + r->position;
    r->position += 2;
    return (uint16_t)((p[0] << 8) | p[1]);
}

inline uint32_t Get32BE(ByteReader* r)
{
    uint32_t high = Get16BE(r);
    return (high << 16) | Get16BE(r);
}

inline size_t Remaining(const ByteReader* r)
{
    return r->length - r->position;
}

// The look-ahead of the loops that run on raw bytes: a pointer to the next
// count bytes when that many remain, else null (the overrun flag is left as
// it is). The position does not move; the caller skips what it used. A loop
// that peeks before it reads can never leave the region.
inline const uint8_t* Peek(const ByteReader* r, size_t count)
{
    if (count > r->length - r->position) return nullptr;
    return r->base + r->position;
}

inline int AtEnd(const ByteReader* r)
{
    return r->position >= r->length;
}

void Skip(ByteReader* r, size_t count);
void Seek(ByteReader* r, size_t position);
// Copies count bytes to out; bytes past the end are written as 0.
void CopyBytes(ByteReader* r, uint8_t* out, size_t count);
