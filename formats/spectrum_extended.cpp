// Spectrum 512 extended pictures (.spx): Spectrum 512 pictures of more than
// 200 lines, made by joining screens.
//   0   "SPX", version (1 or 2), graphics packed flag, colours packed flag,
//       number of screens, three spare bytes
//   10  author and description, each ending in a zero byte
//   then two lengths (longs) and the data. Unpacked, the lengths are those
//   of the graphics (160 bytes a line, as an ST low-resolution screen) and
//   of the colours (48 colour words a line, three palettes used as Spectrum
//   512 uses them; the last set of colours serves the last line). Version 2
//   packs graphics and colours together: the first length is that of the
//   packed block, the second that of the graphics inside it. The block is
//   the unpacked length, the packed length, then data read from its end
//   backwards, 32 bits at a time, most significant bit first, and written
//   from the end backwards: flag 0, a count and that many literal bytes
//   (followed by a copy unless the count is 0xFFFF); flag 1, a copy: an
//   offset ahead of the write position and a count, count + 3 bytes. A
//   number is 2 bits n, then 4 (n + 1) bits. Version 1 packs either part
//   or both with Pack-Ice: a packed part is a whole Pack-Ice file, and its
//   length is that file's.
#include <stdlib.h>
#include <string.h>

#include "formats/colour_pictures.h"
#include "formats/format_table.h"
#include "formats/spectrum.h"
#include "image/decode_memory.h"
#include "image/display_image.h"
#include "image/platform.h"
#include "unpack/unpack.h"

enum {
    SPX_FIXED_HEADER = 10,
    SPX_LINE_BYTES = 160,
    SPX_SET_BYTES = 96,
    SPX_WIDTH = 320,
    SPX_MOST_LINES = 200 * 20,           // twenty screens
    SPX_MOST_UNPACKED = SPX_MOST_LINES * (SPX_LINE_BYTES + SPX_SET_BYTES),
    SPX_LITERALS_ONLY = 0xFFFF,
};

// Where a file's data lie, read from its header.
struct SpxLayout {
    int packed;               // version 2, both flags set
    int iceParts[2];          // version 1: the graphics, the colours packed with Pack-Ice
    size_t dataOffset;
    uint32_t first, second;   // the two lengths
};

// Reads the header. Returns a reason for refusing the file, or null.
static const char* ReadSpxLayout(const uint8_t* bytes, uint32_t size, SpxLayout* layout)
{
    if (size < 3 || memcmp(bytes, "SPX", 3) != 0) return "Not an extended Spectrum 512 picture";
    ByteReader r = MakeReader(bytes, size);
    Skip(&r, 3);
    unsigned version = Get8(&r), packGraphics = Get8(&r), packColours = Get8(&r);
    Skip(&r, 4);
    if (r.overrun) return "The extended Spectrum 512 picture is cut short";
    if (version != 1 && version != 2) return "Not an extended Spectrum 512 picture";
    for (int text = 0; text < 2; text++) {
        while (!r.overrun && Get8(&r) != 0) {}
    }
    layout->first = Get32BE(&r);
    layout->second = Get32BE(&r);
    layout->dataOffset = r.position;
    if (r.overrun) return "The extended Spectrum 512 picture is cut short";
    layout->iceParts[0] = version == 1 && packGraphics;
    layout->iceParts[1] = version == 1 && packColours;
    if (version == 2 && packGraphics != packColours)
        return "Extended Spectrum 512 pictures with one part packed are not read";
    layout->packed = version == 2 && packGraphics;
    if ((uint64_t)layout->dataOffset + layout->first + (layout->packed ? 0 : layout->second) > size)
        return "The extended Spectrum 512 picture is cut short";
    return nullptr;
}

