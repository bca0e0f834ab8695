// Cyber Paint sequences (.seq): a 128-byte header (signature, frame count at
// 4, speed byte at 8), a table of one long per frame, then the frames one
// after another, each a 128-byte header (palette at 4, x, y, width, height
// at 54, operation, storage, data length at 62) followed by its data.
// Compressed data is word runs in column order; stored data is ST rows.
#include "formats/cyber_sequence.h"

#include <stdlib.h>
#include <string.h>

#include "formats/format_table.h"
#include "image/decode_memory.h"
#include "image/display_image.h"
#include "image/platform.h"
#include "res/resource.h"

enum {
    FILE_FRAMES_OFFSET = 4,
    FILE_SPEED_OFFSET = 8,
    FRAME_PALETTE_OFFSET = 4,
    FRAME_GEOMETRY_OFFSET = 54,  // x, y, width, height, operation, storage, length
    SCREEN_LINE_BYTES = CYBER_SCREEN_WIDTH / 2,
    SCREEN_BYTES = SCREEN_LINE_BYTES * CYBER_SCREEN_HEIGHT,
};

CyberSequence cyberSequence;

unsigned CyberDelayMs(uint8_t speed)
{
    uint16_t delay = (uint16_t)((int8_t)speed * CYBER_SPEED_UNIT_MS);
    return delay < (unsigned)CYBER_MIN_DELAY_MS ? (unsigned)CYBER_MIN_DELAY_MS : delay;
}

// The frame header's fields past the geometry.
struct CyberFrameFields {
    uint8_t operation;
    uint8_t storage;
    uint32_t length;
};

static CyberFrameFields ReadFrameFields(const uint8_t* frameHeader)
{
    ByteReader header = MakeReader(frameHeader, CYBER_FRAME_HEADER_BYTES);
    Seek(&header, FRAME_GEOMETRY_OFFSET + 8);
    CyberFrameFields fields;
    fields.operation = Get8(&header);
    fields.storage = Get8(&header);
    fields.length = Get32BE(&header);
    return fields;
}

CyberGeometry CyberFrameGeometry(const uint8_t* frameHeader)
{
    ByteReader header = MakeReader(frameHeader, CYBER_FRAME_HEADER_BYTES);
    Seek(&header, FRAME_GEOMETRY_OFFSET);
    CyberGeometry g;
    g.x = Get16BE(&header);
    g.y = Get16BE(&header);
    g.width = Get16BE(&header);
    g.height = Get16BE(&header);
    g.rowPixels = ((uint32_t)g.width + 15) / 16 * 16;
    g.unpackedSize = g.rowPixels * g.height / 2;
    // A frame larger than the screen is no Cyber Paint frame: it is kept
    // as one that draws nothing rather than unpacked into gigabytes.
    g.drawn = g.width > 0 && g.height > 0 && g.width <= CYBER_SCREEN_WIDTH && g.height <= CYBER_SCREEN_HEIGHT;
    g.slotSize = g.drawn ? g.unpackedSize : 0;
    return g;
}

// Bytes of data that follow a frame's header in the file. A stored frame
// with a length of 0 is followed by its unpackedSize bytes all the same;
// any other length says where the next frame starts.
static uint64_t StoredDataLength(const CyberFrameFields& fields, const CyberGeometry& g)
{
    if (fields.storage == 0 && fields.length == 0) return g.unpackedSize;
    return fields.length;
}

// The first pass: how many frames the file holds (up to its frame count)
// and what keeping them takes. A frame counts when its whole header lies in
// the file; frames that would take the kept size past the limit are dropped.
struct CyberLayout {
    uint32_t frameCount;  // the header's count
    uint32_t frames;      // frames kept
    uint64_t tableBytes;
    uint64_t keptBytes;   // size of sequenceData
    int cut;              // 1: frames were dropped at CYBER_MAX_SEQUENCE_BYTES
};

