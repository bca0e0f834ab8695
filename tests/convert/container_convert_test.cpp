// pixmoor-convert on floppy images and archives built in the test: the
// pictures inside come out under a folder named after the container, path
// for path and byte for byte as the same files converted from a folder.
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "convert/output_file.h"
#include "tests/convert/convert_support.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/ice_packer.h"

namespace {

int Stripes(int x, int y)
{
    return (x / 7 + y / 5) & 15;
}

int Dots(int x, int y)
{
    return (x * y / 3) & 15;
}

// A ZIP archive of files, written by libarchive.
Bytes MakeZip(const std::vector<DiskFile>& files)
{
    std::vector<uint8_t> buffer(64 << 20);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (const DiskFile& f : files) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, f.path.c_str());
        archive_entry_set_size(e, (la_int64_t)f.data.size());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        if (!f.data.empty()) EXPECT_EQ(archive_write_data(a, f.data.data(), f.data.size()), (la_ssize_t)f.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return Bytes(buffer.begin(), buffer.begin() + used);
}

// An LZH archive of files stored (-lh0-), level-0 headers as the ST's LHarc
// wrote them: '\\' between folders, the data's CRC-16 (polynomial 0xA001).
// libarchive has no LZH writer.
Bytes MakeLzh(const std::vector<DiskFile>& files)
{
    Bytes out;
    for (const DiskFile& f : files) {
        unsigned crc = 0;
        for (uint8_t b : f.data) {
            crc ^= b;
            for (int i = 0; i < 8; i++) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
        }
        std::string name = f.path;
        std::replace(name.begin(), name.end(), '/', '\\');
        Bytes h = {'-', 'l', 'h', '0', '-'};
        for (uint32_t v : {(uint32_t)f.data.size(), (uint32_t)f.data.size(), 0x5A210000u})
            for (int i = 0; i < 4; i++) h.push_back((uint8_t)(v >> (8 * i)));
        h.push_back(0x20);  // attributes
        h.push_back(0);     // header level
        h.push_back((uint8_t)name.size());
        h.insert(h.end(), name.begin(), name.end());
        h.push_back((uint8_t)crc);
        h.push_back((uint8_t)(crc >> 8));
        unsigned sum = 0;
        for (uint8_t b : h) sum += b;
        out.push_back((uint8_t)h.size());
        out.push_back((uint8_t)sum);
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), f.data.begin(), f.data.end());
    }
    out.push_back(0);
    return out;
}

// The pictures every container of these tests holds, in folders.
std::vector<DiskFile> Pictures()
{
    Bytes palette(96);
    for (size_t i = 0; i < palette.size(); i++) palette[i] = (uint8_t)(i * 37 % 8);
    Bytes mural = MakeStScreen(4, Dots);
    return {
        {"TOP.PI1", MakeDegasFile(0, kTestPalette, Stripes)},
        {"ART/Mixed.Pi2", MakeDegasFile(1, kTestPalette, Dots)},
        {"ART/DEEP/LAST.PC1", MakePackedDegasElite(0, Stripes)},
        {"ART/WALL.MUR", Bytes(mural.begin(), mural.begin() + 32000)},
        {"ART/WALL.PAL", palette},  // the mural's palette, found beside it inside
        {"NOTES.TXT", Bytes(100, 'x')},
        {"PACKED.PI1", PackIceLiterals(MakeDegasFile(0, kTestPalette, Dots))},  // unpacked by the loader
    };
}

}  // namespace

class ContainerConvert : public CoreTest {
protected:
    // Writes bytes at TempDir()/relative, making its folders.
    std::string Put(const std::string& relative, const Bytes& bytes)
    {
        std::string path = TempDir() + "/" + relative, error;
        EXPECT_TRUE(MakeParentFolders(path, &error) && WriteFileBytes(path, bytes)) << path << error;
        return path;
    }
    // Writes files as a folder tree under TempDir()/name and converts it:
    // the reference outputs.
    std::string ConvertTree(const std::string& name, const std::vector<DiskFile>& files)
    {
        for (const DiskFile& f : files) Put(name + "/" + f.path, f.data);
        std::string out = TempDir() + "/" + name + "_out";
        RunResult r = RunConvert({"-r", "-o", out, TempDir() + "/" + name});
        EXPECT_EQ(r.status, 0) << r.err;
        return out;
    }
    // Every PNG below want has its twin below got, and got holds no others.
    void ExpectSameOutputs(const std::string& want, const std::string& got)
    {
        std::vector<std::string> wantFiles = ListTree(want), gotFiles = ListTree(got);
        EXPECT_EQ(wantFiles, gotFiles);
        for (const std::string& f : wantFiles) EXPECT_EQ(ReadFileBytes(want + "/" + f), ReadFileBytes(got + "/" + f)) << f;
    }
};

