// PackBits, the one unpacker of Degas Elite, MacPaint and IFF ByteRun1:
// -128, runs cut by the room or by the data's end, and the fast pieces
// against a byte-by-byte reading of the same units.
#include <string.h>

#include <vector>

#include "formats/pack_bits.h"
#include "tests/native/test_support.h"

namespace {

// The units read one by one, as the format documents put them.
Bytes Reference(const Bytes& in, size_t size)
{
    Bytes out;
    size_t i = 0;
    while (out.size() < size && i < in.size()) {
        int c = (int8_t)in[i++];
        if (c >= 0) {
            for (int k = 0; k <= c && i < in.size(); k++, i++)
                if (out.size() < size) out.push_back(in[i]);
        } else if (i < in.size()) {
            uint8_t value = in[i++];
            for (int k = 0; k < 1 - c && out.size() < size; k++) out.push_back(value);
        }
    }
    return out;
}

struct Unpacked {
    size_t made;
    Bytes out;      // size bytes, 0xEE where nothing was written
    size_t read;    // where the reader stands after
};

Unpacked Unpack(const Bytes& in, size_t size, int spare)
{
    Unpacked u;
    u.out.assign(size + (spare ? PACKBITS_SPARE : 0), 0xEE);
    ByteReader reader = MakeReader(in.data(), in.size());
    u.made = spare ? UnpackPackBitsSpare(&reader, u.out.data(), size) : UnpackPackBits(&reader, u.out.data(), size);
    u.out.resize(size);
    u.read = reader.position;
    return u;
}

}  // namespace

TEST(PackBits, UnitEdgeCases)
{
    struct Case {
        const char* what;
        Bytes in;
        size_t size;
        Bytes made;     // the bytes made, in order
        size_t read;    // input bytes taken
    };
    const Case cases[] = {
        {"-128 repeats 129 times", {0x80, 0x5A, 0x00, 0x11}, 200, Concat(Bytes(129, 0x5A), {0x11}), 4},
        {"-1 repeats twice", {0xFF, 7}, 10, {7, 7}, 2},
        {"a literal cut by the room drops its rest", {0x04, 1, 2, 3, 4, 5, 0x00, 9}, 3, {1, 2, 3}, 6},
        {"a repeat cut by the room", {0xF0, 3, 0x00, 9}, 5, Bytes(5, 3), 2},
        {"a literal cut by the data's end gives what is there", {0x7F, 1, 2, 3}, 200, {1, 2, 3}, 4},
        {"a repeat without its byte gives nothing", {0x00, 8, 0xFE}, 200, {8}, 3},
        {"empty data", {}, 10, {}, 0},
    };
    for (const Case& c : cases) {
        for (int spare : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (spare ? " (spare)" : ""));
            Unpacked u = Unpack(c.in, c.size, spare);
            ASSERT_EQ(u.made, c.made.size());
            EXPECT_EQ(Bytes(u.out.begin(), u.out.begin() + u.made), c.made);
            // Past what was made out is left alone.
            for (size_t i = u.made; i < c.size; i++) ASSERT_EQ(u.out[i], 0xEE) << i;
            EXPECT_EQ(u.read, c.read);
        }
    }
}

// Long random streams go through the fast pieces; the exact units at the
// ends of data and room must give the same bytes as the plain reading, for
// every room from a plane line to more than the stream makes.
TEST(PackBits, FastPiecesMatchTheUnitsOneByOne)
{
    uint32_t seed = 12345;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
    for (int stream = 0; stream < 20; stream++) {
        Bytes in;
        while (in.size() < 3000) {
            unsigned c = next();
            in.push_back((uint8_t)c);
            size_t n = c < 128 ? c + 1 : 1;
            for (size_t k = 0; k < n; k++) in.push_back((uint8_t)next());
        }
        in.resize(in.size() - stream * 7);  // end some streams inside a unit
        for (size_t size : {1u, 40u, 80u, 143u, 144u, 145u, 1000u, 32000u}) {
            Bytes want = Reference(in, size);
            for (int spare : {0, 1}) {
                Unpacked u = Unpack(in, size, spare);
                ASSERT_EQ(u.made, want.size()) << stream << " " << size << " " << spare;
                ASSERT_EQ(Bytes(u.out.begin(), u.out.begin() + u.made), want) << stream << " " << size;
            }
        }
    }
}
