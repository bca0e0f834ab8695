// Animaster sprite banks (.asb): a count of sprites less one, the record
// size S and a 16-colour palette (38 bytes), then the sprites in records of
// S bytes: width - 1, height - 1, an unused word, then width x height / 16
// groups of four plane words. Shown as a slide show of the sprites in the
// top-left corner of a 320 x 200 picture, one every 200 ms.
#include "formats/sprite_bank.h"

#include <string.h>

#include "formats/format_table.h"
#include "image/display_image.h"
#include "image/platform.h"
#include "res/resource.h"

enum {
    BANK_COUNT_OFFSET = 0,
    BANK_PALETTE_OFFSET = 6,
    PICTURE_WIDTH = 320,
    PICTURE_HEIGHT = 200,
    GROUP_BYTES = 8,  // four plane words for 16 pixels, and as many 4-bit pixel bytes
};

SpriteBank spriteBank;

uint32_t SpriteBankShownCount(const uint8_t* bytes, uint32_t size)
{
    ByteReader file = MakeReader(bytes, size);
    if (size < SPRITE_BANK_HEADER_BYTES) return 0;
    Seek(&file, BANK_COUNT_OFFSET);
    // The count is stored less one and taken in 16 bits: 0xFFFF is no sprite.
    uint32_t count = (uint16_t)(Get16BE(&file) + 1);
    uint32_t recordSize = Get16BE(&file);
    if (count == 0 || recordSize < SPRITE_RECORD_HEADER_BYTES) return 0;
    // A bank cut short shows the sprites it still holds whole.
    uint32_t whole = (size - SPRITE_BANK_HEADER_BYTES) / recordSize;
    return count < whole ? count : whole;
}

int SpriteBankFits(const uint8_t* bytes, uint32_t size)
{
    return SpriteBankShownCount(bytes, size) >= 1;
}

// A sprite's record: where it starts and its size in pixels. Width and
// height are stored less one and taken in 16 bits, so 0xFFFF gives an
// empty sprite.
struct SpriteRecord {
    ByteReader bytes;  // the S bytes of the record
    uint32_t width;
    uint32_t height;
};

static SpriteRecord ReadSpriteRecord(const ByteReader& file, uint32_t index)
{
    SpriteRecord record;
    uint64_t offset = SPRITE_BANK_HEADER_BYTES + (uint64_t)index * spriteBank.recordSize;
    record.bytes = SubReader(file, offset > file.length ? file.length : (size_t)offset, spriteBank.recordSize);
    record.width = (uint16_t)(Get16BE(&record.bytes) + 1);
    record.height = (uint16_t)(Get16BE(&record.bytes) + 1);
    return record;
}

// One group of four plane words (plane 0 first, bit 15 leftmost) as the
// 8 bytes of its 16 pixels, the left pixel of each pair in the high nibble.
static void GroupToPixels(ByteReader* planes, uint8_t out[GROUP_BYTES])
{
    uint16_t words[4];
    for (uint16_t& word : words) word = Get16BE(planes);
    for (int m = 0; m < GROUP_BYTES; m++) {
        int pair = 0;
        for (int half = 0; half < 2; half++) {
            int bit = 15 - (2 * m + half);
            int colour = 0;
            for (int p = 0; p < 4; p++) colour |= ((words[p] >> bit) & 1) << p;
            pair = (pair << 4) | colour;
        }
        out[m] = (uint8_t)pair;
    }
}

// Converts one sprite's plane data to 4-bit pixels in place, in the bytes
// of the record at out. Only the groups that the record holds whole are
// converted: a sprite larger than its record keeps its record.
static void ConvertSprite(SpriteRecord* record, uint8_t* out)
{
    uint64_t groups = (uint64_t)record->width * record->height / 16;
    uint64_t room = (record->bytes.length - SPRITE_RECORD_HEADER_BYTES) / GROUP_BYTES;
    if (groups > room) groups = room;
    uint8_t pixels[GROUP_BYTES];
    for (uint64_t j = 0; j < groups; j++) {
        size_t at = SPRITE_RECORD_HEADER_BYTES + (size_t)j * GROUP_BYTES;
        Seek(&record->bytes, at);
        GroupToPixels(&record->bytes, pixels);
        memcpy(out + at, pixels, GROUP_BYTES);
    }
}