static CyberLayout WalkCyberFrames(const ByteReader& from)
{
    ByteReader file = from;
    CyberLayout layout = {0, 0, 0, 0, 0};
    Seek(&file, FILE_FRAMES_OFFSET);
    layout.frameCount = Get32BE(&file);
    if (file.overrun) return layout;
    layout.tableBytes = 4ull * layout.frameCount;
    uint64_t position = CYBER_FILE_HEADER_BYTES + layout.tableBytes;
    uint64_t kept = position;
    uint8_t header[CYBER_FRAME_HEADER_BYTES];
    while (layout.frames < layout.frameCount && position + CYBER_FRAME_HEADER_BYTES <= file.length) {
        Seek(&file, (size_t)position);
        CopyBytes(&file, header, sizeof header);
        CyberGeometry g = CyberFrameGeometry(header);
        uint64_t next = kept + CYBER_FRAME_HEADER_BYTES + g.slotSize;
        if (next > CYBER_MAX_SEQUENCE_BYTES) {
            layout.cut = 1;
            break;
        }
        kept = next;
        layout.frames++;
        position += CYBER_FRAME_HEADER_BYTES + StoredDataLength(ReadFrameFields(header), g);
    }
    layout.keptBytes = layout.frames ? kept : 0;
    return layout;
}

int CyberSequenceFits(const uint8_t* bytes, uint32_t size)
{
    ByteReader file = MakeReader(bytes, size);
    return WalkCyberFrames(file).frames > 0;
}

// The word run-length step into out (room bytes, even). Control words are
// read until the data or the room is used up: bit 15 set copies the next
// (control & 0x7FFF) words, 1 to 0x7FFF repeats the next word that often,
// 0 and 0x8000 make nothing. A run is cut at the end of the room; data
// that ends inside a run gives the whole words it still holds.
static void UnpackWordRuns(ByteReader* data, uint8_t* out, size_t room)
{
    size_t filled = 0;
    while (filled < room && Remaining(data) >= 2) {
        uint16_t control = Get16BE(data);
        size_t left = room - filled;
        if (control & 0x8000) {
            size_t bytes = 2 * (size_t)(control & 0x7FFF);
            size_t held = Remaining(data) & ~(size_t)1;
            if (bytes > held) bytes = held;
            if (bytes > left) bytes = left;
            CopyBytes(data, out + filled, bytes);
            filled += bytes;
        } else if (control != 0) {
            if (Remaining(data) < 2) break;
            uint8_t word[2];
            CopyBytes(data, word, 2);
            size_t count = control < left / 2 ? control : left / 2;
            for (size_t i = 0; i < count; i++) out[filled + 2 * i] = word[0], out[filled + 2 * i + 1] = word[1];
            filled += 2 * count;
        }
    }
}

void UnpackCyberFrame(ByteReader* data, const CyberGeometry& g, uint8_t* slot, uint8_t* work)
{
    size_t size = g.unpackedSize;
    memset(slot, 0, size);
    UnpackWordRuns(data, slot, size);
    // The words come column by column: for each plane, for each 16-pixel
    // group, every row's word; in a row the groups' four plane words follow
    // one another.
    size_t groups = g.rowPixels / 16, rowWords = g.rowPixels / 4, n = 0;
    for (size_t plane = 0; plane < 4; plane++)
        for (size_t group = 0; group < groups; group++)
            for (size_t row = 0; row < g.height; row++, n++) {
                uint8_t* to = work + 2 * (row * rowWords + 4 * group + plane);
                to[0] = slot[2 * n], to[1] = slot[2 * n + 1];
            }
    PlaneGroupsToNibbles(slot, work, size / 8, 4);
}

// A stored frame: its data is ordinary interleaved ST rows of the frame's
// width, rowPixels / 16 groups of four plane words to a row. Data shorter
// than the frame leaves the rest colour 0; data beyond it is not read.
static void UnpackStoredFrame(ByteReader* data, const CyberGeometry& g, uint8_t* slot, uint8_t* work)
{
    size_t size = g.unpackedSize;
    size_t held = Remaining(data) < size ? Remaining(data) : size;
    memset(work, 0, size);
    CopyBytes(data, work, held);
    PlaneGroupsToNibbles(slot, work, size / 8, 4);
}

