// Atomik 3.5 and Speedpacker 3: streams built here for each token form,
// damaged and cut streams, their status texts, the loader's handling of
// packed files before its size rules, and every whole file of the corpus
// against the bytes its packer's routine gives.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "formats/loader.h"
#include "tests/fixtures/backward_packers.h"
#include "tests/fixtures/ice_packer.h"
#include "tests/native/test_support.h"
#include "unpack/unpack.h"

namespace {

struct Result {
    UnpackResult result;
    Bytes bytes;
};

Result Unpack(const Bytes& file)
{
    uint8_t* out = nullptr;
    uint32_t size = 0;
    uint8_t* in = ExactCopy(file);
    Result r = {UnpackFile(in, (uint32_t)file.size(), &out, &size, nullptr), {}};
    free(in);
    if (r.result == UNPACK_DONE) {
        r.bytes.assign(out, out + size);
        free(out);
    }
    return r;
}

// SHA-256 of bytes, in hex.
std::string Sha256(const Bytes& data)
{
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
        0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
        0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
        0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
        0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
        0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
        0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    Bytes m = data;
    uint64_t bits = (uint64_t)data.size() * 8;
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    for (int i = 7; i >= 0; i--) m.push_back((uint8_t)(bits >> (8 * i)));
    auto rotr = [](uint32_t x, int n) { return x >> n | x << (32 - n); };
    for (size_t at = 0; at < m.size(); at += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; i++)
            w[i] = (uint32_t)m[at + 4 * i] << 24 | m[at + 4 * i + 1] << 16 | m[at + 4 * i + 2] << 8 | m[at + 4 * i + 3];
        for (int i = 16; i < 64; i++) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; i++) {
            uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    std::string hex;
    char two[3];
    for (uint32_t v : h)
        for (int i = 3; i >= 0; i--) snprintf(two, sizeof two, "%02x", (v >> (8 * i)) & 0xFF), hex += two;
    return hex;
}

// ---- Atomik streams -------------------------------------------------------

// The offset classes' widths and bases.
const int kWidths[8] = {5, 6, 8, 9, 10, 11, 12, 13};
const uint32_t kBases[8] = {0, 32, 96, 352, 864, 1888, 3936, 8032};

// A stream of blocks, written token by token in the order of unpacking
// (from the output's end).
struct AtomikWriter {
    BackwardWriter w;
    uint32_t threshold = 0;

    explicit AtomikWriter(uint8_t pictures = 0) { w.Byte(pictures); }
    void Block(uint32_t length, uint32_t n, const uint8_t* table = nullptr)
    {
        threshold = n;
        w.Bit(0);  // no low-nibble coding
        w.Bit(table != nullptr);
        if (table)
            for (int i = 0; i < 16; i++) w.Byte(table[i]);
        w.Byte((uint8_t)n);
        w.Byte((uint8_t)(length >> 8));
        w.Byte((uint8_t)length);
    }
    void Literal(uint8_t b)
    {
        w.Bit(0);
        w.Byte(b);
    }
    // The length code of L.
    void Length(uint32_t l)
    {
        if (l <= threshold) {
            w.Bits(0, (int)l);
            w.Bit(1);
            return;
        }
        w.Bits(0, (int)threshold + 1);
        uint32_t v = l - threshold;
        if (v < 16) {
            w.Bits(v, 4);
        } else if (v - 15 < 256) {
            w.Bits(0, 4), w.Bits(v - 15, 8);
        } else {
            w.Bits(0, 4), w.Bits(0, 8), w.Bits(v - 270, 14);
        }
    }
    void OneByte(uint32_t v)
    {
        w.Bit(1);
        Length(0);
        w.Bit(1);
        w.Bits(v, 4);
    }
    void Copy(uint32_t length, uint32_t distance)
    {
        w.Bit(1);
        Length(length - 2);
        if (length == 2) w.Bit(0);
        int c = 0;
        while (c < 7 && distance - 1 >= kBases[c] + (1u << kWidths[c])) c++;
        w.Bits((uint32_t)c, length == 2 ? 2 : 3);
        w.Bits(distance - 1 - kBases[c], kWidths[c]);
    }
    Bytes File(uint32_t unpackedLength) const { return AtomikFile(unpackedLength, w.Stream()); }
};

// ---- Speedpacker 3 streams -------------------------------------------------

// A stream with the code tree
//   1 literal, 01 a copy of 2 (4-bit offset from 1), 001 a delta,
//   0001 a copy whose length follows (5-bit offset from 1), 0000 Lit[1 + i]
// and the table bytes given, written in fetch order after its header.
struct SpeedWriter {
    BackwardWriter w;