// Builds the picture from the bank in the file buffer. The buffer must be
// the bytes file covers, as the loader hands them over: the sprites are
// converted in it and it stays held for the ticker.
LoadOutcome DecodeSpriteBank(ByteReader* in, int)
{
    ByteReader file = *in;
    displayImage.animationKind = ANIMATION_NONE;
    spriteBank.running = 0;
    uint8_t* kept = displayImage.fileBuffer.data;
    if (!kept || file.base != kept || file.length > displayImage.fileBuffer.length) return DecodeOutcome();
    uint32_t count = SpriteBankShownCount(file.base, (uint32_t)file.length);
    if (count == 0) return DecodeOutcome();
    Seek(&file, 2);
    spriteBank.recordSize = Get16BE(&file);
    spriteBank.count = count;

    if (!BeginDisplayImage(PICTURE_WIDTH, PICTURE_HEIGHT, 4, 4, 128)) return DecodeOutcome();
    displayImage.header.biClrUsed = ST_PALETTE_COLOURS;
    displayImage.header.biClrImportant = ST_PALETTE_COLOURS;

    for (uint32_t k = 0; k < count; k++) {
        SpriteRecord record = ReadSpriteRecord(file, k);
        ConvertSprite(&record, kept + (record.bytes.base - file.base));
    }
    ByteReader palette = SubReader(file, BANK_PALETTE_OFFSET, 2 * ST_PALETTE_COLOURS);
    ReadStPalette(&palette);
    memset(displayImage.bits, 0, ST_SCREEN_BYTES);

    displayImage.animationKind = ANIMATION_SPRITE_BANK;
    displayImage.animationFrame = 0;
    spriteBank.running = 1;
    TickSpriteBank(0);
    ShowDisplayImage();
    return DecodeOutcome();
}

// Draws sprite animationFrame into the top-left corner. Its rows are width
// / 2 bytes of pixels; a sprite wider or taller than the picture is cut to
// the picture, and one whose pixels overrun its record to the rows the
// record holds whole. Nothing outside the sprite is cleared.
static void DrawSprite(const SpriteRecord& sprite)
{
    ByteReader record = sprite.bytes;
    uint32_t rowBytes = sprite.width / 2;
    if (rowBytes == 0) return;
    uint32_t drawn = rowBytes < (uint32_t)ST_LINE_BYTES ? rowBytes : (uint32_t)ST_LINE_BYTES;
    uint32_t rows = sprite.height < (uint32_t)PICTURE_HEIGHT ? sprite.height : (uint32_t)PICTURE_HEIGHT;
    uint32_t held = (uint32_t)((record.length - SPRITE_RECORD_HEADER_BYTES) / rowBytes);
    if (rows > held) rows = held;
    for (uint32_t r = 0; r < rows; r++) {
        Seek(&record, SPRITE_RECORD_HEADER_BYTES + (size_t)r * rowBytes);
        CopyBytes(&record, displayImage.bits + (size_t)r * ST_LINE_BYTES, drawn);
    }
}

void TickSpriteBank(int stop)
{
    if (stop) {
        if (spriteBank.running) PlatformKillTimer(IDT_SPRITE_BANK);
        spriteBank.running = 0;
        spriteBank.count = 0;
        return;
    }
    // A tick posted before the bank was unloaded finds another picture.
    if (!spriteBank.running || displayImage.animationKind != ANIMATION_SPRITE_BANK || !displayImage.bits ||
        !displayImage.fileBuffer.data || spriteBank.count == 0)
        return;
    displayImage.animationTimer = PlatformSetTimer(IDT_SPRITE_BANK, SPRITE_BANK_PERIOD_MS);

    if (displayImage.animationFrame < 0 || (uint32_t)displayImage.animationFrame >= spriteBank.count)
        displayImage.animationFrame = 0;
    ByteReader file = MakeReader(displayImage.fileBuffer.data, displayImage.fileBuffer.length);
    DrawSprite(ReadSpriteRecord(file, (uint32_t)displayImage.animationFrame));
    PlatformRedrawNow();

    displayImage.animationFrame++;
    if ((uint32_t)displayImage.animationFrame >= spriteBank.count) displayImage.animationFrame = 0;
}

static const FormatName kSpriteBankNames[] = {
    {".asb", 0, "image/x-asb", "Animaster sprite bank"},
};

const FormatRow kSpriteBankFormat = {
    .name = "Animaster sprite bank",
    .kind = ANIMATION_SPRITE_BANK,
    .timerId = IDT_SPRITE_BANK,
    .decode = DecodeSpriteBank,
    .accepts = SpriteBankFits,
    .tick = TickSpriteBank,
    .keepsFile = 1,
    .names = Table(kSpriteBankNames),
};
