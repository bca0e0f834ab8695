// Files packed by the ST's own packers (Pack-Ice, Atomik, Speedpacker 3):
// each is one or more packed blocks, a block being a header with the
// packer's signature, the packed and the unpacked length, then a packed
// stream. The loader unpacks such a file before its rules see it, so every
// front end shows what the file holds.
#pragma once

#include <stdint.h>

// The most a packed file may unpack to, all its blocks together. Packers of
// the ST wrote into the machine's memory (at most 4 MB on a Mega ST 4), so
// no real file unpacks to more.
enum { LARGEST_UNPACKED_FILE = 4 * 1024 * 1024 };

enum UnpackResult {
    UNPACK_NOT_PACKED,  // no packer's signature at the start
    UNPACK_DONE,        // *out holds the unpacked bytes
    UNPACK_DAMAGED,     // the header does not add up or the stream is corrupt
    UNPACK_TOO_LARGE,   // the headers ask for more than LARGEST_UNPACKED_FILE
    UNPACK_UNSUPPORTED, // the headers add up, but this version's stream is not read
};

// A packer: its name, its signatures at offset 0 and its two steps.
struct PackerRow {
    const char* name;  // "Pack-Ice", for messages
    const char* signatures[2];
    // Reads the block header at bytes[0..available): 1 with the block's
    // whole length (header included) and its unpacked length, 0 when the
    // header does not add up (a packed length that the bytes cannot hold).
    int (*readHeader)(const uint8_t* bytes, uint32_t available, uint32_t* blockLength, uint32_t* unpackedLength);
    // Unpacks the block bytes[0..blockLength) into out[0..unpackedLength),
    // never reading or writing outside them: UNPACK_DONE when the stream is
    // whole and fills the output exactly, with *kept the bytes of it that
    // are the original file (a packer may add some of its own at the end);
    // UNPACK_DAMAGED when it is corrupt; UNPACK_UNSUPPORTED for a version
    // of the packer whose stream is not read.
    UnpackResult (*unpack)(const uint8_t* bytes, uint32_t blockLength, uint8_t* out, uint32_t unpackedLength,
                           uint32_t* kept);
    // 1: the packer's own unpacker reads one block, and what follows it in
    // the file (another whole block of the packer) is left alone; 0: every
    // block of the file is unpacked in turn.
    int firstBlockOnly;
};

extern const PackerRow kPackers[];
extern const int kPackerCount;

// The packer whose signature starts bytes[0..size), or null.
const PackerRow* FindPacker(const uint8_t* bytes, uint32_t size);

// Unpacks a whole file: every packed block of it in turn, or the first one
// only for a packer whose row says so. A block may follow the one before it
// at once or after one pad byte; any other bytes after a block make the
// file damaged. On UNPACK_DONE *out is a new malloc'd block of *outSize
// bytes (one byte more is allocated, so an empty result still has one).
// *packer names the packer whenever the file starts with a signature.
UnpackResult UnpackFile(const uint8_t* bytes, uint32_t size, uint8_t** out, uint32_t* outSize,
                        const PackerRow** packer);

// As UnpackFile, for a heap block the caller owns: on UNPACK_DONE *data is
// freed and replaced by the unpacked block and *size by its size; otherwise
// both stay as they are.
UnpackResult UnpackInPlace(uint8_t** data, uint32_t* size, const PackerRow** packer);

// The status text for a packed file that could not be unpacked (result
// UNPACK_DAMAGED, UNPACK_TOO_LARGE or UNPACK_UNSUPPORTED), naming the
// packer.
const char* UnpackFailureText(UnpackResult result, const PackerRow* packer);

// The status text for a packed file whose unpacked bytes unpacked[0..size)
// hold no picture that the loader's rules take: it names what they are when
// they are themselves a packed file.
const char* UnpackedRefusalText(const PackerRow* packer, const uint8_t* unpacked, uint32_t size);
