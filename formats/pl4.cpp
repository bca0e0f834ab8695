// PL4 pictures (.pl4): two low-resolution screens meant to be flicked
// between every 50th of a second, packed together as one LZ4 frame (the
// public LZ4 frame format: magic 04 22 4D 18, a flag byte, a block-size
// byte, an optional 8-byte content size and a header check byte, then
// blocks of a little-endian length, bit 31 set for a block stored as it
// is, ended by a length of 0; block checks and a content check follow
// when the flags say so, and are not verified). The frame ends at the
// file's end and unpacks to exactly 64,070 bytes:
//   0      a zero word, 16 ST colour words, a 32,000-byte screen
//   32034  a spare word
//   32036  a zero word, 16 ST colour words, the second screen
// The still is what the eye saw: each pixel the mean of its two screens'
// colours, rounded down.
#include <stdlib.h>
#include <string.h>

#include "formats/colour_pictures.h"
#include "formats/format_table.h"
#include "formats/planar_rows.h"
#include "image/decode_memory.h"
#include "image/display_image.h"
#include "image/platform.h"

enum {
    PL4_UNPACKED_BYTES = 64070,
    PL4_SECOND = 32036,
    PL4_LARGEST_FILE = 256 * 1024,
    LZ4_BLOCK_CHECKS = 0x10,
    LZ4_CONTENT_SIZE = 0x08,
    LZ4_CONTENT_CHECK = 0x04,
    LZ4_STORED_BLOCK = 0x80000000u,
};

static uint32_t Get32LE(ByteReader* r)
{
    uint32_t v = Get8(r);
    v |= (uint32_t)Get8(r) << 8;
    v |= (uint32_t)Get8(r) << 16;
    return v | (uint32_t)Get8(r) << 24;
}

// A length of an LZ4 sequence: nibble, and when it is 15 the bytes that
// follow added while they are 255. Returns 0 with *length unset when the
// block ends inside it.
static int SequenceLength(ByteReader* block, unsigned nibble, size_t* length)
{
    size_t n = nibble;
    if (nibble == 15) {
        unsigned more;
        do {
            if (AtEnd(block)) return 0;
            more = Get8(block);
            n += more;
        } while (more == 255);
    }
    *length = n;
    return 1;
}

// One block of sequences into out[*at, room). Returns 0 for a block that
// runs past out, reaches before its start or ends inside a sequence.
static int UnpackLz4Block(ByteReader block, uint8_t* out, size_t room, size_t* at)
{
    while (!AtEnd(&block)) {
        unsigned token = Get8(&block);
        size_t literals, match;
        if (!SequenceLength(&block, token >> 4, &literals)) return 0;
        const uint8_t* bytes = Peek(&block, literals);
        if (!bytes || literals > room - *at) return 0;
        memcpy(out + *at, bytes, literals);
        *at += literals;
        Skip(&block, literals);
        if (AtEnd(&block)) return 1;
        if (!Peek(&block, 2)) return 0;
        size_t back = Get8(&block);
        back |= (size_t)Get8(&block) << 8;
        if (back == 0 || back > *at) return 0;
        if (!SequenceLength(&block, token & 15, &match)) return 0;
        match += 4;
        if (match > room - *at) return 0;
        // A match that overlaps what it writes repeats its bytes one by one.
        if (back >= match) {
            memcpy(out + *at, out + *at - back, match);
            *at += match;
        } else {
            for (size_t i = 0; i < match; i++, (*at)++) out[*at] = out[*at - back];
        }
    }
    return 1;
}

// Unpacks the whole frame into out (64,070 bytes). Returns 1 when it is
// whole, ends at the file's end and fills out exactly.
static int UnpackPl4(ByteReader file, uint8_t* out)
{
    static const uint8_t kMagic[4] = {0x04, 0x22, 0x4D, 0x18};
    const uint8_t* magic = Peek(&file, 7);
    if (!magic || memcmp(magic, kMagic, 4) != 0 || (magic[4] & 0xC3) != 0x40) return 0;
    unsigned flags = magic[4];
    Skip(&file, 6 + ((flags & LZ4_CONTENT_SIZE) ? 8 : 0) + 1);
    size_t at = 0;
    for (;;) {
        uint32_t length = Get32LE(&file);
        if (file.overrun) return 0;
        if (length == 0) break;
        uint32_t bytes = length & ~LZ4_STORED_BLOCK;
        if (!Peek(&file, bytes)) return 0;
        ByteReader block = SubReader(file, file.position, bytes);
        if (length & LZ4_STORED_BLOCK) {
            if (bytes > PL4_UNPACKED_BYTES - at) return 0;
            memcpy(out + at, block.base + block.position, bytes);
            at += bytes;
        } else if (!UnpackLz4Block(block, out, PL4_UNPACKED_BYTES, &at)) {
            return 0;
        }
        Skip(&file, bytes + ((flags & LZ4_BLOCK_CHECKS) ? 4 : 0));
        if (file.overrun) return 0;
    }
    if (flags & LZ4_CONTENT_CHECK) Skip(&file, 4);
    return !file.overrun && AtEnd(&file) && at == PL4_UNPACKED_BYTES && out[0] == 0 && out[1] == 0 &&
           out[PL4_SECOND] == 0 && out[PL4_SECOND + 1] == 0;
}