const char* SpectrumExtendedRefusal(const uint8_t* bytes, uint32_t size)
{
    if (size > SPECTRUM_EXTENDED_LARGEST_FILE) return "The file is too large for an extended Spectrum 512 picture";
    SpxLayout layout;
    const char* reason = ReadSpxLayout(bytes, size, &layout);
    if (reason) return reason;
    uint64_t graphics = layout.packed ? layout.second : layout.first;
    if (layout.iceParts[0] || layout.iceParts[1]) {
        // A packed part's unpacked length stands in its Pack-Ice header.
        const uint8_t* part[2] = {bytes + layout.dataOffset, bytes + layout.dataOffset + layout.first};
        uint32_t length[2] = {layout.first, layout.second};
        uint64_t unpacked[2] = {layout.first, layout.second};
        for (int i = 0; i < 2; i++) {
            if (!layout.iceParts[i]) continue;
            if (length[i] < 12 || !FindPacker(part[i], length[i]))
                return "Not an extended Spectrum 512 picture";
            ByteReader header = MakeReader(part[i], length[i]);
            Skip(&header, 4);
            if (Get32BE(&header) > length[i]) return "The extended Spectrum 512 picture is cut short";
            unpacked[i] = Get32BE(&header);
        }
        if (unpacked[0] + unpacked[1] > SPX_MOST_UNPACKED) return "The extended Spectrum 512 picture's size is out of bounds";
        graphics = unpacked[0];
        // A packed part that does not unpack whole leaves nothing to show:
        // refused here, while the shown picture stays.
        for (int i = 0; i < 2; i++) {
            if (!layout.iceParts[i]) continue;
            uint8_t* out = nullptr;
            uint32_t outSize = 0;
            UnpackResult result = UnpackFile(part[i], length[i], &out, &outSize, nullptr);
            free(out);
            if (result != UNPACK_DONE) return "The extended Spectrum 512 picture's packed parts are damaged";
        }
    }
    if (graphics / SPX_LINE_BYTES > SPX_MOST_LINES || graphics < SPX_LINE_BYTES)
        return "The extended Spectrum 512 picture's size is out of bounds";
    if (layout.packed) {
        ByteReader block = MakeReader(bytes + layout.dataOffset, layout.first);
        uint32_t unpacked = Get32BE(&block);
        if (block.overrun || unpacked > SPX_MOST_UNPACKED || unpacked < layout.second)
            return "The extended Spectrum 512 picture's size is out of bounds";
    }
    return nullptr;
}

// The bits of a packed block, read from its end towards its start, a long
// at a time: the bits still to be read stand at the top of buffer.
struct BackwardBits {
    const uint8_t* data;
    size_t position;  // of the next long to read, counted from the start
    uint64_t buffer;
    int count;        // of bits in the buffer
    int overrun;
};

// Tops the buffer up with a long while there is room for one.
static inline void Refill(BackwardBits* bits)
{
    if (bits->count <= 32 && bits->position >= 4) {
        bits->position -= 4;
        const uint8_t* p = bits->data + bits->position;
        uint64_t word = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        bits->buffer |= word << (32 - bits->count);
        bits->count += 32;
    }
}

// Takes count bits (1 to 32; at most 16 unless the buffer was just topped
// up). Past the start of the data the bits that were left are the value.
static inline unsigned TakeBits(BackwardBits* bits, int count)
{
    Refill(bits);
    if (bits->count < count) {
        unsigned rest = bits->count ? (unsigned)(bits->buffer >> (64 - bits->count)) : 0;
        bits->buffer = 0;
        bits->count = 0;
        bits->overrun = 1;
        return rest;
    }
    unsigned value = (unsigned)(bits->buffer >> (64 - count));
    bits->buffer <<= count;
    bits->count -= count;
    return value;
}

static inline unsigned TakeNumber(BackwardBits* bits)
{
    return TakeBits(bits, 4 * (TakeBits(bits, 2) + 1));
}

