// A bounded cursor over untrusted bytes. Every read stays inside the region:
// past its end a read returns 0 (or copies zeros) and sets the sticky
// overrun flag, which callers test at checkpoints.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct ByteReader {
    const uint8_t* base;
    size_t length;
    size_t position;
    int overrun;
};

ByteReader MakeReader(const uint8_t* base, size_t length);
// A reader over [offset, offset + length) of another reader's region, cut to
// what that region holds.
ByteReader SubReader(const ByteReader& from, size_t offset, size_t length);

uint8_t Get8(ByteReader* r);
uint16_t Get16BE(ByteReader* r);
uint32_t Get32BE(ByteReader* r);
void Skip(ByteReader* r, size_t count);
void Seek(ByteReader* r, size_t position);
// Copies count bytes to out; bytes past the end are written as 0.
void CopyBytes(ByteReader* r, uint8_t* out, size_t count);
size_t Remaining(const ByteReader* r);
int AtEnd(const ByteReader* r);