    SpeedWriter(uint8_t p, uint8_t flags, const Bytes& table, uint8_t first)
    {
        w.Byte(p);
        w.Byte(flags);
        w.Byte(1);  // kind 8: 2-bit indexes
        w.Byte(0);
        w.Byte(0);
        w.Byte((uint8_t)(table.size() - 1));
        for (size_t i = table.size(); i-- > 0;) w.Byte(table[i]);
        padAt = w.items.size();
        w.Byte(3);  // pairs 0 to 3
        // pair 0: literal | inner 1; pair 1: copy of 2 | inner 2;
        // pair 2: delta | inner 3; pair 3: copy of a length | table byte.
        w.Bit(1), w.Bits(0, 3), w.Bits(4, 3);
        w.Bit(0);
        w.Bit(1), w.Bits(7, 3), w.Bits(0, 3);
        w.Bit(0);
        w.Bit(1), w.Bits(0, 3), w.Bits(3, 3);
        w.Bit(0);
        w.Bit(1), w.Bits(6, 3), w.Bits(0, 3);
        w.Bit(1), w.Bits(0, 3), w.Bits(0, 3);
        w.Byte(first);
    }
    void Literal(uint8_t b) { w.Bit(1), w.Byte(b); }
    void Pair(uint32_t v) { w.Bits(0b01, 2), w.Bits(v, 4); }
    void Delta(uint32_t v) { w.Bits(0b001, 3), w.Bits(v, 4); }
    void Table(uint32_t i) { w.Bits(0b0000, 4), w.Bits(i, 2); }
    // A copy of 8 to 22 bytes.
    void Long(uint32_t length, uint32_t v) { w.Bits(0b0001, 4), w.Bits(length - 7, 4), w.Bits(v, 5); }
    // The block, its length made even by the pad byte after the table.
    Bytes File(uint32_t unpackedLength, uint16_t flash = 0) const
    {
        BackwardWriter even = w;
        if (even.Stream().size() & 1) {
            even.items.insert(even.items.begin() + padAt, BackwardWriter::Item{0, 0, 0});
            even.first++, even.current++;
        }
        return SpeedpackerFile(unpackedLength, even.Stream(), flash);
    }
    size_t padAt = 0;
};

uint32_t LongAtBE(const Bytes& b, size_t at)
{
    return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
}

Bytes Counting(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = (uint8_t)(i * 7 + 3);
    return b;
}

}  // namespace

class AtomikUnpacking : public CoreTest {};

TEST_F(AtomikUnpacking, EveryTokenFormComesBackInItsPlace)
{
    // Written from the output's end: out[13] first.
    AtomikWriter a;
    a.Block(14, 2);
    a.Literal(0x40);           // out[13]
    a.Copy(3, 1);              // out[10..12]: the byte just written, again
    a.OneByte(15);             // out[9] = 0x40 + 1 (a change of -1)
    a.OneByte(7);              // out[8] = 0x41 - 7
    a.Literal(0x99);           // out[7]
    a.Copy(2, 2);              // out[5..6] = out[7..8]
    a.Copy(5, 4);              // out[0..4]: a copy of 5 from 4 on repeats its pattern
    Result r = Unpack(a.File(14));
    ASSERT_EQ(r.result, UNPACK_DONE);
    EXPECT_EQ(r.bytes, (Bytes{0x3A, 0x99, 0x3A, 0x99, 0x3A, 0x99, 0x3A, 0x99, 0x3A, 0x41, 0x40, 0x40, 0x40, 0x40}));
}

TEST_F(AtomikUnpacking, LongCopiesTablesAndSeveralBlocks)
{
    // Lengths past the threshold take the 4-, 8- and 14-bit escapes; a
    // block with a table takes its one-byte tokens from it; a second block
    // copies from the first.
    uint8_t table[16];
    for (int i = 0; i < 16; i++) table[i] = (uint8_t)(0xA0 + i);
    for (uint32_t length : {5u, 17u, 300u, 9000u}) {
        SCOPED_TRACE(length);
        AtomikWriter a;
        a.Block(1 + length + 1, 0, table);
        a.Literal(7);
        a.Copy(length, 1);
        a.OneByte(3);
        a.Block(3, 1);
        a.Copy(3, length + 2);
        Result r = Unpack(a.File(length + 5));
        ASSERT_EQ(r.result, UNPACK_DONE);
        Bytes want(length + 5, 7);
        want[3] = 0xA3;
        EXPECT_EQ(r.bytes, want);
    }
}

