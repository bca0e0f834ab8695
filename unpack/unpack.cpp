// The walk over a packed file's blocks, and the table of packers.
#include "unpack/unpack.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "unpack/packers.h"

static UnpackResult UnpackIce(const uint8_t* bytes, uint32_t blockLength, uint8_t* out, uint32_t unpackedLength,
                              uint32_t* kept)
{
    if (!UnpackIceBlock(bytes, blockLength, out, unpackedLength)) return UNPACK_DAMAGED;
    *kept = unpackedLength;
    return UNPACK_DONE;
}

// ORDER: tried in turn; the signatures of one packer never start another's.
// Atomik's "ATOM" (the versions before 3.5) is known by its header only.
const PackerRow kPackers[] = {
    {"Pack-Ice", {"ICE!", "Ice!"}, ReadIceHeader, UnpackIce, 0},
    {"Atomik", {"ATM5", "ATOM"}, ReadAtomikHeader, UnpackAtomikBlock, 1},
    {"Speedpacker 3", {"SPv3", nullptr}, ReadSpeedpackerHeader, UnpackSpeedpackerBlock, 1},
};
const int kPackerCount = (int)(sizeof kPackers / sizeof kPackers[0]);

static int SignatureAt(const PackerRow& packer, const uint8_t* bytes, uint32_t available)
{
    if (available < 4) return 0;
    for (const char* signature : packer.signatures)
        if (signature && memcmp(bytes, signature, 4) == 0) return 1;
    return 0;
}

const PackerRow* FindPacker(const uint8_t* bytes, uint32_t size)
{
    for (int i = 0; i < kPackerCount; i++)
        if (SignatureAt(kPackers[i], bytes, size)) return &kPackers[i];
    return nullptr;
}

// The growing result of a walk, bounded by LARGEST_UNPACKED_FILE.
struct Unpacked {
    uint8_t* data;
    uint32_t size;
    uint32_t capacity;
};

// Makes room for count more bytes. Returns 1, or 0 when the result would
// pass the bound or memory runs out.
static int Reserve(Unpacked* u, uint32_t count)
{
    if (count > LARGEST_UNPACKED_FILE - u->size) return 0;
    uint32_t needed = u->size + count;
    if (needed < u->capacity) return 1;
    uint32_t capacity = u->capacity ? u->capacity : 64 * 1024;
    while (capacity <= needed) capacity *= 2;
    if (capacity > LARGEST_UNPACKED_FILE + 1) capacity = LARGEST_UNPACKED_FILE + 1;
    uint8_t* grown = (uint8_t*)realloc(u->data, capacity);
    if (!grown) return 0;
    u->data = grown;
    u->capacity = capacity;
    return 1;
}

// Where the next block of packer starts at or after from whose header adds
// up, or size when none does.
static uint32_t NextBlock(const PackerRow& packer, const uint8_t* bytes, uint32_t size, uint32_t from)
{
    for (uint32_t at = from; at + 4 <= size; at++) {
        const void* found = memchr(bytes + at, packer.signatures[0][0], size - at);
        if (packer.signatures[1]) {
            const void* other = memchr(bytes + at, packer.signatures[1][0], size - at);
            if (!found || (other && other < found)) found = other;
        }
        if (!found) break;
        at = (uint32_t)((const uint8_t*)found - bytes);
        uint32_t blockLength, unpackedLength;
        if (SignatureAt(packer, bytes + at, size - at) &&
            packer.readHeader(bytes + at, size - at, &blockLength, &unpackedLength))
            return at;
    }
    return size;
}

// Where the block after the one that ends at at starts: at itself, or
// after the pad byte that keeps a block at an even offset; size when the
// file ends there (after a pad byte or not); 0 when other bytes follow.
static uint32_t FollowingBlock(const PackerRow& packer, const uint8_t* bytes, uint32_t size, uint32_t at)
{
    if (at == size) return size;
    if (at & 1) {
        if (size - at == 1) return size;
        if (SignatureAt(packer, bytes + at + 1, size - at - 1)) return at + 1;
    }
    return SignatureAt(packer, bytes + at, size - at) ? at : 0;
}