void DrawCyberFrame(const uint8_t* frameHeader, const uint8_t* pixels)
{
    uint8_t* bits = displayImage.bits;
    if (!bits || DisplayImageSize() != SCREEN_BYTES || displayImage.header.biBitCount != 4) return;
    CyberGeometry g = CyberFrameGeometry(frameHeader);
    if (!g.drawn) return;
    int replace = ReadFrameFields(frameHeader).operation == 0;
    if (replace) memset(bits, 0, SCREEN_BYTES);
    size_t sourceRow = g.rowPixels / 2;
    // What lies right of or below the screen is not drawn.
    uint32_t rows = g.y >= CYBER_SCREEN_HEIGHT ? 0 : g.height < CYBER_SCREEN_HEIGHT - g.y ? g.height : CYBER_SCREEN_HEIGHT - g.y;
    uint32_t columns = g.x >= CYBER_SCREEN_WIDTH ? 0 : g.width < CYBER_SCREEN_WIDTH - g.x ? g.width : CYBER_SCREEN_WIDTH - g.x;
    for (uint32_t r = 0; r < rows; r++) {
        const uint8_t* from = pixels + r * sourceRow;
        uint8_t* line = bits + (size_t)(g.y + r) * SCREEN_LINE_BYTES;
        for (uint32_t j = 0; j < columns; j++) {
            int colour = (j & 1) ? from[j / 2] & 15 : from[j / 2] >> 4;
            uint32_t x = g.x + j;
            uint8_t* target = line + x / 2;
            int shift = (x & 1) ? 0 : 4;
            if (replace)
                *target = (uint8_t)((*target & ~(15 << shift)) | colour << shift);
            else
                *target = (uint8_t)(*target ^ colour << shift);
        }
    }
}

static void FreeCyberSequence()
{
    free(cyberSequence.sequenceData);
    memset(&cyberSequence, 0, sizeof cyberSequence);
}

// The second pass: every kept frame's header, then its pixels.
static void FillFrames(const ByteReader& file, uint8_t* work)
{
    uint8_t* out = cyberSequence.sequenceData + cyberSequence.firstFrame;
    uint64_t position = cyberSequence.firstFrame;
    for (uint32_t frame = 0; frame < cyberSequence.frames; frame++) {
        ByteReader at = SubReader(file, (size_t)position, CYBER_FRAME_HEADER_BYTES);
        CopyBytes(&at, out, CYBER_FRAME_HEADER_BYTES);
        // Every frame's palette counts when the colours are judged STE.
        NoteStColourWords(SubReader(MakeReader(out, CYBER_FRAME_HEADER_BYTES), FRAME_PALETTE_OFFSET, 32),
                          ST_PALETTE_COLOURS);
        CyberGeometry g = CyberFrameGeometry(out);
        CyberFrameFields fields = ReadFrameFields(out);
        uint64_t length = StoredDataLength(fields, g);
        uint64_t start = position + CYBER_FRAME_HEADER_BYTES;
        if (g.slotSize) {
            // Data that runs past the end of the file is cut there.
            ByteReader data = SubReader(file, start < file.length ? (size_t)start : file.length,
                                        length < file.length ? (size_t)length : file.length);
            if (fields.storage)
                UnpackCyberFrame(&data, g, out + CYBER_FRAME_HEADER_BYTES, work);
            else
                UnpackStoredFrame(&data, g, out + CYBER_FRAME_HEADER_BYTES, work);
        }
        out += CYBER_FRAME_HEADER_BYTES + g.slotSize;
        position = start + length;
    }
}

