// Repair of GEM Images that went through a text-mode transfer which
// dropped every CR byte (0D) of them: a search for the fewest 0D bytes to
// put back so that the items of a planar picture come out even, and the
// placing of the lost bytes where the pixels fit their neighbours best.
#include "formats/gem_image_repair.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <tuple>
#include <vector>

// Files that went through a text-mode transfer which dropped every CR byte
// (0D) of them. Their items no longer come out even: the picture fills up
// with data to spare. Writers that pack each
// plane's line on its own never let a run cross the end of a plane's line,
// so the lost bytes can be found again: of the ways to read the items with
// 0D bytes put back, the one that puts back the fewest, keeps every run
// inside its plane's line, fills the picture exactly and uses up the data.
// A 0D byte may have been a solid run of 13 zero bytes, the count of a
// literal or pattern run or of a line repetition, or bytes of the data of
// a literal or pattern run.
enum {
    CR = 0x0D,
    CR_MOST_DATA = 64 * 1024,     // larger files are not searched
    CR_WAYS_PER_BYTE = 16,        // ways of reading kept at each data byte
    CR_STATES_PER_BYTE = 16,      // the search gives up past so many states
    CR_STATES_AT_ONE_BYTE = 128,  // states kept at one data byte (real files reach about 60)
    CR_MOST_IN_ONE_RUN = 3,       // lost bytes looked for in one run's data
    CR_MOST_SCAN_BYTES = 8 << 20,  // larger pictures are not searched (real ones are far smaller)
};
// The work of the whole repair, in units of about 50 instructions (a state
// reached counts 6, the colour cost of a byte 8 for each plane and 16):
// past it the search gives up, and the placing of lost bytes keeps the
// places found so far. The largest real damaged file known (2_dbox.img,
// 29,947 bytes) takes 3.7 million.
static const uint64_t CR_MOST_WORK = 4500000;

enum CrStepKind : uint8_t { STEP_SOLID, STEP_LOST_SOLID, STEP_LITERAL, STEP_PATTERN, STEP_REPEAT };

// How a reading reached a state: the state before and the item read.
struct CrStep {
    uint64_t from;
    uint32_t cost;
    CrStepKind kind;
    uint8_t countLost;  // the item's count byte was a 0D
    uint8_t dataLost;   // 0D bytes of the run's data (or the repetition's count)
};

static const uint32_t CR_NONE = UINT32_MAX;

// The states reached, in an open-addressed table kept at most half full.
struct CrStates {
    struct Slot {
        uint64_t key;  // EMPTY_STATE when free
        CrStep step;
    };
    static const uint64_t EMPTY_STATE = UINT64_MAX;
    std::vector<Slot> slots = std::vector<Slot>(1024, Slot{EMPTY_STATE, {}});
    size_t count = 0;
    int shift = 54;

    // The slot of key: its own, or the free one it would take.
    Slot* Place(uint64_t key)
    {
        size_t mask = slots.size() - 1;
        for (size_t i = (size_t)((key * 0x9E3779B97F4A7C15ull) >> shift) & mask;; i = (i + 1) & mask)
            if (slots[i].key == key || slots[i].key == EMPTY_STATE) return &slots[i];
    }
    const CrStep& At(uint64_t key) { return Place(key)->step; }
    // Takes a new key into slot (from Place), doubling the table when it
    // is half full.
    Slot* Take(Slot* slot, uint64_t key)
    {
        if (2 * (count + 1) > slots.size()) {
            std::vector<Slot> old(2 * slots.size(), Slot{EMPTY_STATE, {}});
            old.swap(slots);
            shift--;
            for (const Slot& o : old)
                if (o.key != EMPTY_STATE) *Place(o.key) = o;
            slot = Place(key);
        }
        slot->key = key;
        count++;
        return slot;
    }
};

// A state waiting to be taken further, in a list of its data position's.
struct CrWaiting {
    uint32_t cost, pos, next;
};

