// NeoChrome animations (.ani): a 22-byte header (signature 0xBABEEBEA,
// frame width in bytes, height in lines, frame size + 10, x - 1, y - 1,
// frame count, speed in 20 ms units), then the frames, each width x height
// bytes of interleaved low-resolution plane words. Played in a loop over
// the NeoChrome picture of the same name; colour 0 of a frame is clear.
#include "formats/neo_animation.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "formats/format_table.h"
#include "formats/formats.h"
#include "image/decode_memory.h"
#include "image/core_state.h"
#include "image/display_image.h"
#include "image/file_reader.h"
#include "image/platform.h"
#include "res/resource.h"

enum {
    ANI_WIDTH_OFFSET = 4,
    FRAME_SIZE_EXTRA = 10,  // the frame-size field counts 10 bytes more
    PICTURE_HEIGHT = 200,
    GROUP_BYTES = 8,
};

NeoAnimation neoAnimation;

// The header of an animation file, decoded; shownFrames as
// NeoAnimationShownFrames gives it.
static NeoAnimation ReadAnimationHeader(ByteReader file)
{
    NeoAnimation a;
    memset(&a, 0, sizeof a);
    if (file.length < NEO_ANIMATION_HEADER_BYTES) return a;
    Seek(&file, ANI_WIDTH_OFFSET);
    a.width = Get16BE(&file);
    a.height = Get16BE(&file);
    a.frameSize = (int32_t)Get16BE(&file) - FRAME_SIZE_EXTRA;
    a.x = (int32_t)Get16BE(&file) + 1;
    a.y = (int32_t)Get16BE(&file) + 1;
    a.frames = Get16BE(&file);
    uint32_t speed = Get16BE(&file);
    // A speed of 0 would ask for no pause at all; it plays at the shortest
    // pause the field can give.
    a.frameInterval = NEO_ANIMATION_UNIT_MS * (speed ? speed : 1);

    // The frames are addressed as width x height bytes each; the frame-size
    // field only says how much of the file is kept, and the file may hold
    // less than that.
    uint64_t kept = a.frameSize > 0 ? (uint64_t)a.frames * (uint32_t)a.frameSize : 0;
    uint64_t held = file.length - NEO_ANIMATION_HEADER_BYTES;
    if (kept > held) kept = held;
    uint64_t frameBytes = (uint64_t)a.width * a.height;
    uint64_t whole = frameBytes ? kept / frameBytes : 0;
    a.shownFrames = (uint32_t)(whole < a.frames ? whole : a.frames);
    return a;
}

uint32_t NeoAnimationShownFrames(const uint8_t* bytes, uint32_t size)
{
    return ReadAnimationHeader(MakeReader(bytes, size)).shownFrames;
}

int NeoAnimationFits(const uint8_t* bytes, uint32_t size)
{
    return NeoAnimationShownFrames(bytes, size) >= 1;
}

static void FreeAnimation()
{
    free(neoAnimation.animationData);
    free(neoAnimation.backgroundPixels);
    memset(&neoAnimation, 0, sizeof neoAnimation);
}

// One group of four plane words as 8 bytes of 4-bit pixels, in place.
static void GroupToPixels(uint8_t* group)
{
    uint16_t words[4];
    for (int p = 0; p < 4; p++) words[p] = (uint16_t)((group[2 * p] << 8) | group[2 * p + 1]);
    for (int m = 0; m < GROUP_BYTES; m++) {
        int pair = 0;
        for (int half = 0; half < 2; half++) {
            int bit = 15 - (2 * m + half);
            int colour = 0;
            for (int p = 0; p < 4; p++) colour |= ((words[p] >> bit) & 1) << p;
            pair = (pair << 4) | colour;
        }
        group[m] = (uint8_t)pair;
    }
}

// Without its picture the animation plays over black: entry i is the grey
// whose three guns are all i (only the low three bits count, so entries
// 8-15 repeat 0-7). Returns 1 with the pixel memory ready.
static int BeginGreyBackground()
{
    if (!BeginDisplayImage(320, PICTURE_HEIGHT, 4, 4, NEO_ANIMATION_HEADER_BYTES)) return 0;
    for (int i = 0; i < ST_PALETTE_COLOURS; i++) SetStPaletteEntry((int16_t)i, (uint16_t)((i << 8) | (i << 4) | i));
    ReportLoad(OUTCOME_SHOWN, "Background image not found. Using generic grayscale palette.");
    // The picture is 320 x 200 like any other background; the window is
    // fitted to it so that no row is hidden.
    ShowDisplayImage();
    return 1;
}

// Shows the background picture through the NeoChrome decoder, which also
// starts its colour cycle when the picture asks for one, and keeps its
// pixels. Returns 1 with the pixel memory ready.
static int BeginPictureBackground(ByteReader* background)
{
    DecodeNeoChrome(background, 0);
    if (!displayImage.bits) return 0;
    neoAnimation.backgroundPixels = (uint8_t*)AllocateDecodeMemory(1, ST_SCREEN_BYTES, 0, ALLOCATE_UNFILLED);
    // Without room for a copy the frames play over black in its colours.
    if (neoAnimation.backgroundPixels) memcpy(neoAnimation.backgroundPixels, displayImage.bits, ST_SCREEN_BYTES);
    return 1;
}

