// The FAT12 and MSA readers on disks built here: folders, long and
// scattered chains, chains that loop or run out, cut and damaged images.
#include <gtest/gtest.h>

#include <algorithm>

#include "containers/fat12.h"
#include "containers/msa.h"
#include "tests/fixtures/disk_images.h"

namespace {

Bytes Pattern(size_t size, unsigned seed)
{
    Bytes b(size);
    for (size_t i = 0; i < size; i++) b[i] = (uint8_t)((i * 31 + seed * 7 + (i >> 9)) & 0xFF);
    return b;
}

std::vector<DiskFile> SampleFiles()
{
    return {
        {"README.TXT", Pattern(700, 1)},
        {"ART/PIC.PI1", Pattern(32034, 2)},
        {"ART/DEEP/MORE/LONG.SEQ", Pattern(150000, 3)},  // 147 clusters
        {"EMPTY.DAT", Bytes()},
        {"ART/SMALL.NEO", Pattern(1, 4)},
    };
}

int OpenRaw(const Bytes& raw, FatVolume* volume)
{
    SectorImage image;
    MakeRawSectorImage(raw.data(), raw.size(), &image);
    return OpenFatVolume(&image, volume);
}

const FatFile* Find(const FatVolume& v, const std::string& path)
{
    for (const FatFile& f : v.files)
        if (f.path == path) return &f;
    return nullptr;
}

// Every file of files reads back whole, except those named in broken.
void ExpectFiles(const FatVolume& v, const std::vector<DiskFile>& files, const std::vector<std::string>& broken = {})
{
    ASSERT_EQ(v.files.size(), files.size());
    for (const DiskFile& want : files) {
        const FatFile* f = Find(v, want.path);
        ASSERT_TRUE(f) << want.path;
        EXPECT_EQ(f->size, want.data.size()) << want.path;
        std::vector<uint8_t> got;
        std::string problem;
        bool isBroken = std::find(broken.begin(), broken.end(), want.path) != broken.end();
        EXPECT_EQ(ReadFatFile(v, *f, &got, &problem), isBroken ? 0 : 1) << want.path << ": " << problem;
        if (!isBroken) EXPECT_EQ(got, want.data) << want.path;
        else EXPECT_FALSE(problem.empty());
    }
}

TEST(Fat12, FoldersAndChainsStraightAndScattered)
{
    for (bool reversed : {false, true}) {
        BuiltDisk disk = BuildFat12Disk(SampleFiles(), reversed);
        FatVolume v;
        ASSERT_EQ(OpenRaw(disk.image, &v), 1);
        EXPECT_TRUE(v.problems.empty()) << v.problems[0];
        EXPECT_EQ(v.geometry.clusterCount, 711u);
        ExpectFiles(v, SampleFiles());
    }
}

TEST(Fat12, GeometryFromTheBootSector)
{
    BuiltDisk disk = BuildFat12Disk(SampleFiles());
    FatVolume v;
    ASSERT_EQ(OpenRaw(disk.image, &v), 1);
    const FatGeometry& g = v.geometry;
    EXPECT_EQ(g.bytesPerSector, 512u);
    EXPECT_EQ(g.totalSectors, 1440u);
    EXPECT_EQ(g.sectorsPerTrack, 9u);
    EXPECT_EQ(g.sides, 2u);
    EXPECT_EQ(g.dataStart, 512u * 18);

    // Boot sectors that give no FAT12 disk are refused with the reason.
    struct Case {
        size_t at;
        uint8_t value;
    } cases[] = {{12, 0}, {12, 3}, {13, 3}, {16, 0}, {22, 0}, {16, 9}, {19, 10}, {20, 0}, {13, 1}};
    for (const Case& c : cases) {
        Bytes bad = disk.image;
        bad[c.at] = c.value;
        if (c.at == 19) bad[20] = 0;  // 10 sectors: no room for data
        if (c.at == 20) bad[19] = 0, bad[32] = bad[33] = bad[34] = bad[35] = 0;  // no sector count at all
        if (c.at == 13 && c.value == 1) bad[22] = 1;                                // one FAT sector for 1422 clusters
        FatVolume w;
        EXPECT_EQ(OpenRaw(bad, &w), 0) << c.at;
        ASSERT_EQ(w.problems.size(), 1u);
        EXPECT_TRUE(w.files.empty());
    }
    FatVolume none;
    EXPECT_EQ(OpenRaw(Bytes(20, 0), &none), 0);
    EXPECT_NE(none.problems[0].find("no boot sector"), std::string::npos);
}

TEST(Fat12, ALoopingChainFailsItsFileAlone)
{
    BuiltDisk disk = BuildFat12Disk(SampleFiles());
    const std::vector<uint16_t>& chain = disk.chains["ART/DEEP/MORE/LONG.SEQ"];
    SetFatEntry(&disk, chain[100], chain[40]);
    FatVolume v;
    ASSERT_EQ(OpenRaw(disk.image, &v), 1);
    ExpectFiles(v, SampleFiles(), {"ART/DEEP/MORE/LONG.SEQ"});
    std::vector<uint8_t> got;
    std::string problem;
    ReadFatFile(v, *Find(v, "ART/DEEP/MORE/LONG.SEQ"), &got, &problem);
    EXPECT_NE(problem.find("loops back to cluster " + std::to_string(chain[40])), std::string::npos) << problem;
}

TEST(Fat12, BrokenChains)
{
    struct Case {
        const char* name;
        uint16_t value;  // set as the FAT entry of the long file's 10th cluster
        const char* says;
    } cases[] = {
        {"ends early", 0xFFF, "ends after 10240 of its 150000 bytes"},
        {"free cluster", 0x000, "breaks at cluster"},
        {"bad cluster", 0xFF7, "breaks at cluster"},
        {"past the disk", 0x800, "leaves the disk at cluster 2048"},
        {"cluster one", 0x001, "leaves the disk at cluster 1"},
    };
    for (const Case& c : cases) {
        BuiltDisk disk = BuildFat12Disk(SampleFiles());
        SetFatEntry(&disk, disk.chains["ART/DEEP/MORE/LONG.SEQ"][9], c.value);
        FatVolume v;
        ASSERT_EQ(OpenRaw(disk.image, &v), 1) << c.name;
        ExpectFiles(v, SampleFiles(), {"ART/DEEP/MORE/LONG.SEQ"});
        std::vector<uint8_t> got;
        std::string problem;
        ReadFatFile(v, *Find(v, "ART/DEEP/MORE/LONG.SEQ"), &got, &problem);
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.name << ": " << problem;
    }
}

TEST(Fat12, AFolderThatLoopsOrLeavesIsNamedAndTheRestListed)
{
    BuiltDisk disk = BuildFat12Disk(SampleFiles());
    // DEEP's entry for MORE points back at ART: a folder cycle.
    uint16_t deep = disk.chains["ART/DEEP"][0], art = disk.chains["ART"][0];
    size_t deepAt = disk.dataStart + (size_t)(deep - 2) * disk.clusterBytes;
    disk.image[deepAt + 64 + 26] = (uint8_t)art;
    disk.image[deepAt + 64 + 27] = (uint8_t)(art >> 8);
    FatVolume v;
    ASSERT_EQ(OpenRaw(disk.image, &v), 1);
    ASSERT_EQ(v.problems.size(), 1u);
    EXPECT_NE(v.problems[0].find("ART/DEEP/MORE"), std::string::npos) << v.problems[0];
    EXPECT_EQ(v.files.size(), 4u);

    BuiltDisk loop = BuildFat12Disk(SampleFiles());
    SetFatEntry(&loop, loop.chains["ART"][0], loop.chains["ART"][0]);
    FatVolume w;
    ASSERT_EQ(OpenRaw(loop.image, &w), 1);
    ASSERT_FALSE(w.problems.empty());
    EXPECT_NE(w.problems[0].find("folder ART: its cluster chain loops"), std::string::npos) << w.problems[0];
    EXPECT_TRUE(Find(w, "ART/PIC.PI1"));  // the folder's first cluster is still read
}

TEST(Fat12, ACutImageKeepsWhatItHolds)
{
    std::vector<DiskFile> files = SampleFiles();
    BuiltDisk disk = BuildFat12Disk(files);
    // Cut inside the long file's clusters: the files before stay whole.
    size_t cut = disk.dataStart + (size_t)(disk.chains["ART/DEEP/MORE/LONG.SEQ"][50] - 2) * disk.clusterBytes + 100;
    FatVolume v;
    ASSERT_EQ(OpenRaw(Bytes(disk.image.begin(), disk.image.begin() + cut), &v), 1);
    ASSERT_FALSE(v.problems.empty());
    EXPECT_NE(v.problems[0].find("the image is cut"), std::string::npos);
    ExpectFiles(v, files, {"ART/DEEP/MORE/LONG.SEQ", "ART/SMALL.NEO"});

    // Every cut of a small disk lists and reads without harm.
    BuiltDisk small = BuildFat12Disk({{"A/B.PI1", Pattern(3000, 5)}, {"C.NEO", Pattern(2000, 6)}});
    for (size_t length = 0; length <= small.dataStart + 6 * 1024; length += 97) {
        FatVolume w;
        if (!OpenRaw(Bytes(small.image.begin(), small.image.begin() + length), &w)) continue;
        for (const FatFile& f : w.files) {
            std::vector<uint8_t> got;
            std::string problem;
            if (ReadFatFile(w, f, &got, &problem)) EXPECT_EQ(got.size(), f.size);
        }
    }
}

TEST(Msa, PlainAndPackedTracksGiveTheDisk)
{
    BuiltDisk disk = BuildFat12Disk(SampleFiles(), true);
    Bytes msa = MakeMsa(disk.image, 9, 2, {0, 1, 2, 5, 79});
    ASSERT_LT(msa.size(), disk.image.size());
    MsaHeader header;
    SectorImage sectors;
    std::vector<std::string> problems;
    ASSERT_EQ(UnpackMsa(msa.data(), msa.size(), &header, &sectors, &problems), 1);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(header.sectorsPerTrack, 9);
    EXPECT_EQ(header.sides, 2);
    EXPECT_EQ(header.lastTrack, 79);
    EXPECT_EQ(sectors.bytes, disk.image);
    FatVolume v;
    ASSERT_EQ(OpenFatVolume(&sectors, &v), 1);
    ExpectFiles(v, SampleFiles());
}

TEST(Msa, DamageIsNamedAndTheOtherTracksKept)
{
    Bytes runs(300000);
    for (size_t i = 0; i < runs.size(); i++) runs[i] = (uint8_t)(i / 8 * 3);
    BuiltDisk disk = BuildFat12Disk({{"A.PI1", Pattern(4000, 7)}, {"B.PI1", runs}});
    Bytes msa = MakeMsa(disk.image, 9, 2, {0, 1, 2, 3, 10, 11, 12});
    // Find the stored track 10 side 0: walk the lengths.
    auto trackAt = [&](int index) {
        size_t at = 10;
        for (int i = 0; i < index; i++) at += 2 + (msa[at] << 8 | msa[at + 1]);
        return at;
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* says;
        int ok;
    };
    Bytes longRun = msa, tooLong = msa, cut(msa.begin(), msa.begin() + trackAt(30) + 100), badMagic = msa, badGeometry = msa;
    size_t packedTrack = trackAt(20);  // track 10 side 0, packed
    ASSERT_LT((size_t)(msa[packedTrack] << 8 | msa[packedTrack + 1]), 9u * 512);
    // A run whose count passes the track's end.
    for (size_t i = packedTrack + 2;; i++)
        if (longRun[i] == 0xE5) {
            longRun[i + 2] = 0x7F;
            break;
        }
    tooLong[trackAt(40)] = 0x20;  // track 20 side 0 stored in more than 4608 bytes
    badMagic[1] = 0x0E;
    badGeometry[3] = 0;  // no sectors a track
    Case cases[] = {
        {"run past the track", longRun, "runs of track 10 side 0 do not fill", 1},
        {"track longer than the geometry", tooLong, "track 20 side 0 is stored in", 1},
        {"cut", cut, "cut in track 15 side 0", 1},
        {"magic", badMagic, "not an MSA image", 0},
        {"geometry", badGeometry, "impossible geometry", 0},
    };
    for (const Case& c : cases) {
        MsaHeader header;
        SectorImage sectors;
        std::vector<std::string> problems;
        ASSERT_EQ(UnpackMsa(c.file.data(), c.file.size(), &header, &sectors, &problems), c.ok) << c.name;
        ASSERT_FALSE(problems.empty()) << c.name;
        EXPECT_NE(problems[0].find(c.says), std::string::npos) << c.name << ": " << problems[0];
        if (!c.ok) continue;
        // The first file lies in track 0 and still reads; the second crosses the damage.
        FatVolume v;
        ASSERT_EQ(OpenFatVolume(&sectors, &v), 1) << c.name;
        std::vector<uint8_t> got;
        std::string problem;
        EXPECT_EQ(ReadFatFile(v, v.files[0], &got, &problem), 1) << c.name;
        EXPECT_EQ(got, Pattern(4000, 7));
        EXPECT_EQ(ReadFatFile(v, v.files[1], &got, &problem), 0) << c.name;
        EXPECT_NE(problem.find("is not in the image"), std::string::npos) << problem;
    }
    // Tracks damaged alike are named in one problem, the first three of them.
    std::vector<int> allPacked;
    for (int t = 0; t < 160; t++) allPacked.push_back(t);
    Bytes empty = MakeMsa(BuildFat12Disk({}).image, 9, 2, allPacked);
    size_t at = 10;
    for (int t = 0; t < 160; t++) {
        size_t length = (size_t)(empty[at] << 8 | empty[at + 1]);
        for (size_t i = at + 2; i < at + 2 + length; i++)
            if (empty[i] == 0xE5) {
                empty[i + 2] = 0x7F;  // the run's count passes the track's end
                break;
            }
        at += 2 + length;
    }
    {
        MsaHeader header;
        SectorImage sectors;
        std::vector<std::string> problems;
        ASSERT_EQ(UnpackMsa(empty.data(), empty.size(), &header, &sectors, &problems), 1);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find("the packed runs of track 0 side 0, track 0 side 1, track 1 side 0 and "),
                  std::string::npos)
            << problems[0];
        EXPECT_NE(problems[0].find(" more tracks do not fill their 4608 bytes"), std::string::npos) << problems[0];
    }
    // Every cut of the file unpacks without harm.
    for (size_t length = 0; length < msa.size(); length += 997) {
        MsaHeader header;
        SectorImage sectors;
        std::vector<std::string> problems;
        UnpackMsa(msa.data(), length, &header, &sectors, &problems);
    }
}

}  // namespace