LoadOutcome DecodeCyberSequence(ByteReader* in, int)
{
    ByteReader file = *in;
    FreeCyberSequence();
    displayImage.animationKind = ANIMATION_NONE;
    displayImage.animationFrame = 0;

    Seek(&file, FILE_SPEED_OFFSET);
    unsigned delay = CyberDelayMs(Get8(&file));
    CyberLayout layout = WalkCyberFrames(file);
    uint8_t* work = nullptr;
    if (layout.frames) {
        cyberSequence.sequenceData = (uint8_t*)AllocateDecodeMemory(1, layout.keptBytes, 0, ALLOCATE_UNFILLED);
        work = (uint8_t*)AllocateDecodeMemory(1, SCREEN_BYTES, 0, ALLOCATE_UNFILLED);
        if (!cyberSequence.sequenceData || !work) {
            free(work);
            FreeCyberSequence();
            return ReportLoad(OUTCOME_NO_MEMORY, kNoMemoryText);
        }
        cyberSequence.size = (size_t)layout.keptBytes;
        cyberSequence.frames = layout.frames;
        cyberSequence.firstFrame = (size_t)(CYBER_FILE_HEADER_BYTES + layout.tableBytes);
        cyberSequence.delayMs = delay;
        Seek(&file, 0);
        CopyBytes(&file, cyberSequence.sequenceData, cyberSequence.firstFrame);
        FillFrames(file, work);
        free(work);
        if (layout.cut) ReportLoad(OUTCOME_CUT_SHORT, "Sequence too long: only the frames that fit in 64 MB are shown");
    }

    if (!BeginDisplayImage(CYBER_SCREEN_WIDTH, CYBER_SCREEN_HEIGHT, 4, 4, CYBER_FILE_HEADER_BYTES)) {
        FreeCyberSequence();
        return DecodeOutcome();
    }
    displayImage.header.biClrUsed = ST_PALETTE_COLOURS;
    displayImage.header.biClrImportant = ST_PALETTE_COLOURS;
    memset(displayImage.bits, 0, SCREEN_BYTES);
    memset(displayImage.palette, 0, ST_PALETTE_COLOURS * sizeof displayImage.palette[0]);
    if (cyberSequence.frames) {
        displayImage.animationKind = ANIMATION_CYBER_SEQUENCE;
        TickCyberSequence(0);
    }
    ShowDisplayImage();
    return DecodeOutcome();
}

// Offset in sequenceData of the frame to show: the cursor when it stands
// there, else found by stepping from frame 0.
static size_t FindFrame(int32_t frame)
{
    if (cyberSequence.cursorFrame == frame && cyberSequence.cursorOffset) return cyberSequence.cursorOffset;
    size_t offset = cyberSequence.firstFrame;
    for (int32_t i = 0; i < frame; i++)
        offset += CYBER_FRAME_HEADER_BYTES + CyberFrameGeometry(cyberSequence.sequenceData + offset).slotSize;
    return offset;
}

void TickCyberSequence(int stop)
{
    if (stop) {
        if (cyberSequence.sequenceData) PlatformKillTimer(IDT_CYBER_SEQUENCE);
        FreeCyberSequence();
        return;
    }
    // A tick posted before the sequence was stopped may still arrive; it
    // finds another picture (or none) and leaves it alone.
    if (!cyberSequence.sequenceData || displayImage.animationKind != ANIMATION_CYBER_SEQUENCE) return;
    displayImage.animationTimer = PlatformSetTimer(IDT_CYBER_SEQUENCE, cyberSequence.delayMs);

    int32_t frame = displayImage.animationFrame;
    if (frame < 0 || (uint32_t)frame >= cyberSequence.frames) frame = 0;
    size_t offset = FindFrame(frame);
    const uint8_t* header = cyberSequence.sequenceData + offset;
    CyberGeometry g = CyberFrameGeometry(header);
    if (g.drawn) DrawCyberFrame(header, header + CYBER_FRAME_HEADER_BYTES);
    ByteReader palette = SubReader(MakeReader(header, CYBER_FRAME_HEADER_BYTES), FRAME_PALETTE_OFFSET, 32);
    ReadStPalette(&palette);
    PlatformRedrawNow();

    frame++;
    offset += CYBER_FRAME_HEADER_BYTES + g.slotSize;
    if ((uint32_t)frame >= cyberSequence.frames) {
        frame = 0;
        offset = cyberSequence.firstFrame;
    }
    displayImage.animationFrame = frame;
    cyberSequence.cursorFrame = frame;
    cyberSequence.cursorOffset = offset;
}

// The two kinds of sequence file: 0xFEDB and 0xFEDC.
static const MagicMatch kCyberSequenceMagic[] = {{"big16", 0, "0xfedb"}, {"big16", 0, "0xfedc"}};
static const FormatName kCyberSequenceNames[] = {
    {".seq", 0, "image/x-seq", "Cyber Paint sequence", Table(kCyberSequenceMagic)},
};

const FormatRow kCyberSequenceFormat = {
    .name = "Cyber Paint sequence",
    .kind = ANIMATION_CYBER_SEQUENCE,
    .timerId = IDT_CYBER_SEQUENCE,
    .decode = DecodeCyberSequence,
    .accepts = CyberSequenceFits,
    .tick = TickCyberSequence,
    .names = Table(kCyberSequenceNames),
};
