// pixmoor-convert --unpack: packed files of any kind written unpacked under
// their own names, files that are not packed left alone, damage reported.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/convert/convert_support.h"
#include "tests/fixtures/ice_packer.h"

class UnpackMode : public CoreTest {};

TEST_F(UnpackMode, WritesEachPackedFilesBytesUnderItsNameAndLeavesTheRest)
{
    Bytes tune(5000), picture = MakeDegasFile(0, kTestPalette, [](int x, int y) { return (x ^ y) & 15; });
    for (size_t i = 0; i < tune.size(); i++) tune[i] = (uint8_t)(i * 13);
    std::string packedTune = WriteTempFile("TUNE.SND", PackIceLiterals(tune));
    std::string packedPicture = WriteTempFile("pic.pi1", PackIceLiterals(picture));
    std::string plain = WriteTempFile("plain.pi1", picture);
    std::string out = TempDir() + "/out";

    RunResult run = RunConvert({"--unpack", "-o", out, packedTune, plain, packedPicture});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(out + "/TUNE.SND"), tune);
    EXPECT_EQ(ReadFileBytes(out + "/pic.pi1"), picture);
    EXPECT_FALSE(FileExists(out + "/plain.pi1"));
    EXPECT_NE(run.err.find(plain + ": not packed, left alone"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("TUNE.SND: Pack-Ice, "), std::string::npos) << run.out;

    // An output that is there already stays unless --force says otherwise.
    EXPECT_EQ(RunConvert({"--unpack", "-o", out, packedTune}).status, 1);
    EXPECT_EQ(RunConvert({"--unpack", "--force", "-o", out, packedTune}).status, 0);
    // Unpacking into the input's own folder would replace the input.
    RunResult self = RunConvert({"--unpack", "--force", "-o", TempDir(), packedTune});
    EXPECT_EQ(self.status, 1);
    EXPECT_EQ(ReadFileBytes(packedTune), PackIceLiterals(tune));
}

TEST_F(UnpackMode, ADamagedFileFailsAndWritesNothing)
{
    Bytes packed = PackIceLiterals(Bytes(3000, 7));
    packed.resize(packed.size() - 10);
    std::string cut = WriteTempFile("cut.dat", packed);
    std::string out = TempDir() + "/out";
    RunResult run = RunConvert({"--unpack", "-o", out, cut});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Packed file (Pack-Ice) is damaged"), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(out + "/cut.dat"));
    EXPECT_EQ(RunConvert({"--unpack", cut}).status, 2) << "--unpack needs -o";
}

// Two packed files of one name in one run: the first's bytes are kept, the
// second fails, --force or not; one file named twice is unpacked once.
TEST_F(UnpackMode, TwoFilesOfOneNameNeverShareAnOutput)
{
    Bytes first(4000, 1), second(4000, 2);
    ASSERT_EQ(mkdir((TempDir() + "/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((TempDir() + "/b").c_str(), 0755), 0);
    std::string a = WriteTempFile("a/PIC.PI1", PackIceLiterals(first));
    std::string b = WriteTempFile("b/PIC.PI1", PackIceLiterals(second));
    std::string out = TempDir() + "/out";
    for (const char* force : {"--no-progress", "--force"}) {
        RunResult run = RunConvert({"--unpack", force, "-o", out, a, b, TempDir() + "/./a/PIC.PI1"});
        EXPECT_EQ(run.status, 1) << force << run.err;
        EXPECT_EQ(ReadFileBytes(out + "/PIC.PI1"), first) << force;
        EXPECT_NE(run.err.find(b + ": failed: its output " + out + "/PIC.PI1 is written for " + a), std::string::npos)
            << force << run.err;
        EXPECT_NE(run.err.find("1 unpacked, 0 not packed, 1 failed"), std::string::npos) << force << run.err;
        ASSERT_EQ(unlink((out + "/PIC.PI1").c_str()), 0);
    }
}

// An output never replaces a file of the run, even one read after it is
// written and with --force: b/X.PI1 is an input and stays as it was.
TEST_F(UnpackMode, AnOutputNeverReplacesAnInputOfTheRun)
{
    ASSERT_EQ(mkdir((TempDir() + "/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((TempDir() + "/b").c_str(), 0755), 0);
    Bytes first = PackIceLiterals(Bytes(3000, 1)), second = PackIceLiterals(Bytes(3000, 2));
    std::string a = WriteTempFile("a/X.PI1", first), b = WriteTempFile("b/X.PI1", second);
    RunResult run = RunConvert({"--unpack", "--force", "-o", TempDir() + "/b", a, b});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(ReadFileBytes(b), second);
    EXPECT_NE(run.err.find(a + ": failed: its output " + TempDir() + "/b/X.PI1 is an input of this run"),
              std::string::npos)
        << run.err;
}

// An Atomik picture stored in the packer's screen order ends in the packer's
// table of screen offsets: the file written is the Degas Elite picture as it
// was before packing. Speedpacker 3 files are written as their headers say.
TEST_F(UnpackMode, AtomikAndSpeedpackerFilesAreWrittenAsBeforePacking)
{
    struct stat st;
    if (stat(PIXMOOR_CORPUS_DIR, &st) != 0) GTEST_SKIP() << "corpus folder " PIXMOOR_CORPUS_DIR " is absent";
    std::string wantsome = WriteTempFile("WANTSOME.PAK", ReadFileBytes(std::string(PIXMOOR_CORPUS_DIR) +
                                                                     "/packed_atomik/WANTSOME.PAK"));
    std::string music = WriteTempFile("BESTP.YM", ReadFileBytes(std::string(PIXMOOR_CORPUS_DIR) +
                                                                "/packed_speedpacker_data/BESTP.YM"));
    std::string out = TempDir() + "/out";
    RunResult run = RunConvert({"--unpack", "-o", out, wantsome, music});
    EXPECT_EQ(run.status, 0) << run.err;
    Bytes picture = ReadFileBytes(out + "/WANTSOME.PAK");
    ASSERT_EQ(picture.size(), 32066u);
    EXPECT_EQ(picture[0], 0);  // a low-resolution Degas Elite picture
    EXPECT_NE(run.out.find("WANTSOME.PAK: Atomik, 346 bytes unpacked to 32066"), std::string::npos) << run.out;
    Bytes tune = ReadFileBytes(out + "/BESTP.YM");
    ASSERT_EQ(tune.size(), 158217u);
    EXPECT_EQ(Bytes(tune.begin(), tune.begin() + 4), (Bytes{'Y', 'M', '5', '!'}));
    EXPECT_EQ(Bytes(tune.end() - 4, tune.end()), (Bytes{'E', 'n', 'd', '!'}));
}