void DecodeNeoAnimationWithBackground(ByteReader* in, ByteReader* background)
{
    ByteReader file = *in;
    FreeAnimation();
    displayImage.animationKind = ANIMATION_NONE;
    NeoAnimation header = ReadAnimationHeader(file);
    if (header.shownFrames == 0) return;

    // Only the frames that are played are kept.
    uint64_t frameBytes = (uint64_t)header.width * header.height;
    uint8_t* frames = (uint8_t*)AllocateDecodeMemory(header.shownFrames, frameBytes, 0, ALLOCATE_UNFILLED);
    size_t keptBytes = (size_t)(header.shownFrames * frameBytes);
    if (!frames) {
        ReleaseFileBuffer();
        ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
        return;
    }
    Seek(&file, NEO_ANIMATION_HEADER_BYTES);
    CopyBytes(&file, frames, keptBytes);
    ReleaseFileBuffer();  // the file's bytes are not read again
    neoAnimation = header;
    neoAnimation.animationData = frames;

    int shown = background && background->length == NEO_BACKGROUND_BYTES ? BeginPictureBackground(background)
                                                                          : BeginGreyBackground();
    if (!shown) {
        // No pixel memory: nothing plays, and a cycle the picture started stops.
        TickNeoColourCycle(1);
        FreeAnimation();
        displayImage.animationKind = ANIMATION_NONE;
        return;
    }

    // The frames are one stream of 8-byte groups, converted in place.
    for (size_t at = 0; at + GROUP_BYTES <= keptBytes; at += GROUP_BYTES) GroupToPixels(frames + at);

    displayImage.animationKind = ANIMATION_NEO_ANIMATION;
    displayImage.animationFrame = 0;
    TickNeoAnimation(0);
}

// Builds the background's name from the animation's path (the last three
// characters of the path become "neo", the whole path in small letters),
// and, where letter case counts, looks for the name as the user's file has
// it too (WALK.ANI -> WALK.NEO). Returns 1 with a block to free.
static int ReadBackground(uint8_t** data, uint32_t* size)
{
    const std::string& path = coreState.currentPath;
    size_t length = path.size();
    if (length < 3) return 0;
    std::string name = path.substr(0, length - 3) + "neo";
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return ReadWholeFile(lower.c_str(), data, size) || ReadWholeFileAnyCase(name.c_str(), data, size);
}

LoadOutcome DecodeNeoAnimation(ByteReader* file, int)
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!ReadBackground(&data, &size)) {
        DecodeNeoAnimationWithBackground(file, nullptr);
        return DecodeOutcome();
    }
    ByteReader background = MakeReader(data, size);
    DecodeNeoAnimationWithBackground(file, &background);
    free(data);
    return DecodeOutcome();
}

// Draws the current frame over the background: rows go to line y + r from
// pixel x (x / 2 bytes in, so an odd x starts one pixel early), each byte
// merged nibble by nibble, a 0 nibble leaving the picture's. Whatever lies
// beyond the right or bottom edge of the picture is cut off.
static void DrawFrame(uint32_t frame)
{
    const NeoAnimation& a = neoAnimation;
    uint32_t left = (uint32_t)a.x / 2;
    if (left >= ST_LINE_BYTES || (uint32_t)a.y >= PICTURE_HEIGHT) return;
    uint32_t columns = a.width < ST_LINE_BYTES - left ? a.width : ST_LINE_BYTES - left;
    uint32_t rows = a.height < PICTURE_HEIGHT - (uint32_t)a.y ? a.height : PICTURE_HEIGHT - (uint32_t)a.y;
    for (uint32_t r = 0; r < rows; r++) {
        const uint8_t* source = a.animationData + ((size_t)frame * a.height + r) * a.width;
        uint8_t* dest = displayImage.bits + ((size_t)a.y + r) * ST_LINE_BYTES + left;
        for (uint32_t b = 0; b < columns; b++) {
            uint8_t s = source[b];
            uint8_t mask = (uint8_t)(((s & 0xF0) ? 0xF0 : 0) | ((s & 0x0F) ? 0x0F : 0));
            dest[b] = (uint8_t)((dest[b] & ~mask) | (s & mask));
        }
    }
}

void TickNeoAnimation(int stop)
{
    if (stop) {
        if (!neoAnimation.animationData) return;
        PlatformKillTimer(IDT_NEO_ANIMATION);
        // The background's colour cycle runs on a timer of its own.
        TickNeoColourCycle(1);
        FreeAnimation();
        return;
    }
    // A tick posted before the stop finds the animation gone.
    if (!neoAnimation.animationData || !displayImage.bits || displayImage.animationKind != ANIMATION_NEO_ANIMATION)
        return;
    displayImage.animationTimer = PlatformSetTimer(IDT_NEO_ANIMATION, neoAnimation.frameInterval);

    if (neoAnimation.backgroundPixels)
        memcpy(displayImage.bits, neoAnimation.backgroundPixels, ST_SCREEN_BYTES);
    else
        memset(displayImage.bits, 0, ST_SCREEN_BYTES);
    if (displayImage.animationFrame < 0 || (uint32_t)displayImage.animationFrame >= neoAnimation.shownFrames)
        displayImage.animationFrame = 0;
    DrawFrame((uint32_t)displayImage.animationFrame);
    displayImage.animationFrame++;
    if ((uint32_t)displayImage.animationFrame >= neoAnimation.shownFrames) displayImage.animationFrame = 0;
    PlatformRedrawNow();
}

static const MagicMatch kNeoAnimationMagic[] = {{"big32", 0, "0xbabeebea"}};
static const FormatName kNeoAnimationNames[] = {
    {".ani", 0, "image/x-neo-animation", "NeoChrome animation", Table(kNeoAnimationMagic)},
};

const FormatRow kNeoAnimationFormat = {
    .name = "NeoChrome animation",
    .kind = ANIMATION_NEO_ANIMATION,
    .timerId = IDT_NEO_ANIMATION,
    .decode = DecodeNeoAnimation,
    .accepts = NeoAnimationFits,
    .tick = TickNeoAnimation,
    .names = Table(kNeoAnimationNames),
};
