// Speedpacker 3, by The Firehawks (1992): "SPv3", a word that is 0, a word
// of flash colour (for the screen while it unpacks), the block's whole
// length P (the 16-byte header included) and the unpacked length, then the
// stream. The packer moved the stream's first 16 bytes to the block's end
// to make room for the header. The stream is read from its end backwards
// (see unpack/backward.h) and fills the output from its end:
//   p (the low-nibble offset coding; 0: off), flags (bit 7: the output is a
//   chunky screen), the index widths of token kinds 8 and 9, kind 9's index
//   bias K, M and a table of M + 1 frequent bytes, a pad byte of 0, the
//   tree's pair count less one, the first container, the code tree (pairs
//   of entries: 0 an inner node, whose children are the next unused pair;
//   1 and 3 bits: a leaf of that kind, with 3 bits of offset selector, or
//   for 0 a kind 8 + 3 bits), then a literal byte, the output's last.
// Then tokens, each a path through the tree (1: the pair's first entry)
// to a leaf, until the stream is used up:
//   12 a literal byte; 10 the table's first byte; 8 and 9 a table byte by
//   an index; 11 the byte before plus -8..7; 1..5 a copy of 3..7 bytes;
//   6 a copy whose length follows; 7 a copy of 2.
// A field of 8 bits or more starts with a whole byte.
#include <stdlib.h>
#include <string.h>

#include "unpack/backward.h"
#include "unpack/packers.h"

enum {
    SPEEDPACKER_HEADER = 16,
    SPEEDPACKER_MOVED = 16,         // stream bytes kept at the block's end
    SPEEDPACKER_MOST_PAIRS = 64,    // the room of the packer's own tree
    SPEEDPACKER_MOST_TABLE = 129,
    SPEEDPACKER_WIDEST_INDEX = 16,  // wider indexes cannot stay inside the table
    TREE_LOOKUP_BITS = 10,
};

int ReadSpeedpackerHeader(const uint8_t* bytes, uint32_t available, uint32_t* blockLength,
                          uint32_t* unpackedLength)
{
    if (available < SPEEDPACKER_HEADER) return 0;
    // Only the first word of the long at 4 must be 0; the second is the
    // flash colour.
    uint32_t length = BigEndian32(bytes + 8), unpacked = BigEndian32(bytes + 12);
    if (bytes[4] != 0 || bytes[5] != 0 || unpacked == 0) return 0;
    if (length < SPEEDPACKER_HEADER + SPEEDPACKER_MOVED || (length & 1) || length > available) return 0;
    *blockLength = length;
    *unpackedLength = unpacked;
    return 1;
}

// A token kind and, for copies, the offset selector.
struct Leaf {
    uint8_t kind, selector;
};

// The code tree: pairs of entries, each a leaf or the pair number of an
// inner node's children; and, for the paths of up to TREE_LOOKUP_BITS bits,
// the leaf each TREE_LOOKUP_BITS-bit look ahead starts with and its length.
struct CodeTree {
    struct Entry {
        uint8_t inner;  // 1: next names the children's pair
        uint8_t next;
        Leaf leaf;
    } pairs[SPEEDPACKER_MOST_PAIRS][2];
    uint32_t pairCount;
    struct Code {
        uint8_t length;  // 0: the path is longer
        Leaf leaf;
        // For the main loop's fast path: how the token is taken (a Fast
        // value), the width of its field and, for copies, their length
        // and offset base; for table indexes, the index bias.
        uint8_t fast, width, copyLength;
        uint16_t base;
    } lookup[1 << TREE_LOOKUP_BITS];
};

// Reads the tree's entries. 0 when it does not add up.
static int ReadCodeTree(BackwardBits* r, CodeTree* tree)
{
    uint32_t inner = 0;
    for (uint32_t pair = 0; pair < tree->pairCount; pair++)
        for (int side = 0; side < 2; side++) {
            CodeTree::Entry& e = tree->pairs[pair][side];
            if (!TakeBackwardBit(r)) {
                if (++inner >= tree->pairCount) return 0;
                e.inner = 1;
                e.next = (uint8_t)inner;
                continue;
            }
            e.inner = 0;
            uint32_t f = TakeBackwardBits(r, 3), v = TakeBackwardBits(r, 3);
            if (f) {
                e.leaf = {(uint8_t)f, (uint8_t)v};
            } else {
                if (v > 4) return 0;
                e.leaf = {(uint8_t)(8 + v), 0};
            }
        }
    return !r->overrun;
}

struct SpeedpackerCoding;
static CodeTree::Code MakeCode(const SpeedpackerCoding& s, unsigned length, Leaf leaf);