// Unpacks a version 2 block into out (size bytes, zeroed). Stops at the
// start of out, at the end of the data, or at a copy from outside out.
static void UnpackSpxBlock(const ByteReader* data, uint8_t* out, size_t size)
{
    BackwardBits bits = {data->base, data->length, 0, 0, 0};
    size_t at = size;
    while (at > 0 && !bits.overrun) {
        if (TakeBits(&bits, 1) == 0) {
            unsigned count = TakeNumber(&bits);
            size_t n = 0;
            // Four literals at a time while the data and out hold them.
            while (count - n >= 4 && at >= 4) {
                Refill(&bits);
                if (bits.count < 32) break;
                uint32_t four = (uint32_t)(bits.buffer >> 32);
                bits.buffer <<= 32;
                bits.count -= 32;
                // The first byte taken is the highest.
                out[at - 1] = (uint8_t)(four >> 24);
                out[at - 2] = (uint8_t)(four >> 16);
                out[at - 3] = (uint8_t)(four >> 8);
                out[at - 4] = (uint8_t)four;
                at -= 4;
                n += 4;
            }
            for (; n < count && at > 0 && !bits.overrun; n++) out[--at] = (uint8_t)TakeBits(&bits, 8);
            if (count == SPX_LITERALS_ONLY) continue;
        }
        size_t offset = TakeNumber(&bits);
        size_t count = (size_t)TakeNumber(&bits) + 3;
        if (bits.overrun) break;
        if (at == 0) break;
        if (offset >= size - (at - 1)) return;  // a copy from past the end
        if (count > at) count = at;
        // From the top down, so that an overlapping copy repeats what it
        // has just written; eight bytes at a time where the source lies at
        // least that far above.
        uint8_t* to = out + at;
        at -= count;
        if (offset >= 8) {
            for (; count >= 8; count -= 8, to -= 8) memmove(to - 8, to - 8 + offset, 8);
        }
        for (; count > 0; count--, to--) to[-1] = to[offset - 1];
    }
}

// Unpacks the parts version 1 packed with Pack-Ice and joins them, the
// graphics first, into one new block (null when a part is damaged).
static uint8_t* UnpackIceParts(const ByteReader& data, const SpxLayout& layout, size_t* graphics, size_t* colours)
{
    // Each part's reader is cut to what the file holds of it.
    ByteReader region[2] = {SubReader(data, 0, layout.first), SubReader(data, layout.first, layout.second)};
    uint32_t length[2] = {(uint32_t)region[0].length, (uint32_t)region[1].length};
    const uint8_t* from[2] = {region[0].base, region[1].base};
    uint8_t* part[2] = {nullptr, nullptr};
    uint32_t size[2] = {length[0], length[1]};
    int whole = 1;
    for (int i = 0; i < 2 && whole; i++)
        if (layout.iceParts[i]) whole = UnpackFile(from[i], length[i], &part[i], &size[i], nullptr) == UNPACK_DONE;
    uint8_t* joined = nullptr;
    if (whole && (uint64_t)size[0] + size[1] <= SPX_MOST_UNPACKED)
        joined = (uint8_t*)AllocateDecodeMemory(1, (uint64_t)size[0] + size[1], 1, ALLOCATE_UNFILLED);
    if (joined) {
        memcpy(joined, part[0] ? part[0] : from[0], size[0]);
        memcpy(joined + size[0], part[1] ? part[1] : from[1], size[1]);
        *graphics = size[0];
        *colours = size[1];
    }
    free(part[0]);
    free(part[1]);
    return joined;
}

