// The block steps of each packer (see PackerRow in unpack/unpack.h), and
// what they share.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "unpack/unpack.h"

int ReadIceHeader(const uint8_t* bytes, uint32_t available, uint32_t* blockLength, uint32_t* unpackedLength);
int UnpackIceBlock(const uint8_t* bytes, uint32_t blockLength, uint8_t* out, uint32_t unpackedLength);

int ReadAtomikHeader(const uint8_t* bytes, uint32_t available, uint32_t* blockLength, uint32_t* unpackedLength);
UnpackResult UnpackAtomikBlock(const uint8_t* bytes, uint32_t blockLength, uint8_t* out, uint32_t unpackedLength,
                               uint32_t* kept);

int ReadSpeedpackerHeader(const uint8_t* bytes, uint32_t available, uint32_t* blockLength,
                          uint32_t* unpackedLength);
UnpackResult UnpackSpeedpackerBlock(const uint8_t* bytes, uint32_t blockLength, uint8_t* out,
                                    uint32_t unpackedLength, uint32_t* kept);

// The low-nibble offset coding of Atomik and Speedpacker 3: list[1..7] are
// the seven smallest odd nibbles other than p (1, 3, ..., 13 when p is no
// odd nibble).
void MakeNibbleList(uint32_t p, uint8_t list[8]);

// A low-resolution screen's bytes, as both store one chunky.
enum { CHUNKY_SCREEN_BYTES = 32000 };

// Turns groups 8-byte groups of chunky pixels (unpack/chunky_screen.cpp)
// back into the ST's plane words, in place.
void UnchunkGroups(uint8_t* bytes, size_t groups);

// A big-endian long of a header.
inline uint32_t BigEndian32(const uint8_t* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