TEST_F(ContainerConvert, DiskImagesAndArchivesGiveTheirPicturesUnderTheirName)
{
    std::string reference = ConvertTree("tree", Pictures());
    ASSERT_EQ(ListTree(reference).size(), 5u) << "TOP, Mixed, LAST, WALL and PACKED";
    BuiltDisk disk = BuildFat12Disk(Pictures(), true);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"disk.st", disk.image},
        {"Disk2.MSA", MakeMsa(disk.image, 9, 2, {0, 1, 3, 4, 5, 6, 7, 30})},
        {"pics.zip", MakeZip(Pictures())},
        {"pics.lzh", MakeLzh(Pictures())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string in = Put(std::string("in/") + c.name, c.file);
        std::string out = TempDir() + "/out_" + c.name;
        RunResult r = RunConvert({"-o", out, in});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("5 converted, 2 refused, 0 failed"), std::string::npos) << r.err;
        std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
        ExpectSameOutputs(reference + "/", out + "/" + stem);
        // The mural took its palette from beside it (WALL.PAL claims the name too).
        EXPECT_EQ(FileExists(out + "/" + stem + "/ART/WALL_MUR.png"), 1);
    }
    std::vector<DiskFile> alone = {Pictures()[3]};
    std::string noPalette = ConvertTree("alone", alone);
    EXPECT_NE(ReadFileBytes(noPalette + "/ART/WALL.png"), ReadFileBytes(reference + "/ART/WALL_MUR.png"));

    // A DIR argument with -r opens the images found in it, beside them.
    RunResult r = RunConvert({"-r", TempDir() + "/in"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileExists(TempDir() + "/in/Disk2/ART/DEEP/LAST.png"), 1);
    // pics.zip and pics.lzh keep their extensions in their folders' names.
    EXPECT_EQ(FileExists(TempDir() + "/in/pics_zip/ART/Mixed.png"), 1);
    EXPECT_EQ(FileExists(TempDir() + "/in/pics_lzh/ART/Mixed.png"), 1);
    // One image named twice, by two spellings, gives its files once.
    r = RunConvert({"--force", "-o", TempDir() + "/twice", TempDir() + "/in/disk.st", TempDir() + "/in/../in/disk.st"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("5 converted, 2 refused, 0 failed"), std::string::npos) << r.err;
    // --info describes the files inside by their paths in the image.
    r = RunConvert({"--info", TempDir() + "/in/disk.st"});
    EXPECT_NE(r.out.find("\"file\":\"" + TempDir() + "/in/disk.st/ART/Mixed.Pi2\",\"format\":\"Degas\""), std::string::npos)
        << r.out;
}

TEST_F(ContainerConvert, ContainersInsideContainersToDepthTwo)
{
    std::vector<DiskFile> inner = {{"IN.PI1", MakeDegasFile(0, kTestPalette, Dots)}};
    Bytes innerZip = MakeZip(inner);
    BuiltDisk innerDisk = BuildFat12Disk(inner);
    BuiltDisk outer = BuildFat12Disk({{"ARC/PICS.ZIP", innerZip}, {"A.PI1", inner[0].data}});
    Bytes zipOfMsa = MakeZip({{"disks/small.msa", MakeMsa(innerDisk.image, 9, 2, {0, 1})}, {"deeper.zip", MakeZip({{"x.zip", innerZip}})}});
    std::string st = WriteTempFile("outer.st", outer.image), zip = WriteTempFile("outer.zip", zipOfMsa);
    RunResult r = RunConvert({"-o", TempDir() + "/out", st, zip});
    EXPECT_NE(r.err.find("3 converted, 0 refused, 1 failed"), std::string::npos) << r.err;
    Bytes want = ReadFileBytes(TempDir() + "/out/outer_st/A.png");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(ReadFileBytes(TempDir() + "/out/outer_st/ARC/PICS/IN.png"), want);
    EXPECT_EQ(ReadFileBytes(TempDir() + "/out/outer_zip/disks/small/IN.png"), want);
    // Three deep: the innermost archive is not opened, and says so.
    EXPECT_NE(r.err.find("outer.zip/deeper.zip/x.zip: failed: a disk image or archive inside 2 others, which is not "
                         "opened (those inside one other are)"),
              std::string::npos)
        << r.err;
}

TEST_F(ContainerConvert, EntriesOutsideTheFolderOrTheCapsAreRefused)
{
    Bytes picture = MakeDegasFile(0, kTestPalette, Stripes);
    Bytes zip = MakeZip({{"../up.pi1", picture},
                         {"/abs.pi1", picture},
                         {"a/../../twice.pi1", picture},
                         {"C:/drive.pi1", picture},
                         {"big.pi1", Bytes(33 << 20, 0)},
                         {"./fine/./ok.pi1", picture}});
    std::string in = Put("in/evil.zip", zip);
    std::string out = TempDir() + "/in/o";
    RunResult r = RunConvert({"-o", out, in});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("1 converted, 0 refused, 5 failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("../up.pi1: failed: its name holds \"..\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/abs.pi1: failed: its name is an absolute path"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("big.pi1: failed: it unpacks to 34603008 bytes, more than the 32 MiB one file may"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(FileExists(out + "/evil/fine/ok.png"), 1);
    EXPECT_EQ(ListTree(TempDir()), (std::vector<std::string>{"in/evil.zip", "in/o/evil/fine/ok.png"}));
}

TEST_F(ContainerConvert, DamagedImagesConvertWhatTheyStillHold)
{
    std::vector<DiskFile> files = Pictures();
    files.pop_back();  // the packed picture
    BuiltDisk looping = BuildFat12Disk(files);
    std::vector<uint16_t> chain = looping.chains["ART/Mixed.Pi2"];
    SetFatEntry(&looping, chain[20], chain[3]);
    BuiltDisk cut = BuildFat12Disk(files);
    size_t cutAt = cut.dataStart + (size_t)(cut.chains["ART/WALL.MUR"][5] - 2) * cut.clusterBytes;
    Bytes msa = MakeMsa(BuildFat12Disk(files).image, 9, 2, {});
    Bytes stx = MakePasti(BuildFat12Disk(files).image, 9, 2);
    stx.resize(PastiRecordAt(stx, 21) + 100);  // the record of track 10 side 1 cut
    Bytes lzh = MakeLzh(files);
    lzh.resize(lzh.size() - 4000);  // into WALL.MUR
    struct Case {
        const char* name;
        Bytes file;
        const char* fileFailure;   // what the failed picture says
        const char* imageFailure;  // what the image says, or null
        int converted;
    } cases[] = {
        {"loop.st", looping.image, "Mixed.Pi2: failed: its cluster chain loops back to cluster", nullptr, 3},
        {"cut.st", Bytes(cut.image.begin(), cut.image.begin() + cutAt), "WALL.MUR: failed: its cluster",
         "cut.st: failed: damaged, its other files are converted: the image is cut: it holds", 3},
        {"cut.msa", Bytes(msa.begin(), msa.begin() + 100000), "WALL.MUR: failed: its cluster",
         "cut.msa: failed: damaged, its other files are converted: the file is cut in track 10 side 1", 2},
        {"cut.stx", stx, "WALL.MUR: failed: its cluster",
         "cut.stx: failed: damaged, its other files are converted: track record 21 (track 10 side 1", 2},
        {"nofat.st", Bytes(737280, 0), nullptr, "nofat.st: failed: its boot sector gives no FAT geometry", 0},
        {"cut.lzh", lzh, "WALL.MUR: failed: cannot unpack it", "cut.lzh: failed: damaged, its other files are converted", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string in = WriteTempFile(c.name, c.file);
        RunResult r = RunConvert({"-o", TempDir() + "/out_" + c.name, in});
        EXPECT_EQ(r.status, 1);
        if (c.fileFailure) EXPECT_NE(r.err.find(c.fileFailure), std::string::npos) << r.err;
        if (c.imageFailure) EXPECT_NE(r.err.find(c.imageFailure), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("pixmoor-convert: " + std::to_string(c.converted) + " converted"), std::string::npos) << r.err;
    }
}

TEST_F(ContainerConvert, ListSaysWhatIsInsideAndWhatTheLoaderWouldDo)
{
    BuiltDisk disk = BuildFat12Disk({{"ART/PIC.PI1", MakeDegasFile(0, kTestPalette, Stripes)},
                                     {"IN.ZIP", MakeZip({{"x/y.neo", Bytes(10, 0)}})},
                                     {"README.TXT", Bytes(5, 'r')}});
    std::string in = WriteTempFile("d.st", disk.image);
    RunResult r = RunConvert({"--list", in});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(in + ": floppy image, FAT12: 1440 sectors of 512 bytes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("     32034  ART/PIC.PI1  Degas\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("rule"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  IN.ZIP  opened, its files follow\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("        10  IN.ZIP/x/y.neo  refused"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("         5  README.TXT  refused"), std::string::npos) << r.out;
    EXPECT_EQ(ListTree(TempDir()), std::vector<std::string>{"d.st"});  // nothing written

    std::string bad = WriteTempFile("bad.msa", Bytes(100, 1));
    r = RunConvert({"--list", bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("pixmoor-convert: " + bad + ": cannot be opened: not an MSA image"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

// A disk written on a PC carries long names (VFAT) and names in lower case:
// mtools writes them into a built disk here, and takes them out again; the
// direct conversion must give the same names.
TEST_F(ContainerConvert, LongNamesAsMtoolsWritesThem)
{
    ASSERT_EQ(system("command -v mcopy >/dev/null"), 0) << "mtools is missing: scripts/setup.sh installs it";
    std::string image = Put("pc.st", BuildFat12Disk({}).image);
    Put("a.pi1", MakeDegasFile(0, kTestPalette, Stripes));
    Put("b.pi1", MakeDegasFile(0, kTestPalette, Dots));
    std::string mtools = "cd '" + TempDir() + "' && export MTOOLS_SKIP_CHECK=1 && ";
    std::string commands = mtools + "mmd -i pc.st '::/Some Folder' && mcopy -i pc.st a.pi1 '::/Some Folder/A Long Picture Name.pi1' && " +
                           "mcopy -i pc.st b.pi1 ::/lower.pi1 && mcopy -i pc.st b.pi1 ::/Mixed.PI1 && " +
                           "mkdir -p tree/pc && mcopy -s -n -m -i pc.st ::/ tree/pc/ >/dev/null 2>&1";
    ASSERT_EQ(system(commands.c_str()), 0) << commands;
    RunResult want = RunConvert({"-r", "-o", TempDir() + "/want", TempDir() + "/tree"});
    RunResult got = RunConvert({"-o", TempDir() + "/got", image});
    EXPECT_EQ(got.status, 0) << got.err;
    ExpectSameOutputs(TempDir() + "/want", TempDir() + "/got");
    EXPECT_EQ(ListTree(TempDir() + "/got"),
              (std::vector<std::string>{"pc/Mixed.png", "pc/Some Folder/A Long Picture Name.png", "pc/lower.png"}));
}

// Workers read one archive (and the archive inside it) at once, each on
// its own: the same outputs and messages as one worker gives.
TEST_F(ContainerConvert, WorkersReadOneArchiveTogether)
{
    // Pictures of noise, so that the archive is far larger than a read buffer.
    auto noise = [](int x, int y) { return (int)(((uint32_t)(x * 7919 + y * 104729) * 2654435761u) >> 28); };
    std::vector<DiskFile> files;
    for (int i = 0; i < 24; i++) {
        Bytes picture = MakeDegasFile(0, kTestPalette, noise);
        picture[2 + 2 * (i % 16)] ^= (uint8_t)(i + 1);  // another palette each
        files.push_back({"P" + std::to_string(i) + ".PI1", picture});
        if (i == 0) files.push_back({"IN.ZIP", MakeZip({{"X.PI1", picture}})});
    }
    std::string in = Put("many.zip", MakeZip(files));
    RunResult one = RunConvert({"-j", "1", "-o", TempDir() + "/one", in});
    RunResult four = RunConvert({"-j", "4", "-o", TempDir() + "/four", in});
    EXPECT_NE(one.err.find("25 converted, 0 refused, 0 failed"), std::string::npos) << one.err;
    EXPECT_EQ(four.err, one.err);
    ExpectSameOutputs(TempDir() + "/one", TempDir() + "/four");
}

namespace {

// Every file below folder with its bytes.
std::map<std::string, Bytes> Snapshot(const std::string& folder)
{
    std::map<std::string, Bytes> files;
    for (const std::string& f : ListTree(folder)) files[f] = ReadFileBytes(folder + "/" + f);
    return files;
}

// A floppy image holding a file whose 8.3 name is base "..", extension ZIP.
Bytes DiskWithDotsZip(const Bytes& zip)
{
    BuiltDisk disk = BuildFat12Disk({{"XX.ZIP", zip}});
    static const char entry[] = "XX      ZIP";
    auto at = std::search(disk.image.begin(), disk.image.end(), entry, entry + 11);
    EXPECT_NE(at, disk.image.end());
    if (at != disk.image.end()) at[0] = at[1] = '.';
    return disk.image;
}

}  // namespace

// Containers whose names are only dots before the extension ("...zip" would
// give the folder "..", "..zip" the folder "."), met as files, inside
// archives and inside a disk image: every output stays in the output folder
// under a safe spelling, and nothing outside it changes, --force or not.
TEST_F(ContainerConvert, NamesOfDotsNeverLeaveTheOutputFolder)
{
    Bytes a = MakeDegasFile(0, kTestPalette, Stripes), b = MakeDegasFile(0, kTestPalette, Dots);
    Bytes inner = MakeZip({{"holiday.PI1", b}});
    Put("run/in/...zip", MakeZip({{"PIC.PI1", a}}));
    Put("run/in/..zip", MakeZip({{"X.PI1", a}}));
    Put("run/in/pics.zip", MakeZip({{"...zip/holiday.PI1", b}, {"../evil.PI1", a}}));
    Put("run/in/nested.zip", MakeZip({{"...zip", inner}}));
    Put("run/in/disk.st", DiskWithDotsZip(inner));
    Put("run/in/holiday.png", Bytes(10, 'u'));  // the user's own file beside the archives
    Put("run/holiday.png", Bytes(10, 'v'));
    Put("run/PIC.png", Bytes(10, 'w'));
    Put("run/out/keep.txt", Bytes(3, 'k'));
    std::map<std::string, Bytes> before = Snapshot(TempDir() + "/run");
    for (const char* force : {"--no-progress", "--force"}) {
        SCOPED_TRACE(force);
        std::string out = TempDir() + "/run/out";
        RunResult r = RunConvert({force, "-o", out, TempDir() + "/run/in"});
        EXPECT_NE(r.err.find("5 converted"), std::string::npos) << r.err;
        std::map<std::string, Bytes> after = Snapshot(TempDir() + "/run");
        for (auto& f : before) EXPECT_EQ(after[f.first], f.second) << f.first;
        std::vector<std::string> made;
        for (auto& f : after)
            if (!before.count(f.first)) made.push_back(f.first);
        EXPECT_EQ(made, (std::vector<std::string>{"out/___zip/PIC.png", "out/__zip/X.png", "out/disk/___ZIP/holiday.png",
                                                  "out/nested/___zip/holiday.png", "out/pics/___zip/holiday.png"}));
    }
    // Without -o the outputs go beside the containers, in folders of their own.
    RunResult r = RunConvert({"--force", TempDir() + "/run/in/...zip", TempDir() + "/run/in/..zip"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileExists(TempDir() + "/run/in/___zip/PIC.png"), 1);
    EXPECT_EQ(FileExists(TempDir() + "/run/in/__zip/X.png"), 1);
    for (auto& f : before) EXPECT_EQ(ReadFileBytes(TempDir() + "/run/" + f.first), f.second) << f.first;
}

// Outputs are told apart by where they will be, not by their spelling: two
// containers whose folders are one folder spelled two ways keep their
// extensions, and a second output to one place fails whatever --force says.
TEST_F(ContainerConvert, OutputsOfOnePlaceAreFoundHoweverSpelled)
{
    Bytes a = MakeDegasFile(0, kTestPalette, Stripes), b = MakeDegasFile(0, kTestPalette, Dots);
    Put("w/pics.zip", MakeZip({{"PIC.PI1", a}}));
    Put("w/pics.ZIP", MakeZip({{"PIC.PI1", b}}));
    Put("w/x/keep", Bytes(1, 0));
    RunResult r = RunConvert({"--force", "pics.zip", "x/../pics.ZIP"}, TempDir() + "/w");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFileBytes(TempDir() + "/w/pics_zip/PIC.png"), ReadFileBytes(TempDir() + "/w/pics_ZIP/PIC.png"));
    EXPECT_FALSE(ReadFileBytes(TempDir() + "/w/pics_zip/PIC.png").empty());

    // t/P.PI1 and the P.PI1 of t.zip both aim at t/P.png, with and without
    // the input's extension: the second fails and the first picture stays.
    Put("t/t/P.PI1", a);
    Put("t/t.zip", MakeZip({{"P.PI1", b}}));
    for (const char* force : {"--no-progress", "--force"}) {
        SCOPED_TRACE(force);
        r = RunConvert({force, "-r", "-o", TempDir() + "/t_out", TempDir() + "/t"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("1 converted, 0 refused, 1 failed"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("is written for " + TempDir() + "/t/t"), std::string::npos) << r.err;
        ASSERT_EQ(ListTree(TempDir() + "/t_out").size(), 1u);
        ASSERT_EQ(system(("rm -rf '" + TempDir() + "/t_out'").c_str()), 0);
    }
}

// Folders of a disk that share clusters (one folder starting inside
// another, a folder's chain running into a file's) would give the same
// entries again and again: each is named cross-linked and left out, the
// rest converted. A disk gives at most 16384 entries.
TEST_F(ContainerConvert, CrossLinkedFoldersAreNamedAndBounded)
{
    Bytes picture = MakeDegasFile(0, kTestPalette, Stripes);
    BuiltDisk disk = BuildFat12Disk({{"A/P1.PI1", picture}, {"A/Z.TXT", Bytes(1024, 0)}, {"B/P2.PI1", picture}});
    SetFatEntry(&disk, disk.chains["A"].back(), disk.chains["A/Z.TXT"][0]);
    static const char entryB[] = "B          \x10";
    auto at = std::search(disk.image.begin(), disk.image.end(), entryB, entryB + 12);
    ASSERT_NE(at, disk.image.end());
    at[26] = (uint8_t)disk.chains["A"][0];
    at[27] = (uint8_t)(disk.chains["A"][0] >> 8);
    std::string in = WriteTempFile("cross.st", disk.image);
    RunResult r = RunConvert({"-o", TempDir() + "/out", in});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("1 converted, 0 refused, 2 failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("A/Z.TXT: failed: its cluster " + std::to_string(disk.chains["A/Z.TXT"][0]) +
                         " is one of folder A: the file and the folder are cross-linked"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("folder B starts in a cluster of folder A"), std::string::npos) << r.err;
    EXPECT_EQ(ListTree(TempDir() + "/out"), std::vector<std::string>{"cross/A/P1.png"});

    // A folder of more entries than the bound: the first are listed.
    std::vector<DiskFile> many;
    for (int i = 0; i < 16500; i++) many.push_back({"M/F" + std::to_string(i) + ".TXT", Bytes()});
    std::string full = WriteTempFile("many.st", BuildFat12Disk(many).image);
    r = RunConvert({"--list", full});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("16383 files"), std::string::npos) << r.out.substr(0, 300);
    EXPECT_NE(r.err.find("the disk gives more than 16384 files and folders, more than any floppy holds"), std::string::npos)
        << r.err;
}

// A ZIP entry whose header states fewer bytes than it inflates to stops
// where it passes the stated size, before it costs more.
TEST_F(ContainerConvert, AnEntryStopsWhereItPassesItsStatedSize)
{
    Bytes zip = MakeZip({{"BOMB.PI1", Bytes(1 << 20, 0)}, {"OK.PI1", MakeDegasFile(0, kTestPalette, Dots)}});
    // The uncompressed size in the central directory (offset 24), the local
    // header (22) and a data descriptor (12 after its signature), where set.
    auto put = [&](size_t at) {
        if (zip[at] | zip[at + 1] | zip[at + 2] | zip[at + 3]) zip[at] = 100, zip[at + 1] = zip[at + 2] = zip[at + 3] = 0;
    };
    const uint8_t local[] = {'P', 'K', 3, 4}, central[] = {'P', 'K', 1, 2}, descriptor[] = {'P', 'K', 7, 8};
    auto first = [&](const uint8_t* sig) { return (size_t)(std::search(zip.begin(), zip.end(), sig, sig + 4) - zip.begin()); };
    size_t at = first(local), dir = first(central), desc = first(descriptor);
    ASSERT_LT(dir, zip.size());
    put(at + 22);
    put(dir + 24);
    if (desc < dir) put(desc + 12);
    std::string in = WriteTempFile("bomb.zip", zip);
    RunResult r = RunConvert({"-o", TempDir() + "/out", in});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("BOMB.PI1: failed: it unpacks to more than the 100 bytes its header states"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("1 converted, 0 refused, 1 failed"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\n\n"), std::string::npos) << r.err;
}

// Paths inside a container as long as the system allows outside one: the
// loader reads them (a mural's palette beside it too) whatever the length
// of the container's own path.
TEST_F(ContainerConvert, LongPathsInsideAreReadAsOutsideOne)
{
    std::vector<DiskFile> files = Pictures();
    std::string deep = std::string(60, 'a') + "/" + std::string(60, 'b') + "/" + std::string(60, 'c') + "/" +
                       std::string(60, 'd') + "/";
    std::vector<DiskFile> inside = {{deep + "ART/WALL.MUR", files[3].data},
                                    {deep + "ART/WALL.PAL", files[4].data},
                                    {std::string(250, 'p') + ".PI1", files[0].data}};
    std::string in = Put(std::string(120, 'z') + "/pics.zip", MakeZip(inside));
    RunResult r = RunConvert({"-o", TempDir() + "/out", in});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("2 converted, 1 refused, 0 failed"), std::string::npos) << r.err;
    std::string reference = ConvertTree("tree", Pictures());
    EXPECT_EQ(ReadFileBytes(TempDir() + "/out/pics/" + deep + "ART/WALL_MUR.png"),
              ReadFileBytes(reference + "/ART/WALL_MUR.png"));
    EXPECT_EQ(ReadFileBytes(TempDir() + "/out/pics/" + std::string(250, 'p') + ".png"),
              ReadFileBytes(reference + "/TOP.png"));
}

// --list writes names as the converter's other messages do: a backslash,
// a byte that is no part of UTF-8 and a control byte each escaped.
TEST_F(ContainerConvert, ListEscapesNamesAsTheOtherMessagesDo)
{
    Bytes picture = MakeDegasFile(0, kTestPalette, Stripes);
    std::string in = Put("odd.zip", MakeZip({{"caf\xe9.pi1", picture}, {"t\tab.pi1", picture},
                                             {"caf\xc3\xa9.pi1", picture}}));
    RunResult r = RunConvert({"--list", in});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  caf\\xe9.pi1  Degas"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  t\\x09ab.pi1  Degas"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  caf\xc3\xa9.pi1  Degas"), std::string::npos) << r.out;
    // TOS takes '/' in a name, which the disk reader writes '\\'.
    BuiltDisk disk = BuildFat12Disk({{"AXB.PI1", picture}});
    static const char entry[] = "AXB     PI1";
    auto at = std::search(disk.image.begin(), disk.image.end(), entry, entry + 11);
    ASSERT_NE(at, disk.image.end());
    at[1] = '/';
    r = RunConvert({"--list", Put("slash.st", disk.image)});
    EXPECT_NE(r.out.find("  A\\\\B.PI1  Degas"), std::string::npos) << r.out;
}

// Two entries of one name in an archive: each is read with its own bytes
// and gives its own picture, the second named apart by a number that no
// entry of the archive has.
TEST_F(ContainerConvert, EntriesOfOneNameAreEachReadWithTheirOwnBytes)
{
    Bytes a = MakeDegasFile(0, kTestPalette, Stripes), b = MakeDegasFile(0, kTestPalette, Dots);
    Bytes c = MakeDegasFile(1, kTestPalette, Dots);
    std::string in = Put("twins.zip", MakeZip({{"PIC.PI1", a}, {"PIC (2).PI1", c}, {"PIC.PI1", b}}));
    RunResult r = RunConvert({"-o", TempDir() + "/out", in});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("3 converted, 0 refused, 0 failed"), std::string::npos) << r.err;
    std::string reference = ConvertTree("tree", {{"A.PI1", a}, {"B.PI1", b}, {"C.PI2", c}});
    EXPECT_EQ(ReadFileBytes(TempDir() + "/out/twins/PIC.png"), ReadFileBytes(reference + "/A.png"));
    EXPECT_EQ(ReadFileBytes(TempDir() + "/out/twins/PIC (2).png"), ReadFileBytes(reference + "/C.png"));
    EXPECT_EQ(ReadFileBytes(TempDir() + "/out/twins/PIC (3).png"), ReadFileBytes(reference + "/B.png"));
    r = RunConvert({"--list", in});
    EXPECT_NE(r.out.find("  PIC (3).PI1  Degas"), std::string::npos) << r.out;
}