TEST_F(AtomikUnpacking, AChunkyScreenIsTurnedBackAndItsOffsetLeftOut)
{
    // A Degas Elite file whose screen the packer stored chunky: pixel
    // nibbles left to right; the offset 34 follows it.
    Bytes chunky(32066, 0), want(32066, 0);
    want[0] = 0, want[1] = 0;
    for (int g = 0; g < 4000; g++)
        for (int x = 0; x < 16; x++) {
            int colour = (g + x) & 15;
            uint8_t& nibbles = chunky[34 + 8 * g + x / 2];
            nibbles |= (uint8_t)((((colour & 1) << 3) | ((colour & 2) << 1) | ((colour & 4) >> 1) | (colour >> 3))
                                 << (x & 1 ? 0 : 4));
            for (int p = 0; p < 4; p++)
                if (colour >> p & 1) want[34 + 8 * g + 2 * p + x / 8] |= (uint8_t)(0x80 >> (x & 7));
        }
    Bytes output = chunky;
    output.insert(output.end(), {0, 0, 0, 34});
    AtomikWriter a(1);
    a.Block((uint32_t)output.size(), 0);
    for (size_t i = output.size(); i-- > 0;) a.Literal(output[i]);
    Result r = Unpack(a.File((uint32_t)output.size()));
    ASSERT_EQ(r.result, UNPACK_DONE);
    EXPECT_EQ(r.bytes, want);
}

TEST_F(AtomikUnpacking, DamagedStreamsAreRefusedNeverPartlyUnpacked)
{
    auto make = [](void (*tokens)(AtomikWriter&), uint32_t blockLength, uint32_t unpacked, uint8_t pictures) {
        AtomikWriter a(pictures);
        a.Block(blockLength, 2);
        tokens(a);
        return a.File(unpacked);
    };
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"a copy from before the output's end", make([](AtomikWriter& a) { a.Literal(1), a.Copy(3, 2); }, 4, 4, 0)},
        {"a copy past the block's start", make([](AtomikWriter& a) { a.Literal(1), a.Copy(4, 1); }, 4, 4, 0)},
        {"a change with no byte before", make([](AtomikWriter& a) { a.OneByte(1), a.Literal(1); }, 2, 2, 0)},
        {"blocks shorter than the output", make([](AtomikWriter& a) { a.Literal(1), a.Literal(2); }, 2, 3, 0)},
        {"a block longer than the output", make([](AtomikWriter& a) { a.Literal(1), a.Literal(2); }, 2, 1, 0)},
        {"a block of no bytes", make([](AtomikWriter& a) { a.Literal(1); }, 0, 1, 0)},
        {"a picture offset outside the output", make([](AtomikWriter& a) { for (int i = 0; i < 8; i++) a.Literal(9); }, 8, 8, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Unpack(c.file).result, UNPACK_DAMAGED);
    }

    AtomikWriter a;
    a.Block(3, 2);
    for (uint8_t b : {1, 2, 3}) a.Literal(b);
    Bytes good = a.File(3);
    ASSERT_EQ(Unpack(good).result, UNPACK_DONE);
    // Stream bytes left over, or too few.
    Bytes longer = good;
    longer.insert(longer.begin() + 12, 0x55);
    PutLongBE(longer, 8, (uint32_t)longer.size() - 12);
    EXPECT_EQ(Unpack(longer).result, UNPACK_DAMAGED) << "a byte never fetched";
    Bytes zeroContainer = good;
    zeroContainer[zeroContainer.size() - 2] = 0;
    EXPECT_EQ(Unpack(zeroContainer).result, UNPACK_DAMAGED) << "a first container of 0";
    for (size_t length = 4; length < good.size(); length++)
        EXPECT_EQ(Unpack(Bytes(good.begin(), good.begin() + length)).result, UNPACK_DAMAGED) << "cut to " << length;
}