// Fills the look-up table from pair with the paths that start with code
// (depth bits of it).
static void FillLookup(CodeTree* tree, const SpeedpackerCoding& s, uint32_t pair, uint32_t code, unsigned depth)
{
    for (int side = 0; side < 2; side++) {
        uint32_t path = code << 1 | (side == 0 ? 1 : 0);
        const CodeTree::Entry& e = tree->pairs[pair][side];
        if (e.inner) {
            if (depth + 1 < TREE_LOOKUP_BITS) FillLookup(tree, s, e.next, path, depth + 1);
            continue;
        }
        unsigned spare = TREE_LOOKUP_BITS - depth - 1;
        CodeTree::Code c = MakeCode(s, depth + 1, e.leaf);
        for (uint32_t low = 0; low < (1u << spare); low++) tree->lookup[path << spare | low] = c;
    }
}

// The next token's leaf. 0 when the path runs round the tree's pairs
// without reaching a leaf.
static inline int TakeLeaf(BackwardBits* r, const CodeTree& tree, Leaf* leaf)
{
    if (r->next >= r->floor + 8) {
        const CodeTree::Code& c = tree.lookup[LookAhead64(r) >> (64 - TREE_LOOKUP_BITS)];
        if (c.length) {
            TakeLookedBits(r, c.length);
            *leaf = c.leaf;
            return 1;
        }
    } else {
        const CodeTree::Code& c = tree.lookup[PeekBackward16(r) >> (16 - TREE_LOOKUP_BITS)];
        if (c.length) {
            TakeBackwardBits(r, c.length);
            *leaf = c.leaf;
            return 1;
        }
    }
    uint32_t pair = 0;
    for (uint32_t steps = 0; steps <= tree.pairCount; steps++) {
        const CodeTree::Entry& e = tree.pairs[pair][TakeBackwardBit(r) ? 0 : 1];
        if (!e.inner) {
            *leaf = e.leaf;
            return 1;
        }
        pair = e.next;
    }
    return 0;
}

// A field of width bits: with 8 or more, a whole byte gives the top 8.
static inline uint32_t TakeField(BackwardBits* r, unsigned width)
{
    if (width < 8) return TakeBackwardBits(r, width);
    uint32_t top = FetchBackward(r);
    return top << (width - 8) | TakeBackwardBits(r, width - 8);
}

// Offset widths and bases by selector: of copies of 3 and more, and of 2.
static const uint8_t kLongWidths[8] = {5, 6, 8, 9, 10, 11, 12, 13};
static const uint16_t kLongBases[8] = {0, 32, 96, 352, 864, 1888, 3936, 8032};
static const uint8_t kPairWidths[8] = {4, 5, 6, 8, 9, 10, 11, 12};
static const uint16_t kPairBases[8] = {0, 16, 48, 112, 368, 880, 1904, 3952};

// The stream's coding, from its header.
struct SpeedpackerCoding {
    uint32_t p;
    uint8_t list[8];
    unsigned width8, width9;
    uint32_t bias9;
    uint32_t tableSize;
    uint8_t table[SPEEDPACKER_MOST_TABLE];
};

// How the main loop's fast path takes a token.
enum Fast { FAST_NONE, FAST_INDEX, FAST_WIDE_INDEX, FAST_COPY, FAST_WIDE_COPY, FAST_FIRST, FAST_CHANGE, FAST_LITERAL };

static CodeTree::Code MakeCode(const SpeedpackerCoding& s, unsigned length, Leaf leaf)
{
    CodeTree::Code c = {(uint8_t)length, leaf, FAST_NONE, 0, 0, 0};
    switch (leaf.kind) {
    case 8:
    case 9:
        c.width = (uint8_t)(leaf.kind == 8 ? s.width8 : s.width9);
        c.fast = c.width < 8 ? FAST_INDEX : FAST_WIDE_INDEX;
        c.base = (uint16_t)(1 + (leaf.kind == 9 ? s.bias9 : 0));
        break;
    case 10:
        c.fast = FAST_FIRST;
        break;
    case 11:
        c.fast = FAST_CHANGE;
        break;
    case 12:
        c.fast = FAST_LITERAL;
        break;
    case 6:
        break;
    default:
        c.width = leaf.kind == 7 ? kPairWidths[leaf.selector] : kLongWidths[leaf.selector];
        c.fast = c.width < 8 ? FAST_COPY : FAST_WIDE_COPY;
        c.copyLength = (uint8_t)(leaf.kind == 7 ? 2 : leaf.kind + 2);
        c.base = leaf.kind == 7 ? kPairBases[leaf.selector] : kLongBases[leaf.selector];
        break;
    }
    return c;
}