struct CrSearch {
    const RGBQUAD* colours;  // of the pixel values
    const uint8_t* data;
    size_t length;
    size_t planeBytes, lineBytes, total, patternLength;
    CrStates steps;
    std::vector<uint16_t> countAt;  // states at each data position
    std::vector<CrWaiting> waiting;
    std::vector<uint32_t> waitingAt;  // the first waiting state of each data position
    // The data position being taken further, and its waiting states from
    // next on, in order of cost, then scan-line position (packed into one
    // number: cost above, position below).
    size_t current;
    std::vector<uint64_t> order;
    size_t next;
    mutable uint64_t work;  // counted against CR_MOST_WORK, by the placing too
};

static uint64_t CrState(size_t at, size_t pos)
{
    return (uint64_t)at << 32 | pos;
}

static const CrStep& StepOf(CrSearch* s, uint64_t key)
{
    return s->steps.At(key);
}

// 1 when n bytes from scan-line position pos stay inside one plane's line.
static int RunFits(const CrSearch& s, size_t pos, size_t n)
{
    return n > 0 && pos % s.planeBytes + n <= s.planeBytes;
}

// The scan-line position after a repetition of the next line times times,
// cut so that the line still fits in the picture.
static size_t RepeatedTo(const CrSearch& s, size_t pos, size_t times)
{
    size_t to = pos + (times - 1) * s.lineBytes;
    return to + s.lineBytes <= s.total ? to : s.total - s.lineBytes;
}

static void Reach(CrSearch* s, uint64_t from, size_t at, size_t pos, uint32_t cost, CrStepKind kind, int countLost,
                  int dataLost)
{
    if (at > s->length || pos > s->total) return;
    s->work += 6;
    uint64_t key = CrState(at, pos);
    CrStates::Slot* slot = s->steps.Place(key);
    if (slot->key == key && slot->step.cost <= cost) return;
    if (slot->key != key) {
        if (s->countAt[at] >= CR_STATES_AT_ONE_BYTE) return;
        s->countAt[at]++;
        slot = s->steps.Take(slot, key);
    }
    slot->step = CrStep{from, cost, kind, (uint8_t)countLost, (uint8_t)dataLost};
    if (at == s->current) {
        // A lost solid run: the same data position at a higher cost.
        uint64_t entry = (uint64_t)cost << 32 | pos;
        s->order.insert(std::upper_bound(s->order.begin() + (ptrdiff_t)s->next, s->order.end(), entry), entry);
    } else {
        s->waiting.push_back(CrWaiting{cost, (uint32_t)pos, s->waitingAt[at]});
        s->waitingAt[at] = (uint32_t)(s->waiting.size() - 1);
    }
}
// The readings of the item at data position at, scan-line position pos.
static void ReadItemWays(CrSearch* s, size_t at, size_t pos, uint32_t cost)
{
    uint64_t here = CrState(at, pos);
    if (RunFits(*s, pos, 13)) Reach(s, here, at, pos + 13, cost + 1, STEP_LOST_SOLID, 0, 0);
    if (at >= s->length) return;
    uint8_t b = s->data[at];
    if (b & 0x7F) {
        if (RunFits(*s, pos, b & 0x7F)) Reach(s, here, at + 1, pos + (b & 0x7F), cost, STEP_SOLID, 0, 0);
        return;
    }
    for (int countLost = 0; countLost <= 1; countLost++) {
        if (!countLost && at + 1 >= s->length) continue;
        size_t count = countLost ? (size_t)CR : s->data[at + 1];
        size_t next = at + 2 - countLost;
        if (b == 0x80 || count != 0) {
            size_t runData = b == 0x80 ? count : s->patternLength;
            size_t n = b == 0x80 ? count : count * s->patternLength;
            if (!RunFits(*s, pos, n)) continue;
            for (size_t lost = 0; lost <= CR_MOST_IN_ONE_RUN && lost <= runData; lost++)
                Reach(s, here, next + runData - lost, pos + n, cost + countLost + (uint32_t)lost,
                      b == 0x80 ? STEP_LITERAL : STEP_PATTERN, countLost, (int)lost);
        } else if (pos % s->lineBytes == 0 && next < s->length && s->data[next] == 0xFF) {
            // 00 00 FF n: n itself may be the lost byte. The lines the
            // next one fills beyond itself are counted here.
            if (next + 1 < s->length && s->data[next + 1])
                Reach(s, here, next + 2, RepeatedTo(*s, pos, s->data[next + 1]), cost, STEP_REPEAT, 0, 0);
            Reach(s, here, next + 1, RepeatedTo(*s, pos, CR), cost + 1, STEP_REPEAT, 0, 1);
        }
    }
}