TEST_F(AtomikUnpacking, HeadersAndWhatFollowsABlock)
{
    AtomikWriter a;
    a.Block(3, 2);
    for (uint8_t b : {1, 2, 3}) a.Literal(b);
    Bytes good = a.File(3);
    if (good.size() & 1) good.push_back(0xEE);  // the pad byte
    EXPECT_EQ(Unpack(good).result, UNPACK_DONE);
    // A second whole file after the first, as the packer's routine leaves
    // it, is left alone; anything else is damage.
    Result twice = Unpack(Concat(good, good));
    ASSERT_EQ(twice.result, UNPACK_DONE);
    EXPECT_EQ(twice.bytes, (Bytes{3, 2, 1}));
    EXPECT_EQ(Unpack(Concat(good, Bytes(100, 0x5A))).result, UNPACK_DAMAGED);
    EXPECT_EQ(Unpack(Concat(good, Bytes{'A', 'T', 'M', '5', 0, 0})).result, UNPACK_DAMAGED) << "a cut second block";

    Bytes older = good;
    memcpy(older.data(), "ATOM", 4);
    EXPECT_EQ(Unpack(older).result, UNPACK_UNSUPPORTED);
    Bytes huge = good;
    PutLongBE(huge, 4, LARGEST_UNPACKED_FILE + 1);
    EXPECT_EQ(Unpack(huge).result, UNPACK_TOO_LARGE);
    Bytes tiny = {'A', 'T', 'M', '5', 0, 0, 0, 1, 0, 0, 0, 4, 1, 0x80, 0, 0};
    EXPECT_EQ(Unpack(tiny).result, UNPACK_DAMAGED) << "a stream too short to hold a block header";
}

class SpeedpackerUnpacking : public CoreTest {};

TEST_F(SpeedpackerUnpacking, EveryTokenFormComesBackInItsPlace)
{
    SpeedWriter s(0, 0, {0x11, 0x22, 0x33, 0x44}, 0x50);  // out[39] = 0x50
    s.Delta(1);                                           // out[38] = 0x50 - 1
    s.Delta(4);                                           // out[37] = 0x4F + 2
    s.Table(2);                                           // out[36] = Lit[3]
    s.Pair(1);                                            // out[34..35] = out[36..37]
    s.Long(10, 0);                                        // out[24..33]: the byte before, again
    for (int i = 0; i < 24; i++) s.Literal((uint8_t)i);   // out[23] down to out[0]
    Result r = Unpack(s.File(40));
    ASSERT_EQ(r.result, UNPACK_DONE);
    Bytes want;
    for (int i = 23; i >= 0; i--) want.push_back((uint8_t)i);
    for (int i = 0; i < 10; i++) want.push_back(0x44);
    want.insert(want.end(), {0x44, 0x51, 0x44, 0x51, 0x4F, 0x50});
    EXPECT_EQ(r.bytes, want);
}

TEST_F(SpeedpackerUnpacking, ALowNibbleGivesItsLastBitBackToTheNextToken)
{
    // With p = 15 an offset field's nibble 0 means p, 1 two bits more, and
    // 2 or 3 the list's first entry (1): the field's last bit is then read
    // again as the next token's first. Here it is the 0 that starts the
    // next copy's code, so the two share it.
    SpeedWriter s(15, 0, {0x11, 0x22}, 0x61);                    // out[33]
    for (int i = 0; i < 25; i++) s.Literal((uint8_t)(0x80 + i));  // out[32] down to out[8]
    s.w.Bits(0b01, 2), s.w.Bits(0b0010, 4);                      // a copy of 2 from 2 on
    s.w.Bits(0b1, 1), s.w.Bits(0b0000, 4);                       // a copy of 2 from 16 on
    s.w.Bits(0b01, 2), s.w.Bits(0b0001, 4), s.w.Bits(0b011, 3);  // a copy of 2 from 7 on
    s.Literal(1), s.Literal(2);
    Result r = Unpack(s.File(34));
    ASSERT_EQ(r.result, UNPACK_DONE);
    ASSERT_EQ(r.bytes.size(), 34u);
    auto literal = [](int k) { return (uint8_t)(0x80 + 32 - k); };
    Bytes want = {2, 1, literal(9), literal(10), literal(20), literal(21), literal(8), literal(9)};
    EXPECT_EQ(Bytes(r.bytes.begin(), r.bytes.begin() + 8), want);
}

