// The steps that the decoders of the many-coloured pictures share.
#include "formats/colour_pictures.h"

#include <string.h>

#include "image/display_image.h"

// Each plane byte spread over eight bytes of 0 or 1, leftmost pixel first,
// laid out in memory as the eight pixels are.
struct SpreadBytes {
    uint64_t of[256];
};

static SpreadBytes MakeSpreadBytes()
{
    SpreadBytes table;
    for (int b = 0; b < 256; b++) {
        uint8_t pixels[8];
        for (int k = 0; k < 8; k++) pixels[k] = (uint8_t)((b >> (7 - k)) & 1);
        memcpy(&table.of[b], pixels, 8);
    }
    return table;
}

static const SpreadBytes kSpread = MakeSpreadBytes();

void LowLineToColours(const uint8_t* line, uint8_t* colours)
{
    // Shifts by 1-3 bits keep every byte's 0 or 1 inside its own byte.
    for (int group = 0; group < 20; group++, line += 8, colours += 16)
        for (int half = 0; half < 2; half++) {
            uint64_t eight = kSpread.of[line[half]] | kSpread.of[line[2 + half]] << 1 |
                             kSpread.of[line[4 + half]] << 2 | kSpread.of[line[6 + half]] << 3;
            memcpy(colours + 8 * half, &eight, 8);
        }
}

void StWordsToBgr(const uint16_t* words, size_t count, BgrColour* out)
{
    uint8_t level[16];
    for (unsigned g = 0; g < 16; g++) level[g] = StGunLevel(g);
    for (size_t i = 0; i < count; i++) {
        unsigned w = words[i];
        BgrColour c = {level[w & 15], level[(w >> 4) & 15], level[(w >> 8) & 15]};
        out[i] = c;
    }
}

void MakePackedBgrTable(PackedBgrTable* table)
{
    uint8_t level[16];
    for (unsigned g = 0; g < 16; g++) level[g] = StGunLevel(g);
    for (unsigned g = 0; g < 16; g++) table->red[g] = (uint32_t)level[g] << 16;
    for (unsigned b = 0; b < 256; b++) table->low[b] = level[b & 15] | (uint32_t)level[b >> 4] << 8;
}

void StWordsToPackedBgr(const uint16_t* words, size_t count, uint32_t* out)
{
    PackedBgrTable table;
    MakePackedBgrTable(&table);
    for (size_t i = 0; i < count; i++) out[i] = PackedBgr(table, words[i]);
}

void PlaneLineToColours(const uint8_t* plane0, size_t planeBytes, uint8_t* colours)
{
    const uint8_t* p1 = plane0 + planeBytes;
    const uint8_t* p2 = p1 + planeBytes;
    const uint8_t* p3 = p2 + planeBytes;
    for (int i = 0; i < 40; i++, colours += 8) {
        uint64_t eight = kSpread.of[plane0[i]] | kSpread.of[p1[i]] << 1 | kSpread.of[p2[i]] << 2 |
                         kSpread.of[p3[i]] << 3;
        memcpy(colours, &eight, 8);
    }
}

BgrColour StWordToBgr(uint16_t word)
{
    BgrColour c = {StGunLevel(word), StGunLevel(word >> 4), StGunLevel(word >> 8)};
    return c;
}

void NoteColourWords(const uint16_t* words, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (words[i] & STE_FOURTH_BITS) {
            uint8_t bytes[2] = {(uint8_t)(words[i] >> 8), (uint8_t)words[i]};
            NoteStColourWords(MakeReader(bytes, 2), 1);
            return;
        }
}

BgrColour MixColours(BgrColour a, BgrColour b)
{
    BgrColour c = {(uint8_t)((a.blue + b.blue + 1) / 2), (uint8_t)((a.green + b.green + 1) / 2),
                   (uint8_t)((a.red + b.red + 1) / 2)};
    return c;
}

// Eight bytes at a time until one has a bit only the STE uses.
void NoteColourBytes(const uint8_t* bytes, size_t count)
{
    static const uint8_t kSteBits[8] = {0x08, 0x88, 0x08, 0x88, 0x08, 0x88, 0x08, 0x88};
    uint64_t mask, eight;
    memcpy(&mask, kSteBits, 8);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        memcpy(&eight, bytes + i, 8);
        if (eight & mask) break;
    }
    size_t rest = count - i < 8 ? count - i : 8;
    NoteStColourWords(MakeReader(bytes + i, rest), rest / 2);
}