// Gives the bit back to the container: it is the next bit taken. When
// the container held 7 unused bits, they and the bit make a whole byte
// again, which goes back into the stream in place of the byte fetched last
// and is fetched next.
static inline void GiveBackBit(BackwardBits* r, uint8_t* stream, uint32_t bit)
{
    r->bits = (uint64_t)bit << 63 | r->bits >> 1;
    if (++r->held == 8) {
        stream[r->next++] = (uint8_t)(r->bits >> 56);
        r->bits = 0;
        r->held = 0;
    }
}

// A copy's offset field by the selector's width, its low nibble recoded
// when the header says so.
static inline uint32_t TakeOffset(BackwardBits* r, uint8_t* stream, const SpeedpackerCoding& s, unsigned width)
{
    uint32_t v = TakeField(r, width);
    if (!s.p) return v;
    uint32_t high = v & ~15u, m = v & 15;
    if (m == 0) return high | s.p;
    if (m == 1) return high + 2 * TakeBackwardBits(r, 3);
    // The field's last bit is the next bit again.
    GiveBackBit(r, stream, m & 1);
    return high + s.list[m >> 1];
}

// Reads the header's bytes from the stream's end; *at is where it stops.
// 0 when they do not add up.
static int ReadCoding(const uint8_t* stream, uint32_t* at, SpeedpackerCoding* s, uint32_t* pairs)
{
    uint32_t i = *at;
    if (i < 6) return 0;
    s->p = stream[--i];
    MakeNibbleList(s->p, s->list);
    i--;  // the flags, read by the caller
    s->width8 = stream[--i] + 1u;
    s->width9 = stream[--i] + 1u;
    s->bias9 = stream[--i];
    uint32_t m = stream[--i];
    if (m + 1 > SPEEDPACKER_MOST_TABLE || s->width8 > SPEEDPACKER_WIDEST_INDEX || s->width9 > SPEEDPACKER_WIDEST_INDEX)
        return 0;
    // The table, its last entry first; a pad byte of 0 may follow.
    if (i < m + 1 + 2) return 0;
    for (uint32_t k = m + 1; k-- > 0;) s->table[k] = stream[--i];
    s->tableSize = m + 1;
    if (stream[i - 1] == 0) i--;
    if (i < 2) return 0;
    *pairs = stream[--i] + 1u;
    if (*pairs > SPEEDPACKER_MOST_PAIRS) return 0;
    *at = i;
    return 1;
}

