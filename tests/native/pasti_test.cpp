// The Pasti reader on images built here (sectors after or inside the track
// image, plain tracks, copy protection, damaged records) and on the real
// images of the corpus, whose sector images are known.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "containers/fat12.h"
#include "containers/pasti.h"
#include "tests/fixtures/disk_images.h"
#include "tests/native/test_support.h"

namespace {

Bytes Pattern(size_t size, unsigned seed)
{
    Bytes b(size);
    for (size_t i = 0; i < size; i++) b[i] = (uint8_t)((i * 29 + seed * 11 + (i >> 9)) & 0xFF);
    return b;
}

std::vector<DiskFile> Files()
{
    return {{"FIRST.PI1", Pattern(4000, 1)}, {"ART/LATER.PI1", Pattern(300000, 2)}};
}

struct Unpacked {
    int ok;
    PastiHeader header;
    SectorImage sectors;
    std::vector<std::string> problems;
    std::string All() const
    {
        std::string all;
        for (const std::string& p : problems) all += p + "\n";
        return all;
    }
};

Unpacked Unpack(const Bytes& file)
{
    Unpacked u;
    u.ok = UnpackPasti(file.data(), file.size(), &u.header, &u.sectors, &u.problems);
    return u;
}

void PutLe32At(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

// The descriptor of sector (1-based) of the record at index.
size_t DescriptorAt(const Bytes& pasti, int record, int sector)
{
    return PastiRecordAt(pasti, record) + 16 + 16 * (size_t)(sector - 1);
}

TEST(Pasti, SectorsAfterOrInsideTheTrackImageAndPlainTracksGiveTheDisk)
{
    BuiltDisk disk = BuildFat12Disk(Files(), true);
    std::vector<PastiTrackForm> forms(80);
    for (int t = 0; t < 80; t++) {
        forms[t].dataInImage = t % 3 == 1;
        forms[t].plain = t % 7 == 5;
        forms[t].imageSize = 6250 + (t & 1);
    }
    for (const auto& form : {std::vector<PastiTrackForm>(), forms}) {
        Unpacked u = Unpack(MakePasti(disk.image, 9, 2, form));
        ASSERT_EQ(u.ok, 1) << u.All();
        EXPECT_TRUE(u.problems.empty()) << u.All();
        EXPECT_EQ(u.header.version, 3);
        EXPECT_EQ(u.header.revision, 2);
        EXPECT_EQ(u.header.trackRecords, 162);
        EXPECT_EQ(u.header.cylinders, 80);
        EXPECT_EQ(u.header.sides, 2);
        EXPECT_EQ(u.header.sectorsPerTrack, 9);
        EXPECT_EQ(u.sectors.bytes, disk.image);
        FatVolume v;
        ASSERT_EQ(OpenFatVolume(&u.sectors, &v), 1);
        ASSERT_EQ(v.files.size(), 2u);
        std::vector<uint8_t> got;
        std::string problem;
        EXPECT_EQ(ReadFatFile(v, v.files[1], &got, &problem), 1) << problem;
        EXPECT_EQ(got, Files()[1].data);
    }
}

// Each damage is named once, and every sector it does not touch is read as
// before.
TEST(Pasti, DamageAndProtectionAreNamedAndTheRestIsRead)
{
    BuiltDisk disk = BuildFat12Disk(Files());
    const Bytes good = MakePasti(disk.image, 9, 2);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* says;
        std::vector<int> lostBlocks;  // sector blocks left unheld (track * 18 + side * 9 + sector - 1)
    };
    auto block = [](int track, int side, int sector) { return track * 18 + side * 9 + sector - 1; };
    Case cases[] = {
        {"cut at 60 %", [](Bytes& b) { b.resize(b.size() * 6 / 10 + 100); }, "is damaged: its size", {}},
        {"record size wild",
         [&](Bytes& b) { PutLe32At(b, PastiRecordAt(good, 20), 0x7FFFFFFF); },
         "read on from the next record",
         {block(10, 0, 1), block(10, 0, 2), block(10, 0, 3), block(10, 0, 4), block(10, 0, 5), block(10, 0, 6),
          block(10, 0, 7), block(10, 0, 8), block(10, 0, 9)}},
        {"data offset outside", [&](Bytes& b) { PutLe32At(b, DescriptorAt(good, 10, 3), 0xFFFFFFF0); },
         "data lie outside their record: track 5 side 0 sector 3", {block(5, 0, 3)}},
        {"record not found", [&](Bytes& b) { b[DescriptorAt(good, 8, 1) + 14] = 0x10; },
         "1 sectors missing (read as zeros): track 4 side 0 sector 1", {block(4, 0, 1)}},
        {"renumbered: one missing, one twice", [&](Bytes& b) { b[DescriptorAt(good, 6, 5) + 10] = 3; },
         "track 3 side 0 sector 3 (2 copies)", {block(3, 0, 5)}},
        {"CRC error", [&](Bytes& b) { b[DescriptorAt(good, 12, 2) + 14] = 0x08; },
         "CRC errors (read as stored): track 6 side 0 sector 2", {}},
        {"fuzzy without a mask", [&](Bytes& b) { b[DescriptorAt(good, 14, 3) + 14] = 0x88; },
         "fuzzy mask is shorter", {}},
        {"ID of another track", [&](Bytes& b) { b[DescriptorAt(good, 16, 4) + 8] = 9; },
         "track 8 side 0 sector 4", {block(8, 0, 4)}},
        {"descriptors past the record", [&](Bytes& b) { b[PastiRecordAt(good, 30) + 9] = 0x40; },
         "track record 30 (track 15 side 0", {}},
        {"version 1", [](Bytes& b) { b[4] = 1; }, "read as version 3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        c.damage(file);
        Unpacked u = Unpack(file);
        ASSERT_EQ(u.ok, 1) << u.All();
        ASSERT_FALSE(u.problems.empty());
        EXPECT_NE(u.All().find(c.says), std::string::npos) << u.All();
        // No kind of problem is named twice.
        for (size_t i = 0; i < u.problems.size(); i++)
            for (size_t j = i + 1; j < u.problems.size(); j++) EXPECT_NE(u.problems[i], u.problems[j]);
        ASSERT_EQ(u.sectors.bytes.size(), disk.image.size());
        int lostInAll = 0;
        for (size_t b = 0; b < u.sectors.held.size(); b++) {
            bool lost = std::find(c.lostBlocks.begin(), c.lostBlocks.end(), (int)b) != c.lostBlocks.end();
            if (std::string(c.name) == "descriptors past the record" && b >= (size_t)block(15, 0, 1) &&
                b < (size_t)block(15, 1, 1))
                lost = true;
            if (!u.sectors.held[b]) lostInAll++;
            if (std::string(c.name) == "cut at 60 %") continue;
            EXPECT_EQ(u.sectors.held[b], lost ? 0 : 1) << "block " << b;
            if (!lost) {
                EXPECT_EQ(0, memcmp(&u.sectors.bytes[b * 512], &disk.image[b * 512], 512)) << "block " << b;
            }
        }
        if (std::string(c.name) == "cut at 60 %") {
            // The records the file still holds are read; the rest are named lost.
            EXPECT_NE(u.All().find("are lost"), std::string::npos) << u.All();
            EXPECT_GT(lostInAll, 500);
            EXPECT_LT(lostInAll, 700);
            EXPECT_EQ(u.sectors.held[0], 1);
            FatVolume v;
            ASSERT_EQ(OpenFatVolume(&u.sectors, &v), 1);
            std::vector<uint8_t> got;
            std::string problem;
            EXPECT_EQ(ReadFatFile(v, v.files[0], &got, &problem), 1) << problem;
            EXPECT_EQ(got, Files()[0].data);
        }
    }
}

TEST(Pasti, GeometryFromTheRecordsWhenTheBootSectorGivesNone)
{
    BuiltDisk disk = BuildFat12Disk(Files());
    Bytes raw = disk.image;
    raw[24] = 0, raw[25] = 0;  // no sectors a track
    Unpacked u = Unpack(MakePasti(raw, 9, 2));
    ASSERT_EQ(u.ok, 1);
    EXPECT_NE(u.All().find("no sound geometry: read as 80 tracks, 2 sides, 9 sectors a track"), std::string::npos)
        << u.All();
    EXPECT_EQ(u.sectors.bytes, raw);
}

TEST(Pasti, NotPastiAndEveryCutWithoutHarm)
{
    for (const Bytes& b : {Bytes(), Bytes(15, 0), Bytes{'R', 'S', 'Y', 1, 3, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0}}) {
        Unpacked u = Unpack(b);
        EXPECT_EQ(u.ok, 0);
        ASSERT_EQ(u.problems.size(), 1u);
        EXPECT_NE(u.problems[0].find("not a Pasti image"), std::string::npos);
    }
    // A header alone holds no disk.
    Bytes header{'R', 'S', 'Y', 0, 3, 0, 1, 0, 0, 0, 82, 2, 0, 0, 0, 0};
    EXPECT_EQ(Unpack(header).ok, 0);
    Bytes good = MakePasti(BuildFat12Disk(Files()).image, 9, 2);
    for (size_t length = 0; length < good.size(); length += 3989) {
        Bytes cut(good.begin(), good.begin() + length);
        Unpacked u = Unpack(cut);
        if (u.ok) {
            EXPECT_EQ(u.sectors.bytes.size(), u.sectors.held.size() * 512);
        }
    }
}

TEST(Fat12, ABootSectorOfNoReservedSectorsIsReadAsTosReadsIt)
{
    BuiltDisk disk = BuildFat12Disk(Files());
    disk.image[14] = disk.image[15] = 0;
    SectorImage image;
    MakeRawSectorImage(disk.image.data(), disk.image.size(), &image);
    FatVolume v;
    ASSERT_EQ(OpenFatVolume(&image, &v), 1);
    ASSERT_EQ(v.files.size(), 2u);
    std::vector<uint8_t> got;
    std::string problem;
    EXPECT_EQ(ReadFatFile(v, v.files[1], &got, &problem), 1) << problem;
    EXPECT_EQ(got, Files()[1].data);
}

// The real images: their sector images as the format's description gives
// them, one with every sector after the track image, one with most of its
// sectors inside it.
TEST(PastiCorpus, RealImagesGiveTheirSectorImages)
{
    struct stat st;
    if (stat(PIXMOOR_CORPUS_DIR, &st) != 0) GTEST_SKIP() << "corpus folder " PIXMOOR_CORPUS_DIR " is absent: skipped";
    struct Case {
        const char* file;
        const char* sha256;
    } cases[] = {
        {"disk_images/Degas Elite v1.1 (1986)(Batteries Included)[!].stx",
         "5ae72f9d7fece5bd083a87d22286742ceb5ba601913805f1d60e92817a511625"},
        {"disk_images/turbo_st_1_2_softtrek.stx", "c5dc6039f526b37702dae623c7eb8aa8c5a51e2a8d7763a229d17cd71a7a443e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes file = ReadFileBytes(std::string(PIXMOOR_CORPUS_DIR) + "/" + c.file);
        ASSERT_FALSE(file.empty());
        Unpacked u = Unpack(file);
        ASSERT_EQ(u.ok, 1);
        EXPECT_TRUE(u.problems.empty()) << u.All();
        EXPECT_EQ(u.sectors.bytes.size(), 368640u);
        EXPECT_EQ(Sha256Hex(u.sectors.bytes), c.sha256);
    }
}

}  // namespace
