// The converter over the real ST files of the corpus: every file the
// loader shows converts, its PNG equals its BMP pixel for pixel and both
// equal the display image, and every animated one plays in its GIF. Runs
// only where the corpus folder is present.
#include <stdio.h>
#include <sys/stat.h>

#include "convert/containers.h"
#include "convert/convert_file.h"
#include "convert/jobs.h"
#include "formats/loader.h"
#include "image/file_reader.h"
#include "image/platform_host.h"
#include "tests/convert/convert_support.h"

namespace {

// Pixels of a bottom-up .bmp of 1, 4 or 24 bits as top-down RGB.
std::vector<uint8_t> BmpRgb(const Bytes& bmp, int* width, int* height)
{
    std::vector<uint8_t> rgb;
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return rgb;
    auto le32 = [&](size_t at) { return (int)(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24); };
    int w = le32(18), h = le32(22), bits = bmp[28] | bmp[29] << 8, offset = le32(10);
    size_t rowBytes = ((size_t)w * bits + 31) / 32 * 4;
    if ((size_t)offset + rowBytes * h > bmp.size()) return rgb;
    rgb.resize((size_t)w * h * 3);
    for (int y = 0; y < h; y++) {
        const uint8_t* row = &bmp[(size_t)offset + rowBytes * (size_t)(h - 1 - y)];
        for (int x = 0; x < w; x++) {
            uint8_t* out = &rgb[((size_t)y * w + x) * 3];
            int index = bits == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : bits == 4 ? (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4) : -1;
            const uint8_t* c = index >= 0 ? &bmp[54 + 4 * (size_t)index] : &row[3 * (size_t)x];
            out[0] = c[2], out[1] = c[1], out[2] = c[0];
        }
    }
    *width = w, *height = h;
    return rgb;
}

}  // namespace

class CorpusConvert : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        struct stat st;
        if (stat(PIXMOOR_CORPUS_DIR, &st) != 0) GTEST_SKIP() << "corpus folder " PIXMOOR_CORPUS_DIR " is absent: sweep skipped";
    }
    void TearDown() override
    {
        CloseContainers();
        CoreTest::TearDown();
    }
    // The run failed only for archive entries packed by a method libarchive
    // does not unpack (LZH's -lh1-), or succeeded.
    static void ExpectOnlyUnpackFailures(const RunResult& run)
    {
        EXPECT_LE(run.status, 1);
        size_t at = 0;
        while ((at = run.err.find(": failed: ", at)) != std::string::npos) {
            size_t end = run.err.find('\n', at);
            EXPECT_NE(run.err.substr(at, end - at).find("Unsupported lzh compression method"), std::string::npos)
                << run.err.substr(at, end - at);
            at = end;
        }
    }
    // Loads path as the window would, with the files inside the corpus's
    // disk images and archives served too. Returns 1 when a decoder was
    // called.
    static int LoadCorpusFile(const std::string& path)
    {
        LoadOptions options = WindowLoadOptions();
        options.companions = ContainerFileSource;
        return ShowLoadResult(LoadPicture(path.c_str(), nullptr, 0, options));
    }
    // The job of each corpus file for the given format under out.
    std::vector<ConvertJob> Jobs(OutputFormat format, const std::string& out)
    {
        ConvertOptions options;
        std::string error;
        char program[] = "pixmoor-convert";
        char* argv[] = {program};
        ParseConvertOptions(1, argv, &options, &error);
        options.format = format;
        options.recursive = 1;
        options.outDir = out;
        options.inputs = {PIXMOOR_CORPUS_DIR};
        std::vector<ConvertJob> jobs;
        CollectConvertJobs(options, &jobs);
        return jobs;
    }
};

