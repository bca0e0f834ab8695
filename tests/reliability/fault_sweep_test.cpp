// The fault sweep: every real file of the corpus folder, cut at 32 lengths
// and with 32 single bit flips, each loaded in the real main window right
// after a cycling picture. A damaged file that is refused leaves that
// picture exactly as it was, its cycle still running on its timer; one that
// is accepted shows a whole picture, of the intact file's size when the
// damage lies past the header and the rules still read it as the same format. The lengths and bits come from a seed
// (PIXMOOR_SWEEP_SEED, printed) and the file's place in the corpus list, so
// that a failure can be replayed. PIXMOOR_SWEEP_PART=K/N sweeps only every
// N-th file from the K-th, so that N parts can run side by side.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <set>

#include "app/app_state.h"
#include "formats/format_table.h"
#include "formats/loader.h"
#include "image/display_image.h"
#include "image/platform.h"
#include "tests/reliability/reliability_support.h"
#include "tests/windows/window_test_support.h"
#include "unpack/unpack.h"

namespace {

enum { CUTS_PER_FILE = 32, FLIPS_PER_FILE = 32, TICKS_AFTER_ACCEPT = 3 };
const uint64_t kDefaultSeed = 20261222;
// Half the flips land in the first bytes, where headers, tables and run
// lengths lie; the others anywhere in the file.
const uint32_t kHeadBytes = 256;
// A cycle of 20 ms ticks well within this, even on a loaded machine.
const DWORD kTickTimeoutMs = 2000;

struct Variant {
    Bytes bytes;
    // 1 when the damage lies past the intact file's header, so that the
    // picture's size must not change.
    int headerIntact;
    std::string what;
};

uint64_t SweepSeed()
{
    const char* text = getenv("PIXMOOR_SWEEP_SEED");
    return text && *text ? strtoull(text, nullptr, 0) : kDefaultSeed;
}

struct SweepPart {
    size_t part, parts;  // part 0 .. parts - 1
};

SweepPart SweepPartAsked()
{
    const char* text = getenv("PIXMOOR_SWEEP_PART");
    unsigned part = 0, parts = 0;
    if (text && sscanf(text, "%u/%u", &part, &parts) == 2 && parts >= 1 && part >= 1 && part <= parts)
        return {part - 1, parts};
    return {0, 1};
}

// The lengths a file is cut at: 0, 1, the header's end and the bytes either
// side, half the file, one byte short, the powers of two below the size
// (where headers and tables of most formats end), then seeded lengths.
std::vector<uint32_t> CutLengths(uint32_t size, uint32_t headerEnd, SweepRandom* random)
{
    std::set<uint32_t> lengths;
    auto add = [&](int64_t length) {
        if (length >= 0 && length < size && lengths.size() < CUTS_PER_FILE) lengths.insert((uint32_t)length);
    };
    add(0), add(1), add(headerEnd), add((int64_t)headerEnd - 1), add(headerEnd + 1), add(size / 2), add(size - 1);
    for (uint32_t power = 2; power < size; power *= 2) add(power);
    for (int tries = 0; lengths.size() < std::min<uint32_t>(CUTS_PER_FILE, size) && tries < 1000; tries++)
        add((int64_t)RandomBelow(random, size));
    return std::vector<uint32_t>(lengths.begin(), lengths.end());
}

std::vector<Variant> MakeVariants(const Bytes& file, uint32_t headerEnd, SweepRandom* random)
{
    std::vector<Variant> variants;
    uint32_t size = (uint32_t)file.size();
    for (uint32_t length : CutLengths(size, headerEnd, random)) {
        Variant v = {Bytes(file.begin(), file.begin() + length), length >= headerEnd && headerEnd > 0,
                     "cut at " + std::to_string(length)};
        variants.push_back(v);
    }
    for (int i = 0; i < FLIPS_PER_FILE && size > 0; i++) {
        uint32_t range = (i % 2 == 0) ? std::min(size, kHeadBytes) : size;
        uint32_t offset = (uint32_t)RandomBelow(random, range);
        int bit = (int)RandomBelow(random, 8);
        Variant v = {file, offset >= headerEnd && headerEnd > 0,
                     "bit " + std::to_string(bit) + " of byte " + std::to_string(offset) + " flipped"};
        v.bytes[offset] ^= (uint8_t)(1 << bit);
        variants.push_back(v);
    }
    return variants;
}

}  // namespace