TEST_F(SpeedpackerUnpacking, DamagedStreamsAndHeadersAreRefused)
{
    auto withLiterals = [](int n, uint32_t unpacked) {
        SpeedWriter s(0, 0, {1, 2}, 0x10);
        for (int i = 0; i < n; i++) s.Literal((uint8_t)i);
        return s.File(unpacked);
    };
    Bytes good = withLiterals(29, 30);
    ASSERT_EQ(good.size() % 2, 0u);
    ASSERT_EQ(Unpack(good).result, UNPACK_DONE);
    EXPECT_EQ(Unpack(withLiterals(29, 31)).result, UNPACK_DAMAGED) << "the stream ends before the output is full";
    EXPECT_EQ(Unpack(withLiterals(29, 29)).result, UNPACK_DAMAGED) << "the output is full before the stream ends";

    SpeedWriter far(0, 0, {1, 2}, 0x10);
    far.Pair(3);  // from 4 on, where one byte has been written
    for (int i = 0; i < 27; i++) far.Literal((uint8_t)i);
    EXPECT_EQ(Unpack(far.File(30)).result, UNPACK_DAMAGED) << "a copy from before the output's end";
    SpeedWriter index(0, 0, {1, 2}, 0x10);
    index.Table(1);  // Lit[2] of a table of two
    for (int i = 0; i < 28; i++) index.Literal((uint8_t)i);
    EXPECT_EQ(Unpack(index.File(30)).result, UNPACK_DAMAGED) << "a table index past the table";

    // The flash colour is a colour; the word before it must be 0.
    SpeedWriter flash(0, 0, {1, 2}, 0x10);
    for (int i = 0; i < 29; i++) flash.Literal((uint8_t)i);
    Result coloured = Unpack(flash.File(30, 0x0700));
    ASSERT_EQ(coloured.result, UNPACK_DONE);
    EXPECT_EQ(coloured.bytes, Unpack(good).bytes);
    Bytes word = good;
    word[5] = 1;
    EXPECT_EQ(Unpack(word).result, UNPACK_DAMAGED);
    Bytes odd = good;
    PutLongBE(odd, 8, (uint32_t)good.size() - 1);
    EXPECT_EQ(Unpack(odd).result, UNPACK_DAMAGED) << "an odd block length";
    for (size_t length = 4; length < good.size(); length++)
        EXPECT_EQ(Unpack(Bytes(good.begin(), good.begin() + length)).result, UNPACK_DAMAGED) << "cut to " << length;
}

// ---- the loader ------------------------------------------------------------

class PackedBeforeRules : public CoreTest {};

TEST_F(PackedBeforeRules, AFileWithAPackersSignatureIsThePackersWhateverItsSize)
{
    // 6722 bytes named .pi1 fit a Degas layout of 416 x 32; with a packer's
    // signature they are a packed file that does not unpack.
    Bytes noise(6722);
    for (size_t i = 0; i < noise.size(); i++) noise[i] = (uint8_t)(i * 131 + i / 7);
    struct Case {
        const char* signature;
        const char* text;
    } cases[] = {
        {"ATM5", "Packed file (Atomik) is damaged"},
        {"ATOM", "Packed file (Atomik) is damaged"},
        {"SPv3", "Packed file (Speedpacker 3) is damaged"},
        {"ICE!", "Packed file (Pack-Ice) is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        Bytes file = noise;
        memcpy(file.data(), c.signature, 4);
        EXPECT_EQ(LoadBytes("noise.pi1", file), 0);
        EXPECT_STREQ(hostWindow.statusText, c.text);
    }
    Bytes older = noise;
    memcpy(older.data(), "ATOM", 4);
    PutLongBE(older, 4, 32034);
    PutLongBE(older, 8, (uint32_t)older.size() - 12);
    EXPECT_EQ(LoadBytes("older.pi1", older), 0);
    EXPECT_STREQ(hostWindow.statusText, "Packed file (Atomik): this version of the packer is not read");
}

TEST_F(PackedBeforeRules, ABlockFollowedByJunkIsDamagedNotAPictureOfNoise)
{
    Bytes degas = MakeDegasFile(0, kTestPalette, [](int x, int y) { return (x + y) & 15; });
    Bytes file = Concat(PackIceLiterals(degas), Bytes(100 * 1024, 0x3C));
    EXPECT_EQ(LoadBytes("pic.pi1", file), 0);
    EXPECT_STREQ(hostWindow.statusText, "Packed file (Pack-Ice) is damaged");
    // The Atomik picture shows as the picture it holds.
    AtomikWriter a;
    a.Block((uint32_t)degas.size(), 0);
    for (size_t i = degas.size(); i-- > 0;) a.Literal(degas[i]);
    ASSERT_EQ(LoadBytes("pic.pak", a.File((uint32_t)degas.size())), 1);
    EXPECT_EQ(DisplayWidth(), 320);
}

TEST_F(PackedBeforeRules, TextsSayWhatAPackedFileHolds)
{
    // A packed file inside a packed file.
    AtomikWriter a;
    Bytes inner = PackIceLiterals(Counting(64));
    a.Block((uint32_t)inner.size(), 0);
    for (size_t i = inner.size(); i-- > 0;) a.Literal(inner[i]);
    EXPECT_EQ(LoadBytes("twice.dat", a.File((uint32_t)inner.size())), 0);
    EXPECT_STREQ(hostWindow.statusText, "Packed file (Atomik) holds a file packed again (Pack-Ice), which is not unpacked");

    // Exactly 4 MiB unpacks; a byte more is too large.
    IceStreamWriter w;
    w.Bits(0b10, 2);
    w.Literal(0x21);
    uint32_t left = LARGEST_UNPACKED_FILE - 1;
    while (left) {
        uint32_t n = left >= 1043 ? 1033 : (left > 1033 ? left - 10 : left);
        if (n < 10) n = left;
        if (n >= 10) {
            w.Bits(0b1111, 4), w.Bits(n - 10, 10);
        } else {
            ASSERT_GE(n, 2u);
            static const uint32_t kCodes[][2] = {{0, 0}, {0, 0}, {0b0, 1}, {0b10, 2}, {0b1100, 4}, {0b1101, 4},
                                                 {0b111000, 6}, {0b111001, 6}, {0b111010, 6}, {0b111011, 6}};
            w.Bits(kCodes[n][0], (int)kCodes[n][1]);
        }
        if (n == 2) w.Bits(0, 1), w.Bits(0, 6);  // offset 0: the byte just written
        else w.Bits(0b10, 2), w.Bits(0, 5);
        left -= n;
        w.Bit(0);  // no literals after the copy (the last one: the output is full)
    }
    w.Bit(0);  // no picture filter
    Bytes block = w.Block(LARGEST_UNPACKED_FILE);
    Result r = Unpack(block);
    ASSERT_EQ(r.result, UNPACK_DONE);
    EXPECT_EQ(r.bytes.size(), (size_t)LARGEST_UNPACKED_FILE);
    EXPECT_EQ(LoadBytes("big.snd", block), 0);
    EXPECT_STREQ(hostWindow.statusText, "Packed file (Pack-Ice) holds no picture Pixmoor shows");
}

// ---- the corpus ------------------------------------------------------------

class CorpusBackwardPacked : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        struct stat st;
        if (stat(PIXMOOR_CORPUS_DIR, &st) != 0) GTEST_SKIP() << "corpus folder " PIXMOOR_CORPUS_DIR " is absent";
    }
};

