// The soak: 10,000 loads in a row in the real main window, cycling through
// every real file of the corpus folder, each animation ticked a few times
// between loads. The process's private memory and its live DIB sections
// are sampled after every whole round of at least 1,000 loads, so that
// every sample is taken with the same picture shown (a sample taken while
// one large picture is shown and another while a small one is would differ
// by that picture's memory); after the first sample (heaps, Wine's own
// caches and the largest picture's buffers have reached their size by then)
// neither may grow beyond a small bound.
#include <windows.h>
#include <stdio.h>

#include <algorithm>

#include "app/app_state.h"
#include "image/display_image.h"
#include "image/platform.h"
#include "tests/reliability/reliability_support.h"
#include "tests/windows/window_test_support.h"

namespace {

enum { SOAK_LOADS = 10000, FIRST_SAMPLE = 1000, TICKS_PER_LOAD = 3 };

// Over the last 9,000 loads the private memory of a sound run moves by a
// page or so either way (heap blocks of the largest pictures reused at
// different addresses). 1 MiB is crossed by a loss of 117 bytes on every
// load, or by the loss of one 17 KiB file buffer each time one particular
// file of the corpus comes round (63 times), while staying far above that
// noise. A 300-byte loss per load measured here shows as 2.8 MB.
const size_t kPrivateGrowthBound = 1u << 20;

struct Sample {
    int loads;
    size_t privateBytes;
    DWORD gdiObjects;
    int liveDibSections;
};

}  // namespace

TEST(Soak, TenThousandLoadsOfTheCorpusDoNotGrow)
{
    std::vector<std::string> files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus folder at " << PIXMOOR_CORPUS_DIR << ": soak skipped";
    ResetView();
    // The smallest whole number of rounds through the files that reaches
    // FIRST_SAMPLE loads.
    const int round = (int)files.size();
    const int sampleEvery = (FIRST_SAMPLE + round - 1) / round * round;

    std::vector<Sample> samples;
    int shown = 0, refused = 0;
    for (int load = 1; load <= SOAK_LOADS; load++) {
        const std::string& path = files[(load - 1) % files.size()];
        if (LoadPicture(path)) {
            shown++;
            TickAnimation(TICKS_PER_LOAD);
        } else {
            refused++;
        }
        // At most the shown picture's DIB section is alive.
        ASSERT_LE(PlatformLiveDibSections(), 1) << "after loading " << path;
        if (load % sampleEvery == 0) {
            samples.push_back({load, PrivateBytes(), GdiObjects(), PlatformLiveDibSections()});
        }
    }

    printf("soak: files by format: %s\n", FormatsOfFiles(files).c_str());
    printf("soak: %d loads of %zu corpus files (%d shown, %d refused), %d ticks after each shown one\n", SOAK_LOADS,
           files.size(), shown, refused, TICKS_PER_LOAD);
    printf("soak: %8s %14s %12s %18s\n", "loads", "private bytes", "GDI objects", "live DIB sections");
    for (const Sample& s : samples)
        printf("soak: %8d %14zu %12lu %18d\n", s.loads, s.privateBytes, (unsigned long)s.gdiObjects,
               s.liveDibSections);
    ASSERT_GE(samples.size(), 2u);
    const Sample& first = samples.front();
    size_t highest = first.privateBytes;
    DWORD mostGdi = first.gdiObjects;
    for (const Sample& s : samples) {
        highest = std::max(highest, s.privateBytes);
        mostGdi = std::max(mostGdi, s.gdiObjects);
        EXPECT_EQ(s.liveDibSections, first.liveDibSections) << "DIB sections at " << s.loads << " loads";
    }
    printf("soak: growth after the first %d loads: %lld bytes of private memory, %ld GDI objects\n", sampleEvery,
           (long long)highest - (long long)first.privateBytes, (long)mostGdi - (long)first.gdiObjects);
    EXPECT_GT(first.privateBytes, 0u) << "the system reported no memory figure";
    EXPECT_LE(highest - first.privateBytes, kPrivateGrowthBound);
    // GDI objects: where the system counts them, none may be added for good.
    EXPECT_LE(mostGdi, first.gdiObjects + 2);
    EXPECT_GT(shown, 0);
}