TEST(FaultSweep, DamagedCorpusFilesAreRefusedCleanlyOrShownWhole)
{
    std::vector<std::string> files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus folder at " << PIXMOOR_CORPUS_DIR << ": sweep skipped";
    ResetView();
    uint64_t seed = SweepSeed();
    SweepPart sweepPart = SweepPartAsked();
    std::string cycling = WriteTempFile("cycling.neo", CyclingNeoPicture());
    int loads = 0, refused = 0, accepted = 0, failures = 0;
    size_t swept = 0;

    for (size_t index = sweepPart.part; index < files.size(); index += sweepPart.parts) {
        const std::string& path = files[index];
        swept++;
        // Each file's damage comes from the seed and its place alone, the
        // same whichever part sweeps it.
        SweepRandom random = {seed + index};
        Bytes intact = ReadFileBytes(path);
        // The intact file gives the header's end (where its picture data
        // starts) and the picture's size, when it is shown at all.
        int intactShown = LoadPicture(path) && displayImage.bits;
        uint32_t headerEnd = intactShown ? (uint32_t)std::max(0, (int)displayImage.dataOffset) : 0;
        LONG width = displayImage.header.biWidth, height = displayImage.header.biHeight;
        if (!intactShown) width = height = 0;

        // The damaged copy keeps the file's name, which the loader's rules
        // read, and has its companion files beside it, intact.
        std::string damaged = TempFolder() + "\\" + BaseName(path);
        std::vector<std::string> companions;
        for (const std::string& companion : CompanionFiles(path)) {
            companions.push_back(TempFolder() + "\\" + BaseName(companion));
            // Copied as bytes: the corpus's files may be read-only.
            ASSERT_TRUE(WriteFileBytes(companions.back(), ReadFileBytes(companion))) << companion;
        }
        // A cut that the rules give to another format (a Degas screen cut to
        // whole lines is a Degas layout of fewer lines) is that format's
        // picture, of the size its own bytes say. In a packed file any
        // damaged byte of the stream may land in the unpacked header.
        std::string lowerName = BaseName(path);
        for (char& c : lowerName) c = (char)tolower((unsigned char)c);
        const FormatRow* intactFormat = ChooseLoadRule(lowerName.c_str(), intact.data(), (uint32_t)intact.size()).format;
        int packed = FindPacker(intact.data(), (uint32_t)intact.size()) != nullptr;
        // A Degas layout's height is its file's length: cut to whole lines it
        // is a picture of fewer lines, of the size its own bytes say.
        int sizeFromLength = intactFormat == &kFormats[FORMAT_DEGAS_LARGE];
        int refusedOfFile = 0;
        for (const Variant& variant : MakeVariants(intact, headerEnd, &random)) {
            int sameFormat = ChooseLoadRule(lowerName.c_str(), variant.bytes.data(), (uint32_t)variant.bytes.size())
                                 .format == intactFormat &&
                             !packed && !sizeFromLength;
            std::string where = path + ", " + variant.what + " (seed " + std::to_string(seed) + ")";
            ASSERT_TRUE(WriteFileBytes(damaged, variant.bytes)) << damaged;
            ASSERT_EQ(LoadPicture(cycling), 1) << "the cycling picture, before " << where;
            ASSERT_EQ(displayImage.animationKind, ANIMATION_NEO_CYCLE);
            ShownPicture before = CaptureShownPicture();

            // The cycle's real timer keeps running: the first look after the
            // load comes before any message is handled, so before a tick.
            int shown = LoadPictureOnly(damaged);
            loads++;
            std::string fault;
            if (!shown) {
                // The cycle still turns: the first refusal of each file waits
                // for the real timer's tick; the others tick it by hand and
                // find its real timer still armed, which is as sure and
                // costs no wait.
                int waitForTick = refusedOfFile++ == 0;
                refused++;
                fault = CompareShownPictures(before, CaptureShownPicture(), 1);
                if (fault.empty()) {
                    if (waitForTick) {
                        if (!WaitForTimerTick(kTickTimeoutMs)) fault = "the cycle's timer stopped";
                    } else {
                        TickAnimation(1);
                    }
                }
                ShownPicture after = CaptureShownPicture();
                if (fault.empty()) fault = CompareShownPictures(before, after, 0);
                if (fault.empty() && memcmp(before.palette, after.palette, sizeof before.palette) == 0)
                    fault = "a tick did not turn the cycle";
                if (fault.empty() && !waitForTick && !KillArmedTimer(before.animationTimer))
                    fault = "the cycle's timer stopped";
                if (!fault.empty()) fault = "refused, but the shown picture changed: " + fault;
            } else {
                accepted++;
                fault = CheckShowsPicture();
                if (fault.empty() && variant.headerIntact && sameFormat && width &&
                    (displayImage.header.biWidth != width || displayImage.header.biHeight != height))
                    fault = "size " + std::to_string(displayImage.header.biWidth) + " x " +
                            std::to_string(-displayImage.header.biHeight) + ", the intact file's " +
                            std::to_string(width) + " x " + std::to_string(-height);
                if (!fault.empty()) fault = "accepted, but " + fault;
                HandlePendingMessages();
                TickAnimation(TICKS_AFTER_ACCEPT);
            }
            if (PlatformLiveDibSections() > 1) fault += " (" + std::to_string(PlatformLiveDibSections()) + " DIB sections)";
            if (!fault.empty()) {
                ADD_FAILURE() << where << ": " << fault;
                if (++failures >= 20) FAIL() << "stopped after 20 faults";
            }
        }
        DeleteFileA(damaged.c_str());
        for (const std::string& companion : companions) DeleteFileA(companion.c_str());
    }
    printf("fault sweep: files by format: %s\n", FormatsOfFiles(files).c_str());
    printf("fault sweep: seed %llu, part %zu/%zu, %zu of %zu corpus files, %d damaged loads: %d refused, %d accepted\n",
           (unsigned long long)seed, sweepPart.part + 1, sweepPart.parts, swept, files.size(), loads, refused, accepted);
    EXPECT_GT(loads, 0);
}