// Finds the reading; returns the state it ends in, or 0 with none. The
// states are taken further in the order of their data position, then of
// their cost, then of their scan-line position.
static int SearchLostCrs(CrSearch* s, uint64_t* end)
{
    s->countAt.assign(s->length + 1, 0);
    s->waitingAt.assign(s->length + 1, CR_NONE);
    size_t mostStates = CR_STATES_PER_BYTE * (s->length + 1);
    size_t mostSteps = CR_WAYS_PER_BYTE * (s->length + 1);
    uint32_t bestCost = UINT32_MAX;
    s->current = SIZE_MAX;
    s->next = 0;
    Reach(s, UINT64_MAX, 0, 0, 0, STEP_SOLID, 0, 0);
    size_t expanded = 0;
    for (size_t at = 0; at <= s->length && expanded < mostSteps && s->steps.count < mostStates; at++) {
        s->current = at;
        s->order.clear();
        for (uint32_t w = s->waitingAt[at]; w != CR_NONE; w = s->waiting[w].next)
            s->order.push_back((uint64_t)s->waiting[w].cost << 32 | s->waiting[w].pos);
        std::sort(s->order.begin(), s->order.end());
        int ways = 0;
        for (s->next = 0; s->next < s->order.size() && expanded < mostSteps && s->steps.count < mostStates;) {
            if (s->work > CR_MOST_WORK) return 0;
            uint64_t entry = s->order[s->next++];
            uint32_t cost = (uint32_t)(entry >> 32), pos = (uint32_t)entry;
            if (s->steps.At(CrState(at, pos)).cost != cost || ways >= CR_WAYS_PER_BYTE) continue;
            ways++;
            expanded++;
            if (pos == s->total) {
                if (s->length - at <= 2 && cost < bestCost) {
                    bestCost = cost;
                    *end = CrState(at, pos);
                }
                continue;
            }
            ReadItemWays(s, at, pos, cost);
        }
    }
    return bestCost != UINT32_MAX && bestCost > 0;
}

// One item of the mended reading: its bytes, and the scan-line bytes it
// lays down from pos.
struct CrPiece {
    std::vector<uint8_t> item, bytes;
    size_t pos;
    CrStepKind kind;
    const uint8_t* real;  // a literal run's data that stayed, when it lost one byte
};

// The colour number of pixel k of byte x of the line that starts at line in
// scan, leaving out plane skip.
static unsigned PixelValue(const CrSearch& s, const std::vector<uint8_t>& scan, size_t line, size_t x, int k,
                           size_t skip)
{
    unsigned v = 0;
    for (size_t p = 0; p < s.lineBytes / s.planeBytes; p++)
        if (p != skip) v |= (unsigned)((scan[line + p * s.planeBytes + x] >> (7 - k)) & 1) << p;
    return v;
}

static int ColourDistance(const RGBQUAD& a, const RGBQUAD& b)
{
    return abs(a.rgbRed - b.rgbRed) + abs(a.rgbGreen - b.rgbGreen) + abs(a.rgbBlue - b.rgbBlue);
}

// How far the 8 pixels that byte value makes at byte x of its plane's line
// lie in colour from the pixels above and below them.
static int ByteCost(const CrSearch& s, const std::vector<uint8_t>& scan, size_t line, size_t plane, size_t x,
                    uint8_t value)
{
    s.work += 8 * (s.lineBytes / s.planeBytes + 2);
    int cost = 0;
    for (int k = 0; k < 8; k++) {
        unsigned v = PixelValue(s, scan, line, x, k, plane) | (unsigned)((value >> (7 - k)) & 1) << plane;
        const RGBQUAD& c = s.colours[v];
        if (line >= s.lineBytes)
            cost += ColourDistance(c, s.colours[PixelValue(s, scan, line - s.lineBytes, x, k, SIZE_MAX)]);
        if (line + s.lineBytes < s.total)
            cost += ColourDistance(c, s.colours[PixelValue(s, scan, line + s.lineBytes, x, k, SIZE_MAX)]);
    }
    return cost;
}

