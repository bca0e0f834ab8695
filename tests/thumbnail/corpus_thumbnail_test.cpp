// Thumbnails of the real files of the corpus folder: every file the
// converter's load shows gets a thumbnail that is its first frame as the
// window shows it, every other file a refusal; damaged copies get a
// thumbnail or a clean refusal. Runs only where the corpus folder is present.
#include <ftw.h>
#include <sys/stat.h>

#include <algorithm>

#include "convert/convert_file.h"
#include "formats/loader.h"
#include "tests/convert/convert_support.h"
#include "thumbnail/thumbnail.h"

namespace {

std::vector<std::string>* walked;

int AddFile(const char* path, const struct stat* info, int kind, struct FTW*)
{
    if (kind == FTW_F && S_ISREG(info->st_mode)) walked->push_back(path);
    return 0;
}

// Every regular file under the corpus folder, in name order.
std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> files;
    walked = &files;
    nftw(PIXMOOR_CORPUS_DIR, AddFile, 16, FTW_PHYS);
    std::sort(files.begin(), files.end());
    return files;
}

Bytes ReadBytes(const std::string& path)
{
    Bytes bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

// A heap block holding bytes, as the thumbnail core takes it over.
uint8_t* HeapCopy(const Bytes& bytes)
{
    uint8_t* block = (uint8_t*)malloc(bytes.size() + 1);
    if (!bytes.empty()) memcpy(block, bytes.data(), bytes.size());
    return block;
}

}  // namespace

class CorpusThumbnail : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        struct stat st;
        if (stat(PIXMOOR_CORPUS_DIR, &st) != 0) GTEST_SKIP() << "corpus folder " PIXMOOR_CORPUS_DIR " is absent: sweep skipped";
    }
};

TEST_F(CorpusThumbnail, EveryShownFileGetsItsStillPicture)
{
    int thumbnails = 0;
    for (const std::string& path : CorpusFiles()) {
        StartConverterCore();
        ConvertLoad load;
        int shown = LoadForConverting(path, 0, &load);
        std::vector<uint8_t> want;
        int width = 0, height = 0;
        if (shown) {
            // A still: the first frame in the colours the file marks as its own.
            ShowStillColours();
            Picture picture;
            ASSERT_TRUE(RenderDisplayImage(ScaleForDisplay(1, 1), &picture)) << path;
            width = picture.width, height = picture.height;
            want.resize((size_t)width * height * 3);
            for (int y = 0; y < height; y++)
                for (int x = 0; x < width; x++) PictureRgb(picture, x, y, &want[((size_t)y * width + x) * 3]);
        }
        ResetWindowlessCore();
        Thumbnail thumbnail;
        ThumbnailStatus status = MakeFileThumbnail(path.c_str(), 4096, &thumbnail);
        ASSERT_EQ(status, shown ? THUMBNAIL_DONE : THUMBNAIL_REFUSED) << path;
        if (!shown) continue;
        thumbnails++;
        EXPECT_EQ(thumbnail.width, width) << path;
        EXPECT_EQ(thumbnail.height, height) << path;
        EXPECT_TRUE(thumbnail.rgb == want) << path << ": not the picture as loaded";
        Thumbnail small;
        ASSERT_EQ(MakeFileThumbnail(path.c_str(), 128, &small), THUMBNAIL_DONE) << path;
        EXPECT_EQ(std::max(small.width, small.height), std::min(128, std::max(width, height))) << path;
    }
    EXPECT_GT(thumbnails, 100);
}

// Each file cut at eight lengths and with eight bytes changed, from a fixed
// seed: a thumbnail or a refusal, no harm (ASan and UBSan watch), nothing
// left in the core.
TEST_F(CorpusThumbnail, DamagedFilesGetAThumbnailOrACleanRefusal)
{
    uint64_t seed = 20261225;
    auto next = [&seed](uint64_t below) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return below ? (seed >> 33) % below : 0;
    };
    for (const std::string& path : CorpusFiles()) {
        Bytes whole = ReadBytes(path);
        if (whole.size() < 2) continue;
        std::vector<Bytes> variants;
        for (int i = 0; i < 8; i++) variants.emplace_back(whole.begin(), whole.begin() + next(whole.size()));
        for (int i = 0; i < 8; i++) {
            Bytes changed = whole;
            // Past the first 4 bytes now and then, so signatures stay.
            size_t at = i < 4 ? next(changed.size()) : 4 + next(changed.size() > 4 ? changed.size() - 4 : 1);
            if (at < changed.size()) changed[at] ^= (uint8_t)(1 + next(255));
            variants.push_back(changed);
        }
        for (const Bytes& variant : variants) {
            Thumbnail thumbnail;
            ThumbnailStatus status = MakeThumbnail(path.c_str(), HeapCopy(variant), (uint32_t)variant.size(), 128, &thumbnail);
            ASSERT_NE(status, THUMBNAIL_NO_MEMORY) << path;
            if (status == THUMBNAIL_DONE) {
                EXPECT_LE(std::max(thumbnail.width, thumbnail.height), 128) << path;
                EXPECT_EQ(thumbnail.rgb.size(), (size_t)thumbnail.width * thumbnail.height * 3) << path;
            }
            EXPECT_EQ(displayImage.bits, nullptr) << path;
            EXPECT_EQ(displayImage.fileBuffer.data, nullptr) << path;
        }
    }
}