LoadOutcome DecodeSpectrumExtended(ByteReader* in, int)
{
    ByteReader file = *in;
    SpxLayout layout;
    if (ReadSpxLayout(file.base, (uint32_t)file.length, &layout)) return DecodeOutcome();
    ByteReader data = SubReader(file, layout.dataOffset, file.length);

    size_t graphics, colours;
    uint8_t* unpacked = nullptr;
    ByteReader picture;
    if (layout.iceParts[0] || layout.iceParts[1]) {
        unpacked = UnpackIceParts(data, layout, &graphics, &colours);
        if (!unpacked) {
            return ReportLoad(OUTCOME_DAMAGED, "The extended Spectrum 512 picture's packed parts are damaged");
        }
        picture = MakeReader(unpacked, graphics + colours);
    } else if (layout.packed) {
        ByteReader block = SubReader(data, 0, layout.first);
        size_t total = Get32BE(&block);
        Skip(&block, 4);
        if (total > SPX_MOST_UNPACKED || total < layout.second) return DecodeOutcome();
        unpacked = (uint8_t*)AllocateDecodeMemory(1, total, 0, ALLOCATE_ZEROED);
        if (!unpacked) {
            return ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
        }
        ByteReader packedData = SubReader(block, 8, block.length);
        UnpackSpxBlock(&packedData, unpacked, total);
        picture = MakeReader(unpacked, total);
        graphics = layout.second;
        colours = total - graphics;
    } else {
        picture = data;
        graphics = layout.first;
        colours = layout.second;
    }
    size_t lines = graphics / SPX_LINE_BYTES;
    if (lines > SPX_MOST_LINES) lines = SPX_MOST_LINES;
    size_t sets = colours / SPX_SET_BYTES;
    // The last set of colours serves the last line; lines above the first
    // set are black.
    size_t firstLit = sets < lines ? lines - sets : 0;

    // The header's lengths lie inside what picture holds.
    const uint8_t* screen = Peek(&picture, graphics + (colours & ~(size_t)1));
    if (screen && lines && BeginDisplayImage(SPX_WIDTH, (int32_t)lines, 24, 4, (int)layout.dataOffset)) {
        size_t rowBytes = 3 * SPX_WIDTH;
        size_t rows = DisplayImageSize() / rowBytes;
        const uint8_t* colourBytes = screen + graphics;
        NoteColourBytes(colourBytes, colours & ~(size_t)1);
        PackedBgrTable table;
        MakePackedBgrTable(&table);
        const uint8_t* entries = SpectrumEntriesAt(0);
        for (size_t y = 0; y < rows && y < lines; y++) {
            uint8_t* out = displayImage.bits + rowBytes * y;
            if (y < firstLit) {
                memset(out, 0, rowBytes);
                continue;
            }
            uint32_t set[48];
            const uint8_t* words = colourBytes + SPX_SET_BYTES * (y - firstLit);
            for (int e = 0; e < 48; e++) set[e] = PackedBgr(table, (unsigned)words[2 * e] << 8 | words[2 * e + 1]);
            uint8_t pixels[SPX_WIDTH];
            LowLineToColours(screen + SPX_LINE_BYTES * y, pixels);
            // Four bytes a pixel, the fourth the next one's first; the last
            // pixel takes three.
            const uint8_t* at = entries;
            int x = 0;
            for (; x + 4 < SPX_WIDTH; x += 4, out += 12, at += 64) {
                memcpy(out, &set[at[pixels[x]]], 4);
                memcpy(out + 3, &set[at[16 + pixels[x + 1]]], 4);
                memcpy(out + 6, &set[at[32 + pixels[x + 2]]], 4);
                memcpy(out + 9, &set[at[48 + pixels[x + 3]]], 4);
            }
            for (; x < SPX_WIDTH - 1; x++, out += 3, at += 16) memcpy(out, &set[at[pixels[x]]], 4);
            uint32_t last = set[at[pixels[SPX_WIDTH - 1]]];
            out[0] = (uint8_t)last;
            out[1] = (uint8_t)(last >> 8);
            out[2] = (uint8_t)(last >> 16);
        }
        ShowDisplayImage();
    }
    free(unpacked);
    return DecodeOutcome();
}

static const FormatName kSpectrumExtendedNames[] = {
    {".spx", 1 << 0, "image/x-spx", "Spectrum 512 extended picture"},
};
// Any file of the name: the format's refusal says what is wrong with one
// it cannot show.
static const FormatProbe kSpectrumExtendedProbes[] = {
    {.rule = 47, .size = {SIZE_ANY, 0}, .signatures = {}, .fits = nullptr},
};

const FormatRow kSpectrumExtendedFormat = {
    .name = "Spectrum 512 (extended)",
    .kind = ANIMATION_NONE,
    .decode = DecodeSpectrumExtended,
    .largestFile = SPECTRUM_EXTENDED_LARGEST_FILE,
    .refusal = SpectrumExtendedRefusal,
    .names = Table(kSpectrumExtendedNames),
    .probes = Table(kSpectrumExtendedProbes),
    .dialogLabel = "Spectrum 512 extended",
};