TEST_F(CorpusConvert, EveryShownFileConvertsAndItsPngEqualsItsBmp)
{
    std::string png = TempDir() + "/png", bmp = TempDir() + "/bmp";
    RunResult pngRun = RunConvert({"-r", "-o", png, PIXMOOR_CORPUS_DIR});
    RunResult bmpRun = RunConvert({"-r", "-f", "bmp", "-o", bmp, PIXMOOR_CORPUS_DIR});
    ExpectOnlyUnpackFailures(pngRun);
    ExpectOnlyUnpackFailures(bmpRun);
    std::vector<ConvertJob> pngJobs = Jobs(OUTPUT_PNG, png), bmpJobs = Jobs(OUTPUT_BMP, bmp);
    ASSERT_EQ(pngJobs.size(), bmpJobs.size());
    int shown = 0;
    for (size_t i = 0; i < pngJobs.size(); i++) {
        std::string input = pngJobs[i].input;
        SCOPED_TRACE(input);
        if (!LoadCorpusFile(input) || !displayImage.bits) {
            EXPECT_FALSE(FileExists(pngJobs[i].output));
            continue;
        }
        shown++;
        // A still shows the picture in the colours its file marks as its own.
        ShowStillColours();
        PngImage image = ReadPng(pngJobs[i].output);
        ASSERT_TRUE(image.ok);
        int width = 0, height = 0;
        std::vector<uint8_t> fromBmp = BmpRgb(ReadFileBytes(bmpJobs[i].output), &width, &height);
        EXPECT_EQ(width, image.width);
        EXPECT_EQ(height, image.height);
        EXPECT_TRUE(image.rgb == fromBmp) << "PNG and BMP differ";
        EXPECT_TRUE(image.rgb == DisplayRgbScaled(1, 1)) << "PNG and display image differ";
    }
    EXPECT_GT(shown, 0);
    char summary[64];
    snprintf(summary, sizeof summary, ": %d converted, ", shown);
    EXPECT_NE(pngRun.err.find(summary), std::string::npos) << pngRun.err;
}

TEST_F(CorpusConvert, EveryCycleAndAnimationPlaysInItsGif)
{
    std::string gif = TempDir() + "/gif";
    RunResult run = RunConvert({"-r", "-f", "gif", "-o", gif, PIXMOOR_CORPUS_DIR});
    // Spectrum 512 pictures of more than 256 colours are the only failures.
    size_t at = 0;
    while ((at = run.err.find(": failed: ", at)) != std::string::npos) {
        size_t end = run.err.find('\n', at);
        std::string line = run.err.substr(at, end - at);
        EXPECT_TRUE(line.find("more than 256 colours") != std::string::npos ||
                    line.find("Unsupported lzh compression method") != std::string::npos)
            << line;
        at = end;
    }
    int animated = 0;
    for (const ConvertJob& job : Jobs(OUTPUT_GIF, gif)) {
        std::string input = job.input;
        SCOPED_TRACE(input);
        ResetWindowlessCore();  // the clock starts at 0 with the load, as in the converter
        if (!LoadCorpusFile(input) || !displayImage.bits) continue;
        if (displayImage.header.biBitCount == 24 && !FileExists(job.output)) continue;
        GifImage image = ReadGif(job.output);
        ASSERT_TRUE(image.ok);
        ASSERT_FALSE(image.frames.empty());
        EXPECT_TRUE(image.frames[0].rgb == DisplayRgbScaled(1, 1)) << "first frame differs from the picture at load";
        if (displayImage.animationKind == ANIMATION_NONE) continue;
        animated++;
        EXPECT_EQ(image.loops, 1);
        // Each frame shows what the window shows at its start: the state
        // of the ticker, run here on the virtual clock, whose start rounds
        // to the frame's hundredth or the last one before it.
        uint64_t startCs = 0;
        std::vector<uint8_t> shown = DisplayRgbScaled(1, 1);
        for (size_t f = 0; f < image.frames.size(); f++) {
            uint64_t due;
            while (NextHostTimerDue(&due) && (due + 5) / 10 <= startCs) {
                FireDueHostTimers();
                shown = DisplayRgbScaled(1, 1);
            }
            ASSERT_TRUE(image.frames[f].rgb == shown) << "frame " << f << " at " << startCs << " cs";
            EXPECT_GE(image.frames[f].delayCs, 1) << "frame " << f;
            startCs += (uint64_t)image.frames[f].delayCs;
        }
    }
    EXPECT_GT(animated, 0);
}