// Unpacks the stream (n bytes, in its own order) into out. 1 when the
// stream fills the output exactly.
static int UnpackSpeedpackerStream(uint8_t* stream, uint32_t n, uint8_t* out, uint32_t unpackedLength)
{
    SpeedpackerCoding s;
    CodeTree tree;
    uint32_t i = n;
    if (!ReadCoding(stream, &i, &s, &tree.pairCount)) return 0;
    int chunky = (stream[n - 2] & 0x80) != 0;
    BackwardBits r;
    if (!StartBackward(&r, stream, 0, i - 1, stream[i - 1])) return 0;
    if (!ReadCodeTree(&r, &tree)) return 0;
    memset(tree.lookup, 0, sizeof tree.lookup);
    FillLookup(&tree, s, 0, 0, 0);

    uint32_t at = unpackedLength;
    out[--at] = FetchBackward(&r);
    while (UnfetchedBytes(&r)) {
        Leaf leaf;
        if (at == 0) return 0;
        if (r.next >= r.floor + 8) {
            // With 8 bytes left to fetch, no token but a long copy length
            // (kind 6) can reach the stream's floor: the path takes at most
            // 2 containers, the fields after it at most 3 fetches more. So
            // they are taken here without the per-fetch checks.
            uint64_t look = LookAhead64(&r);
            const CodeTree::Code& c = tree.lookup[look >> (64 - TREE_LOOKUP_BITS)];
            uint32_t v;
            switch (c.fast) {
            case FAST_INDEX:
                v = c.base + (uint32_t)((look << c.length) >> (64 - c.width));
                TakeLookedBits(&r, c.length + c.width);
                if (v >= s.tableSize) return 0;
                out[--at] = s.table[v];
                continue;
            case FAST_WIDE_INDEX:
                TakeLookedBits(&r, c.length);
                v = (uint32_t)r.base[--r.next] << (c.width - 8);
                v = c.base + (v | TakeBitsAhead(&r, c.width - 8));
                if (v >= s.tableSize) return 0;
                out[--at] = s.table[v];
                continue;
            case FAST_FIRST:
                out[--at] = s.table[0];
                TakeLookedBits(&r, c.length);
                continue;
            case FAST_CHANGE: {
                v = (uint32_t)((look << c.length) >> 60);
                int change = v & 1 ? -(int)((v + 1) / 2) : (int)(v / 2);
                out[at - 1] = (uint8_t)(out[at] + change);
                at--;
                TakeLookedBits(&r, c.length + 4);
                continue;
            }
            case FAST_LITERAL:
                TakeLookedBits(&r, c.length);
                out[--at] = r.base[--r.next];
                continue;
            case FAST_COPY:
            case FAST_WIDE_COPY: {
                // A copy of 2 to 7 bytes.
                if (c.fast == FAST_COPY) {
                    v = (uint32_t)((look << c.length) >> (64 - c.width));
                    TakeLookedBits(&r, c.length + c.width);
                } else {
                    TakeLookedBits(&r, c.length);
                    v = (uint32_t)r.base[--r.next] << (c.width - 8);
                    v |= TakeBitsAhead(&r, c.width - 8);
                }
                if (s.p) {
                    // As TakeOffset.
                    uint32_t high = v & ~15u, m = v & 15;
                    if (m == 0) {
                        v = high | s.p;
                    } else if (m == 1) {
                        v = high + 2 * TakeBitsAhead(&r, 3);
                    } else {
                        GiveBackBit(&r, stream, m & 1);
                        v = high + s.list[m >> 1];
                    }
                }
                uint32_t length = c.copyLength, distance = c.base + v + 1;
                if (length > at || distance > unpackedLength - at) return 0;
                CopyBackward(out, at, length, distance);
                at -= length;
                continue;
            }
            default:
                break;
            }
        }
        if (!TakeLeaf(&r, tree, &leaf)) return 0;
        uint32_t length;
        switch (leaf.kind) {
        case 12:
            out[--at] = FetchBackward(&r);
            continue;
        case 10:
            out[--at] = s.table[0];
            continue;
        case 8:
        case 9: {
            uint32_t index = 1 + TakeField(&r, leaf.kind == 8 ? s.width8 : s.width9) + (leaf.kind == 9 ? s.bias9 : 0);
            if (index >= s.tableSize) return 0;
            out[--at] = s.table[index];
            continue;
        }
        case 11: {
            uint32_t v = TakeBackwardBits(&r, 4);
            int change = v & 1 ? -(int)((v + 1) / 2) : (int)(v / 2);
            out[at - 1] = (uint8_t)(out[at] + change);
            at--;
            continue;
        }
        case 6: {
            uint32_t v = TakeBackwardBits(&r, 4);
            if (v) {
                length = v + 7;
            } else {
                uint32_t b = FetchBackward(&r);
                if (b) length = b + 22;
                else length = TakeField(&r, 14) + 278;
            }
            break;
        }
        case 7:
            length = 2;
            break;
        default:
            length = leaf.kind + 2u;
            break;
        }
        unsigned width = leaf.kind == 7 ? kPairWidths[leaf.selector] : kLongWidths[leaf.selector];
        uint32_t base = leaf.kind == 7 ? kPairBases[leaf.selector] : kLongBases[leaf.selector];
        uint32_t distance = base + TakeOffset(&r, stream, s, width) + 1;
        if (r.overrun || length > at || distance > unpackedLength - at) return 0;
        CopyBackward(out, at, length, distance);
        at -= length;
    }
    if (r.overrun || at != 0) return 0;
    if (chunky) UnchunkGroups(out, unpackedLength / 8);
    return 1;
}

UnpackResult UnpackSpeedpackerBlock(const uint8_t* bytes, uint32_t blockLength, uint8_t* out,
                                    uint32_t unpackedLength, uint32_t* kept)
{
    // The stream in its own order: the 16 bytes moved to the end first.
    uint32_t n = blockLength - SPEEDPACKER_MOVED;
    uint8_t* stream = (uint8_t*)malloc(n);
    if (!stream) return UNPACK_DAMAGED;
    memcpy(stream, bytes + blockLength - SPEEDPACKER_MOVED, SPEEDPACKER_MOVED);
    memcpy(stream + SPEEDPACKER_MOVED, bytes + SPEEDPACKER_HEADER, n - SPEEDPACKER_MOVED);
    int whole = UnpackSpeedpackerStream(stream, n, out, unpackedLength);
    free(stream);
    if (!whole) return UNPACK_DAMAGED;
    *kept = unpackedLength;
    return UNPACK_DONE;
}