UnpackResult UnpackFile(const uint8_t* bytes, uint32_t size, uint8_t** out, uint32_t* outSize,
                        const PackerRow** packerFound)
{
    const PackerRow* packer = FindPacker(bytes, size);
    if (packerFound) *packerFound = packer;
    if (!packer) return UNPACK_NOT_PACKED;

    Unpacked u = {nullptr, 0, 0};
    UnpackResult result = UNPACK_DONE;
    uint32_t at = 0;
    int blocks = 0;
    while (at < size && result == UNPACK_DONE) {
        uint32_t blockLength, unpackedLength, kept = 0;
        if (!packer->readHeader(bytes + at, size - at, &blockLength, &unpackedLength)) {
            result = UNPACK_DAMAGED;
        } else if (packer->firstBlockOnly && blocks) {
            // A whole block the packer's own unpacker leaves alone.
        } else if (unpackedLength > LARGEST_UNPACKED_FILE - u.size) {
            result = UNPACK_TOO_LARGE;
        } else if (!Reserve(&u, unpackedLength)) {
            result = UNPACK_DAMAGED;
        } else if ((result = packer->unpack(bytes + at, blockLength, u.data + u.size, unpackedLength, &kept)) ==
                   UNPACK_DONE) {
            u.size += kept;
        }
        if (result != UNPACK_DONE) break;
        blocks++;
        at += blockLength;
        uint32_t next = FollowingBlock(*packer, bytes, size, at);
        if (!next && !packer->firstBlockOnly) {
            // Bytes that are no block, between two blocks (a file of
            // several parts), stand as they are; after the last block they
            // are no part of the file, which is damaged.
            next = NextBlock(*packer, bytes, size, at + 1);
            if (next == size) {
                next = 0;
            } else if (!Reserve(&u, next - at)) {
                result = UNPACK_TOO_LARGE;
                break;
            } else {
                memcpy(u.data + u.size, bytes + at, next - at);
                u.size += next - at;
            }
        }
        if (!next) result = UNPACK_DAMAGED;
        at = next;
    }
    // One byte more than the result, so that an empty one still has one.
    if (result == UNPACK_DONE && u.size == u.capacity) {
        uint8_t* grown = (uint8_t*)realloc(u.data, u.size + 1);
        if (grown) u.data = grown, u.capacity = u.size + 1;
        else result = UNPACK_DAMAGED;
    }
    if (result != UNPACK_DONE) {
        free(u.data);
        return result;
    }
    *out = u.data;
    *outSize = u.size;
    return UNPACK_DONE;
}

UnpackResult UnpackInPlace(uint8_t** data, uint32_t* size, const PackerRow** packer)
{
    uint8_t* unpacked = nullptr;
    uint32_t unpackedSize = 0;
    UnpackResult result = UnpackFile(*data, *size, &unpacked, &unpackedSize, packer);
    if (result != UNPACK_DONE) return result;
    free(*data);
    *data = unpacked;
    *size = unpackedSize;
    return result;
}

const char* UnpackFailureText(UnpackResult result, const PackerRow* packer)
{
    static char text[96];
    const char* name = packer ? packer->name : "?";
    if (result == UNPACK_TOO_LARGE)
        snprintf(text, sizeof text, "Packed file (%s) unpacks to more than 4 MB", name);
    else if (result == UNPACK_UNSUPPORTED)
        snprintf(text, sizeof text, "Packed file (%s): this version of the packer is not read", name);
    else
        snprintf(text, sizeof text, "Packed file (%s) is damaged", name);
    return text;
}

const char* UnpackedRefusalText(const PackerRow* packer, const uint8_t* unpacked, uint32_t size)
{
    static char text[128];
    const char* name = packer ? packer->name : "?";
    const PackerRow* inner = unpacked ? FindPacker(unpacked, size) : nullptr;
    if (inner)
        snprintf(text, sizeof text, "Packed file (%s) holds a file packed again (%s), which is not unpacked", name,
                 inner->name);
    else
        snprintf(text, sizeof text, "Packed file (%s) holds no picture Pixmoor shows", name);
    return text;
}