TEST_F(CorpusBackwardPacked, EveryWholeFileUnpacksToTheBytesOfItsPackersRoutine)
{
    // The length and SHA-256 of the original file: for Atomik pictures
    // stored chunky, the output less the packer's table of screen offsets.
    struct Vector {
        const char* path;
        uint32_t length;
        const char* sha256;
        int shows;  // 1: a picture the loader shows under the file's name
    } vectors[] = {
#include "tests/native/backward_unpack_vectors.inc"
    };
    int shown = 0;
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.path);
        std::string path = std::string(PIXMOOR_CORPUS_DIR) + "/" + v.path;
        Bytes file = ReadFileBytes(path);
        ASSERT_FALSE(file.empty());
        Result r = Unpack(file);
        ASSERT_EQ(r.result, UNPACK_DONE);
        EXPECT_EQ(r.bytes.size(), v.length);
        EXPECT_EQ(Sha256(r.bytes), v.sha256);
        int loaded = LoadImageFile(&path[0]);
        EXPECT_EQ(loaded, v.shows);
        shown += loaded;
        // Cut inside the block: its header claims more than the file holds.
        uint32_t block = file[0] == 'A' ? 12 + LongAtBE(file, 8) : LongAtBE(file, 8);
        for (size_t length : {file.size() / 2, (size_t)block - 1})
            EXPECT_EQ(Unpack(Bytes(file.begin(), file.begin() + length)).result, UNPACK_DAMAGED) << length;
    }
    EXPECT_EQ(shown, 29);  // the Degas Elite pictures; the bare screens of 32000 bytes have no rule

    std::string wave = std::string(PIXMOOR_CORPUS_DIR) + "/packed_atomik/WAVE.PRG";
    EXPECT_EQ(Unpack(ReadFileBytes(wave)).result, UNPACK_UNSUPPORTED);
    EXPECT_EQ(LoadImageFile(&wave[0]), 0);
    EXPECT_STREQ(hostWindow.statusText, "Packed file (Atomik): this version of the packer is not read");
}
