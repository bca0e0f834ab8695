// The floor of the many-coloured formats' decodes: for each file named on
// the command line (Spectrum 512 .spu, .spc, .sps and QuantumPaint .pbx),
// a minimal table-driven pass that reads the file once and writes the
// pixels, written here in a few lines each, beside one load of the same
// file through the program's loader. Both are counted under callgrind
// (scripts/bench_minimal.sh runs it), as the dumps "minimal PATH" and
// "pixmoor PATH"; standard output gets "PATH<TAB>same" when the two gave
// the same pixels, "PATH<TAB>different" when not. The passes know the
// window's colours only (each gun times 36).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <valgrind/callgrind.h>

#include <string>
#include <vector>

#include "formats/loader.h"
#include "image/display_image.h"
#include "image/file_reader.h"
#include "image/platform_host.h"

namespace {

// Lookup tables filled once by MakeTables and then only read by the passes, so that a pixel costs
// a few lookups. The last two give, for column x and colour number c, the index into that line's
// decoded colours.
struct Tables {
    uint64_t spread[256];  // a plane byte as eight pixel bytes of 0 or 1
    uint32_t low[256];     // a colour word's low byte as blue | green << 8
    uint32_t red[16];      // its red nibble as red << 16
    uint8_t spectrum[320][16];
    uint8_t quantum[320][16];
};
Tables t;

void MakeTables()
{
    for (int b = 0; b < 256; b++) {
        // The eight bytes are built in memory order and copied as a block, so the leftmost pixel
        // comes first on a host of either byte order: 0x80 gives 1, 0, 0, 0, 0, 0, 0, 0.
        uint8_t p[8];
        for (int k = 0; k < 8; k++) p[k] = (uint8_t)((b >> (7 - k)) & 1);
        memcpy(&t.spread[b], p, 8);
        // Bit 3 of each nibble is masked off, which leaves guns of 0 to 7 and bytes of 0 to 252.
        // Low byte 0x35 gives blue 180 and green 108.
        t.low[b] = (uint32_t)(b & 7) * 36 | (uint32_t)((b >> 4) & 7) * 36 << 8;
    }
    for (int r = 0; r < 16; r++) t.red[r] = (uint32_t)(r & 7) * 36 << 16;
    for (int x = 0; x < 320; x++)
        for (int c = 0; c < 16; c++) {
            // The column where colour c changes to its second entry; the third follows 160 columns
            // later. Colour 1 has x1 = 5: entry 1 up to column 4, entry 17 for 5 to 164, entry 33
            // from 165. The highest index is 15 + 32 = 47, the last of the 48 colours of a line.
            int x1 = (c & 1) ? 10 * c - 5 : 10 * c + 1;
            t.spectrum[x][c] = (uint8_t)(x >= x1 + 160 ? c + 32 : x >= x1 ? c + 16 : c);
            // One change per line here, so 32 colours are enough: colour 0 changes at column 88,
            // colour 1 at 92, colour 2 at 108.
            t.quantum[x][c] = (uint8_t)(x >= 88 + 10 * c - 6 * (c & 1) ? c + 16 : c);
        }
}

// Takes a big-endian colour word. Stored on a little-endian host, the result puts blue, green and
// red in the first three bytes, the order the pixel copies below rely on.
uint32_t Bgr(const uint8_t* word) { return t.low[word[1]] | t.red[word[0] & 15]; }

// 320 colour numbers of a line of 20 groups of four plane words.
void Pixels(const uint8_t* line, uint8_t* out)
{
    for (int g = 0; g < 20; g++, line += 8, out += 16)
        for (int h = 0; h < 2; h++) {
            // h picks the left or right byte of each of the four plane words. Every spread byte is
            // 0 or 1, so shifts of up to 3 stay inside their own byte and the planes combine
            // without carries.
            uint64_t e = t.spread[line[h]] | t.spread[line[2 + h]] << 1 | t.spread[line[4 + h]] << 2 |
                         t.spread[line[6 + h]] << 3;
            memcpy(out + 8 * h, &e, 8);
        }
}

// 320 pixels through a 16-per-column entry table into a 960-byte row.
void Row(uint8_t* out, const uint8_t* line, const uint32_t* colours, const uint8_t (*entries)[16])
{
    uint8_t p[320];
    Pixels(line, p);
    // Four bytes are copied for a three-byte pixel because that is one plain move; the next pixel
    // overwrites the spare byte. The last pixel copies exactly three, as a fourth would land past
    // the 960-byte row.
    for (int x = 0; x < 319; x++) memcpy(out + 3 * x, &colours[entries[x][p[x]]], 4);
    memcpy(out + 957, &colours[entries[319][p[319]]], 3);
}

// Spectrum 512: screen from line 1, 199 sets of 48 words.
void SpectrumLines(const uint8_t* screen, const uint8_t* sets, uint8_t* out)
{
    memset(out, 0, 960);
    for (int y = 0; y < 199; y++) {
        uint32_t set[48];
        for (int e = 0; e < 48; e++) set[e] = Bgr(sets + 96 * y + 2 * e);
        Row(out + 960 * (y + 1), screen + 160 * y, set, t.spectrum);
    }
}

// The colour sets follow the 32000-byte screen and take 199 * 96 = 19104 bytes, 51104 in all. Spc
// and Sps rebuild this same layout and finish here.
void Spu(const uint8_t* file, uint8_t* out) { SpectrumLines(file + 160, file + 32000, out); }

uint32_t Long(const uint8_t* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

void Spc(const uint8_t* file, size_t size, uint8_t* out)
{
    // Static, so it keeps the previous call's bytes: it is cleared each time because colours
    // absent from the masks must read as 0.
    static uint8_t layout[51104];
    memset(layout, 0, sizeof layout);
    const uint8_t *in = file + 12, *end = file + size;
    for (int p = 0; p < 4; p++) {
        // One plane of 199 lines of 40 bytes. Each plane is unpacked on its own, then its 3980
        // words are dealt out to every fourth word of the screen.
        uint8_t plane[7960];
        size_t n = 0;
        while (n < 7960 && in < end) {
            int c = (int8_t)*in++;
            if (c >= 0) {
                size_t k = (size_t)c + 1;
                if (k > (size_t)(end - in)) k = end - in;
                // The input moves on by the whole literal run even when the plane has room for
                // only part of it, so the next control byte is still found.
                size_t kept = k < 7960 - n ? k : 7960 - n;
                memcpy(plane + n, in, kept);
                in += k, n += kept;
            } else if (in < end) {
                // Runs start at three bytes: control -1 repeats the next byte 3 times, -128
                // repeats it 130 times.
                size_t k = (size_t)(2 - c);
                if (k > 7960 - n) k = 7960 - n;
                memset(plane + n, *in++, k);
                n += k;
            }
        }
        for (size_t w = 0; w < 3980; w++) memcpy(layout + 160 + 8 * w + 2 * p, plane + 2 * w, 2);
    }
    in = file + 12 + Long(file + 4);
    for (int line = 0; line < 199 && in + 2 <= end; line++)
        for (int pal = 0; pal < 3 && in + 2 <= end; pal++) {
            unsigned mask = in[0] << 8 | in[1];
            in += 2;
            // Bit c announces a word for colour c, lowest first; mask 0x0006 is followed by the
            // words of colours 1 and 2. Colours 0 and 15 are never read and stay black.
            for (int c = 1; c <= 14; c++)
                if ((mask >> c) & 1 && in + 2 <= end) {
                    memcpy(layout + 32000 + 96 * line + 32 * pal + 2 * c, in, 2);
                    in += 2;
                }
        }
    Spu(layout, out);
}

void Sps(const uint8_t* file, size_t size, uint8_t* out)
{
    static uint8_t layout[51104], sequence[31840];
    memset(layout, 0, sizeof layout);
    memset(sequence, 0, sizeof sequence);
    uint32_t l1 = Long(file + 4), l2 = Long(file + 8);
    const uint8_t *in = file + 12, *end = file + 12 + l1;
    size_t n = 0;
    while (n < 31840 && in < end) {
        unsigned c = *in++;
        // The reverse of the Spc control bytes: below 128 is a run of 3 to 130 equal bytes, from
        // 128 up a literal of 1 to 128 bytes.
        size_t k = c < 128 ? c + 3 : c - 127, room = 31840 - n;
        if (c < 128) {
            memset(sequence + n, in < end ? *in : 0, k < room ? k : room);
            in++;
        } else {
            if (k > (size_t)(end - in)) k = end - in;
            memcpy(sequence + n, in, k < room ? k : room);
            in += k;
        }
        n += k < room ? k : room;
    }
    uint8_t* screen = layout + 160;
    const uint8_t* colours = file + 12 + l1;
    // The low bit of the colour block's last byte tells how the screen bytes are ordered. Set,
    // each plane comes whole, line after line; clear, each byte column runs down all 199 lines
    // before the next starts.
    if (colours[l2 - 1] & 1) {
        for (int p = 0; p < 4; p++)
            for (int w = 0; w < 3980; w++) memcpy(screen + 8 * w + 2 * p, sequence + 7960 * p + 2 * w, 2);
    } else {
        // With the columns, sequence[199] is the top of the second byte column and goes to
        // screen[1], sequence[398] to screen[8], and sequence[7960] starts plane 1 at screen[2].
        size_t i = 0;
        for (int p = 0; p < 4; p++)
            for (int w = 0; w < 20; w++)
                for (int b = 0; b < 2; b++)
                    for (int l = 0; l < 199; l++) screen[160 * l + 8 * w + 2 * p + b] = sequence[i++];
    }
    uint64_t bits = 0;
    int left = 0;
    size_t at = 0;
    // Takes the next count bits, highest first. Unread bits sit at the top of the 64-bit word and
    // whole bytes are added below them; past the end of the block zeros are supplied.
    auto take = [&](int count) {
        while (left < count) bits |= (uint64_t)(at < l2 ? colours[at++] : 0) << (56 - left), left += 8;
        unsigned v = (unsigned)(bits >> (64 - count));
        bits <<= count, left -= count;
        return v;
    };
    for (int line = 0; line < 199 && at < l2; line++)
        for (int pal = 0; pal < 3; pal++) {
            // Here the first bit taken stands for colour 1, the opposite end from the Spc mask.
            unsigned flags = take(14);
            for (int c = 1; c <= 14; c++)
                if ((flags >> (14 - c)) & 1) {
                    unsigned v = take(9);
                    uint8_t* w = layout + 32000 + 96 * line + 32 * pal + 2 * c;
                    // Nine bits of red, green and blue become an ordinary colour word: 111 010 101
                    // gives the bytes 0x07 and 0x25.
                    w[0] = (uint8_t)(v >> 6), w[1] = (uint8_t)(((v >> 3) & 7) << 4 | (v & 7));
                }
        }
    Spu(layout, out);
}

// QuantumPaint: PackBits of colours and a column-ordered screen, or both
// as they are; line colours (mode 0x80, 0x81 mixed) or 8 palette records.
void Pbx(const uint8_t* file, size_t size, uint8_t* out)
{
    unsigned mode = file[3];
    int packed = file[4] == 0x80 && file[5] == 0x01;
    // 200 lines of 32 colour words make 12800 bytes, two such sets 25600, and eight records of 48
    // bytes 384. The screen follows directly.
    size_t colourBytes = mode == 0x80 ? 12800 : mode == 0x81 ? 25600 : 384, total = colourBytes + 32000;
    static uint8_t data[25600 + 32000], screen[32000];
    memset(data, 0, sizeof data);
    const uint8_t *in = file + 128, *end = file + size;
    if (packed) {
        size_t n = 0;
        while (n < total && in < end) {
            unsigned c = *in++;
            // Control c copies c + 1 bytes below 128 and repeats one byte 257 - c times above it,
            // so 254 gives three; 128 itself does nothing.
            if (c < 128) {
                size_t k = c + 1;
                if (k > (size_t)(end - in)) k = end - in;
                if (k > total - n) k = total - n;
                memcpy(data + n, in, k);
                in += k, n += k;
            } else if (c > 128 && in < end) {
                size_t k = 257 - c;
                if (k > total - n) k = total - n;
                memset(data + n, *in++, k);
                n += k;
            }
        }
        const uint8_t* col = data + colourBytes;
        for (int set = 0; set < 4; set++)
            for (int column = 0; column < 20; column++)
                for (int row = 0; row < 200; row++, col += 2) memcpy(screen + 160 * row + 8 * column + 2 * set, col, 2);
    } else {
        memcpy(data, in, total < (size_t)(end - in) ? total : (size_t)(end - in));
        memcpy(screen, data + colourBytes, 32000);
    }
    if (mode & 0x80) {
        for (int y = 0; y < 200; y++) {
            uint32_t c[32];
            for (int i = 0; i < 32; i++) {
                c[i] = Bgr(data + 64 * y + 2 * i);
                if (mode == 0x81) {
                    uint32_t o = Bgr(data + 12800 + 64 * y + 2 * i);
                    // The mean of two colours, byte by byte in one step. The mask drops bits
                    // shifted in from the neighbouring byte. For 252 and 36 it is 252 - 108 = 144,
                    // and it is exact since both are multiples of 36.
                    c[i] = (c[i] | o) - (((c[i] ^ o) >> 1) & 0x7F7F7F);
                }
            }
            Row(out + 960 * y, screen + 160 * y, c, t.quantum);
        }
        return;
    }
    int width = mode == 1 ? 640 : 320;
    for (int y = 0; y < 200; y++) {
        const uint8_t* chosen = data;
        int line = -1;
        for (int r = 0; r < 8; r++) {
            const uint8_t* rec = data + 48 * r;
            int first = rec[32] << 8 | rec[33];
            if ((r == 0 || rec[34] || rec[35]) && first <= y && first > line) chosen = rec, line = first;
        }
        uint32_t c[16];
        for (int i = 0; i < 16; i++) c[i] = Bgr(chosen + 2 * i);
        uint8_t* o = out + 3 * width * y;
        const uint8_t* l = screen + 160 * y;
        if (width == 320) {
            uint8_t p[320];
            Pixels(l, p);
            for (int x = 0; x < 320; x++) memcpy(o + 3 * x, &c[p[x]], 3);
        } else {
            for (int g = 0; g < 40; g++) {
                // Two planes only, so the 160 bytes are 40 pairs of words, each 16 pixels of four
                // colours.
                unsigned p0 = l[4 * g] << 8 | l[4 * g + 1], p1 = l[4 * g + 2] << 8 | l[4 * g + 3];
                for (int b = 15; b >= 0; b--, o += 3) memcpy(o, &c[((p0 >> b) & 1) | ((p1 >> b) & 1) << 1], 3);
            }
        }
    }
}

int EndsWith(const std::string& s, const char* end)
{
    // The length is compared first, since s.size() - n would wrap round for a shorter name.
    size_t n = strlen(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    StartWindowlessCore();
    for (int i = 1; i < argc; i++) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!ReadWholeFile(argv[i], &data, &size)) continue;
        std::string lower = argv[i];
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        std::vector<uint8_t> mine(640 * 200 * 3 + 4);
        // The tables are the pass's constants, made before it is counted.
        if (i == 1) MakeTables();
        std::string minimalName = "minimal " + lower, pixmoorName = "pixmoor " + lower;
        // The first round is not counted and warms the caches, so the dump shows the pass itself.
        for (int counted = 0; counted < 2; counted++) {
            if (counted) {
                CALLGRIND_ZERO_STATS;
                CALLGRIND_START_INSTRUMENTATION;
            }
            if (EndsWith(lower, ".spu")) Spu(data, mine.data());
            else if (EndsWith(lower, ".spc")) Spc(data, size, mine.data());
            else if (EndsWith(lower, ".sps")) Sps(data, size, mine.data());
            else Pbx(data, size, mine.data());
            if (counted) {
                CALLGRIND_STOP_INSTRUMENTATION;
                CALLGRIND_DUMP_STATS_AT(minimalName.c_str());
            }
        }
        int shown = 0;
        for (int counted = 0; counted < 2; counted++) {
            // Each load gets its own block, which this loop does not free; data stays whole for
            // the next round. The extra byte keeps the request above zero for an empty file.
            uint8_t* copy = (uint8_t*)malloc(size + 1);
            memcpy(copy, data, size);
            if (counted) {
                CALLGRIND_ZERO_STATS;
                CALLGRIND_START_INSTRUMENTATION;
            }
            shown = LoadPicture(lower.c_str(), copy, size, DefaultLoadOptions()).decoderCalled;
            if (counted) {
                CALLGRIND_STOP_INSTRUMENTATION;
                CALLGRIND_DUMP_STATS_AT(pixmoorName.c_str());
            }
        }
        // The size test comes before memcmp so that it cannot read beyond the buffer, and a
        // refused file counts as different.
        int same = shown && displayImage.bits && DisplayImageSize() <= mine.size() &&
                   memcmp(displayImage.bits, mine.data(), DisplayImageSize()) == 0;
        printf("%s\t%s\n", lower.c_str(), same ? "same" : "different");
        free(data);
    }
    UnloadImage();
    ResetHostWindow();
    return 0;
}