namespace {

// A VFAT long-name entry for the 8.3 entry `shortEntry`, part order of
// count, holding the 13 characters of text from index (order - 1) * 13.
Bytes LongNameEntry(const std::string& text, int order, int count, const uint8_t* shortEntry, int checksumDelta = 0)
{
    static const int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    Bytes e(32, 0);
    e[0] = (uint8_t)(order | (order == count ? 0x40 : 0));
    e[11] = 0x0F;
    uint8_t sum = 0;
    for (int i = 0; i < 11; i++) sum = (uint8_t)(((sum & 1) << 7) + (sum >> 1) + shortEntry[i]);
    e[13] = (uint8_t)(sum + checksumDelta);
    for (int i = 0; i < 13; i++) {
        size_t at = (size_t)(order - 1) * 13 + i;
        unsigned unit = at < text.size() ? (uint8_t)text[at] : at == text.size() ? 0 : 0xFFFF;
        e[kOffsets[i]] = (uint8_t)unit;
        e[kOffsets[i] + 1] = (uint8_t)(unit >> 8);
    }
    return e;
}

}  // namespace

TEST(Fat12, LongNamesStandBeforeTheirShortEntry)
{
    struct Case {
        const char* name;
        std::string text;
        int checksumDelta;
        bool dropFirstPart;
        const char* listed;
    } cases[] = {
        {"whole", "A picture with a long name.pi1", 0, false, "A picture with a long name.pi1"},
        {"wrong checksum", "A picture with a long name.pi1", 1, false, "PIC.PI1"},
        {"a part missing", "A picture with a long name.pi1", 0, true, "PIC.PI1"},
        {"a way out", "..", 0, false, "PIC.PI1"},
        {"a folder inside", "../x/y.pi1", 0, false, "..\\x\\y.pi1"},
    };
    for (const Case& c : cases) {
        BuiltDisk disk = BuildFat12Disk({{"PIC.PI1", Pattern(100, 9)}});
        size_t root = disk.fatStart + 2 * disk.fatBytes;
        Bytes shortEntry(disk.image.begin() + root, disk.image.begin() + root + 32);
        int count = (int)(c.text.size() + 13) / 13;
        Bytes entries;
        for (int order = count; order >= 1; order--) {
            if (c.dropFirstPart && order == 2) continue;
            Bytes part = LongNameEntry(c.text, order, count, shortEntry.data(), c.checksumDelta);
            entries.insert(entries.end(), part.begin(), part.end());
        }
        entries.insert(entries.end(), shortEntry.begin(), shortEntry.end());
        std::copy(entries.begin(), entries.end(), disk.image.begin() + root);
        FatVolume v;
        ASSERT_EQ(OpenRaw(disk.image, &v), 1) << c.name;
        ASSERT_EQ(v.files.size(), 1u) << c.name;
        EXPECT_EQ(v.files[0].path, c.listed) << c.name;
    }
}