// The colour cost of n scan-line bytes laid down at pos of its plane's line.
static int BytesCost(const CrSearch& s, const std::vector<uint8_t>& scan, size_t pos, const uint8_t* bytes, size_t n)
{
    size_t line = pos - pos % s.lineBytes, plane = pos % s.lineBytes / s.planeBytes, x = pos % s.planeBytes;
    int cost = 0;
    for (size_t i = 0; i < n; i++) cost += ByteCost(s, scan, line, plane, x + i, bytes[i]);
    return cost;
}

// Places the lost byte of a literal run where the run's pixels come nearest
// in colour to those above and below them.
static void PlaceLostByte(const CrSearch& s, CrPiece* run, std::vector<uint8_t>* scan)
{
    if (s.work > CR_MOST_WORK) return;  // the byte stays at the run's end
    size_t line = run->pos - run->pos % s.lineBytes, plane = run->pos % s.lineBytes / s.planeBytes;
    size_t x0 = run->pos % s.planeBytes, n = run->bytes.size();
    const uint8_t* real = run->real;
    // Lost byte at i: real[0..i) at 0..i, CR at i, real[i..) at i+1...
    std::vector<int> after(n + 1, 0);
    for (size_t j = n - 1; j > 0; j--) after[j - 1] = after[j] + ByteCost(s, *scan, line, plane, x0 + j, real[j - 1]);
    size_t place = n - 1;
    int best = INT32_MAX, before = 0;
    for (size_t i = 0; i < n; i++) {
        int here = before + ByteCost(s, *scan, line, plane, x0 + i, CR) + after[i];
        if (here < best) {
            best = here;
            place = i;
        }
        if (i + 1 < n) before += ByteCost(s, *scan, line, plane, x0 + i, real[i]);
    }
    uint8_t* out = run->bytes.data();
    memcpy(out, real, place);
    out[place] = CR;
    memcpy(out + place + 1, real + place, n - 1 - place);
    memcpy(&(*scan)[run->pos], out, n);
    memcpy(run->item.data() + 2, out, n);
}

// A lost solid run may have stood before any of the items that follow it in
// its plane's line: it is moved to the place whose pixels come nearest in
// colour to those above and below. Returns the index it ends at.
static size_t PlaceLostSolid(const CrSearch& s, std::vector<CrPiece>* pieces, size_t i, std::vector<uint8_t>* scan)
{
    if (s.work > CR_MOST_WORK) return i;  // the run stays where the search put it
    std::vector<CrPiece>& p = *pieces;
    size_t start = p[i].pos, lineEnd = start - start % s.planeBytes + s.planeBytes, last = i;
    while (last + 1 < p.size() && last - i < 16 && p[last + 1].kind != STEP_REPEAT && !p[last + 1].bytes.empty() &&
           p[last + 1].pos + p[last + 1].bytes.size() <= lineEnd)
        last++;
    if (last == i) return i;
    size_t best = i;
    int bestCost = INT32_MAX;
    std::vector<uint8_t> span;
    for (size_t k = i; k <= last; k++) {
        span.clear();
        for (size_t j = i + 1; j <= k; j++) span.insert(span.end(), p[j].bytes.begin(), p[j].bytes.end());
        span.insert(span.end(), p[i].bytes.begin(), p[i].bytes.end());
        for (size_t j = k + 1; j <= last; j++) span.insert(span.end(), p[j].bytes.begin(), p[j].bytes.end());
        int cost = BytesCost(s, *scan, start, span.data(), span.size());
        if (cost < bestCost) {
            bestCost = cost;
            best = k;
        }
    }
    std::rotate(p.begin() + (ptrdiff_t)i, p.begin() + (ptrdiff_t)i + 1, p.begin() + (ptrdiff_t)best + 1);
    for (size_t j = i, pos = start; j <= last; pos += p[j].bytes.size(), j++) {
        p[j].pos = pos;
        memcpy(&(*scan)[pos], p[j].bytes.data(), p[j].bytes.size());
    }
    return best;
}