static const char* Pl4Refusal(const uint8_t* bytes, uint32_t size)
{
    if (size < 4 || bytes[0] != 0x04 || bytes[1] != 0x22 || bytes[2] != 0x4D || bytes[3] != 0x18) return "Not a PL4 picture";
    uint8_t* out = (uint8_t*)AllocateDecodeMemory(PL4_UNPACKED_BYTES, 1, 0, ALLOCATE_UNFILLED);
    if (!out) return "Not enough memory to show this image";
    int whole = UnpackPl4(MakeReader(bytes, size), out);
    free(out);
    return whole ? nullptr : "The PL4 picture is damaged or cut short";
}

static LoadOutcome DecodePl4(ByteReader* file, int)
{
    if (!BeginDecode(file, 4)) return DecodeOutcome();
    uint8_t* screens = (uint8_t*)AllocateDecodeMemory(PL4_UNPACKED_BYTES, 1, 0, ALLOCATE_UNFILLED);
    if (!screens) {
        ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
        return DecodeOutcome();
    }
    if (UnpackPl4(*file, screens) && BeginDisplayImage(320, 200, 24, 4, 0)) {
        // Both palettes decide together whether the colours are the STE's.
        uint16_t words[2 * ST_PALETTE_COLOURS];
        ByteReader a = MakeReader(screens + 2, 2 * ST_PALETTE_COLOURS);
        ByteReader b = MakeReader(screens + PL4_SECOND + 2, 2 * ST_PALETTE_COLOURS);
        for (int i = 0; i < ST_PALETTE_COLOURS; i++) words[i] = Get16BE(&a), words[16 + i] = Get16BE(&b);
        NoteColourWords(words, 2 * ST_PALETTE_COLOURS);
        uint32_t colours[2 * ST_PALETTE_COLOURS], mixed[256];
        StWordsToPackedBgr(words, 2 * ST_PALETTE_COLOURS, colours);
        // The mean of each of the three bytes of each pair, rounded down:
        // the first screen's colour number in the low four bits.
        for (int j = 0; j < 16; j++)
            for (int i = 0; i < 16; i++) {
                uint32_t p = colours[i], q = colours[16 + j];
                mixed[j << 4 | i] = (p & q) + (((p ^ q) & 0xFEFEFE) >> 1);
            }
        uint8_t first[320], second[320];
        for (int y = 0; y < 200; y++) {
            LowLineToColours(screens + 34 + y * ST_LINE_BYTES, first);
            LowLineToColours(screens + PL4_SECOND + 34 + y * ST_LINE_BYTES, second);
            uint8_t* out = DisplayLine(y);
            for (int x = 0; x < 320; x++, out += 3) {
                uint32_t c = mixed[second[x] << 4 | first[x]];
                memcpy(out, &c, 3);
            }
        }
        ShowDisplayImage();
    }
    free(screens);
    return DecodeOutcome();
}

static const MagicMatch kPl4Magic[] = {{"big32", 0, "0x04224d18"}};
static const FormatName kPl4Names[] = {
    {".pl4", 1 << 0, "image/x-pl4", "PL4 two-frame picture", Table(kPl4Magic)},
};
// Any file of the name: the refusal says what is wrong with one it cannot show.
static const FormatProbe kPl4Probes[] = {{.rule = 61}};

const FormatRow kPl4Format = {
    .name = "PL4",
    .decode = DecodePl4,
    .largestFile = PL4_LARGEST_FILE,
    .refusal = Pl4Refusal,
    .names = Table(kPl4Names),
    .probes = Table(kPl4Probes),
    .dialogLabel = "PL4",
};