// The items with the lost bytes put back, along the reading that ends in
// end. A lost byte of a literal run's data is placed where it fits the
// picture best; other lost data bytes end their run.
static std::vector<uint8_t> PutBackCrs(CrSearch& s, uint64_t end)
{
    std::vector<std::pair<uint64_t, CrStep>> path;
    for (uint64_t at = end; at != 0;) {
        const CrStep& step = StepOf(&s, at);
        path.emplace_back(at, step);
        at = step.from;
    }
    std::vector<CrPiece> pieces;
    std::vector<uint8_t> scan(s.total, 0);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const CrStep& step = it->second;
        size_t at = (size_t)(step.from >> 32);
        const uint8_t* d = s.data + at;
        CrPiece piece{{}, {}, (size_t)(step.from & 0xFFFFFFFFu), step.kind, nullptr};
        switch (step.kind) {
        case STEP_SOLID:
            piece.item = {d[0]};
            piece.bytes.assign(d[0] & 0x7F, d[0] & 0x80 ? 0xFF : 0x00);
            break;
        case STEP_LOST_SOLID:
            piece.item = {(uint8_t)CR};
            piece.bytes.assign(CR, 0x00);
            break;
        case STEP_REPEAT: piece.item = {0x00, 0x00, 0xFF, step.dataLost ? (uint8_t)CR : d[3]}; break;
        default: {
            uint8_t count = step.countLost ? (uint8_t)CR : d[1];
            const uint8_t* real = d + 2 - step.countLost;
            size_t runData = step.kind == STEP_LITERAL ? count : s.patternLength;
            piece.item = {d[0], count};
            piece.item.insert(piece.item.end(), real, real + runData - step.dataLost);
            piece.item.insert(piece.item.end(), step.dataLost, (uint8_t)CR);
            if (step.kind == STEP_LITERAL && step.dataLost == 1) piece.real = real;
            size_t times = step.kind == STEP_LITERAL ? 1 : count;
            for (size_t k = 0; k < times; k++)
                piece.bytes.insert(piece.bytes.end(), piece.item.begin() + 2, piece.item.end());
            break;
        }
        }
        if (!piece.bytes.empty()) memcpy(scan.data() + piece.pos, piece.bytes.data(), piece.bytes.size());
        pieces.push_back(std::move(piece));
    }
    for (int pass = 0; pass < 2; pass++) {
        for (size_t i = 0; i < pieces.size(); i++)
            if (pieces[i].kind == STEP_LOST_SOLID) i = PlaceLostSolid(s, &pieces, i, &scan);
        for (CrPiece& piece : pieces)
            if (piece.real) PlaceLostByte(s, &piece, &scan);
    }
    std::vector<uint8_t> out;
    for (const CrPiece& piece : pieces) out.insert(out.end(), piece.item.begin(), piece.item.end());
    size_t used = (size_t)(end >> 32);
    out.insert(out.end(), s.data + used, s.data + s.length);
    return out;
}

// The items of a planar picture with the CR bytes a transfer dropped put
// back, when its data hold no 0D byte and a reading that puts some back
// comes out even; returns 1 and fills repaired, else 0.
int RepairGemLostCrs(ByteReader data, const GemPlanarShape& shape, const RGBQUAD* colours,
                     std::vector<uint8_t>* repaired)
{
    if (shape.planes < 1 || shape.planes > 8 || shape.patternLength < 1 || shape.patternLength > 8) return 0;
    if (data.length > CR_MOST_DATA || memchr(data.base, CR, data.length)) return 0;
    CrSearch s;
    s.work = 0;
    s.current = SIZE_MAX;
    s.next = 0;
    s.colours = colours;
    s.data = data.base;
    s.length = data.length;
    s.planeBytes = (shape.width + 7) / 8;
    s.lineBytes = s.planeBytes * (size_t)shape.planes;
    s.total = s.lineBytes * shape.height;
    if (s.total > CR_MOST_SCAN_BYTES) return 0;
    s.patternLength = (size_t)shape.patternLength;
    uint64_t end = 0;
    if (!SearchLostCrs(&s, &end)) return 0;
    *repaired = PutBackCrs(s, end);
    return 1;
}
