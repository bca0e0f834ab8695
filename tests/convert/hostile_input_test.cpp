// pixmoor-convert as a careless or hostile user runs it: pipes and devices
// for files, files too large to read, folders that cannot be searched,
// paths longer than the system takes, outputs spelled like their inputs,
// a full or closed standard output, names that are not UTF-8 or hold
// control bytes, and memory that runs out. Every run is bounded in time.
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/convert_file.h"
#include "convert/jobs.h"
#include "convert/options.h"
#include "formats/loader.h"
#include "image/display_image.h"
#include "image/platform_host.h"
#include "tests/convert/convert_support.h"

namespace {

// Every run here ends within this many seconds, or fails its test.
const int kRunSeconds = 20;

RunSetup Bounded(int asNobody = 0) { return RunSetup{0, asNobody, kRunSeconds, nullptr, 0}; }

// A sparse file of size bytes: it takes no room on the disk.
int MakeSparseFile(const std::string& path, off_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 0;
    int ok = ftruncate(fd, size) == 0;
    close(fd);
    return ok;
}

int CountLines(const std::string& text)
{
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

class HostileInput : public CoreTest {};

}  // namespace

// A pipe or a device named on the command line fails at once and is never
// opened for a wait; a pipe found inside a folder is passed over.
TEST_F(HostileInput, ANamedPipeOrDeviceFailsAtOnceAndAPipeInAFolderIsPassedOver)
{
    std::string dir = TempDir();
    std::string fifo = dir + "/f.pi1";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    WriteTempFile("good.pi1", MakeDegasWithColours(0, 16));
    struct Case {
        std::string input;
        const char* says;
    } cases[] = {
        {fifo, "f.pi1: failed: a named pipe, not a regular file"},
        {"/dev/zero", "/dev/zero: failed: a device, not a regular file"},
    };
    for (const Case& c : cases) {
        RunResult run = RunConvert({"-o", dir + "/out", c.input}, ".", Bounded());
        EXPECT_EQ(run.status, 1) << c.input << " (-1: it hung)";
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    RunResult folder = RunConvert({dir}, ".", Bounded());
    EXPECT_EQ(folder.status, 0) << folder.err;
    EXPECT_NE(folder.err.find("1 converted, 0 refused, 0 failed"), std::string::npos) << folder.err;
}

// The rules are walked on the size and the name before anything is read.
TEST_F(HostileInput, TheSizeRulesRefuseAFileNoFormatCanTakeBeforeItIsRead)
{
    const uint64_t packed = LARGEST_PACKED_FILE;
    struct Case {
        const char* name;
        uint64_t size;
        int mayTake;
    } cases[] = {
        {"big.pi1", 2ull << 30, 0},         // no rule takes 2 GB under this name
        {"big.pi1", packed, 1},             // it may be packed
        {"big.pi1", packed + 1, 0},
        {"x.neo", 5 << 20, 0},
        {"x.tny", 5 << 20, 0},              // past the largest Tiny file
        {"x.asb", 2ull << 30, 1},           // a sprite bank may be that large
        {"x.seq", 5 << 20, 1},
        {"x.ani", 5ull << 30, 0},           // past what the reader holds
        {"dir.asb/x.pi1", 2ull << 30, 1},   // the name test sees the folders too
    };
    for (const Case& c : cases)
        EXPECT_EQ(RulesMayTakeSize(c.name, c.size, nullptr), c.mayTake) << c.name << " " << c.size;

    // Under a 200 MB address space the refusal still says why: it read
    // nothing, where a read would run out of memory.
    std::string big = TempDir() + "/big.pi1";
    ASSERT_TRUE(MakeSparseFile(big, (off_t)2 << 30));
    RunSetup setup = Bounded();
    setup.addressSpace = 200l << 20;
    RunResult run = RunConvert({"-j", "2", big}, ".", setup);
    EXPECT_EQ(run.status, 1) << "a refused file named on the command line fails the run";
    EXPECT_NE(run.err.find("big.pi1: refused: no format of the loader takes this name and size (2147483648 bytes, "
                           "not read"),
              std::string::npos)
        << run.err;
}

// --unpack looks at no more of a file than a packed file can be: a file
// larger than that is judged by its first bytes, under 200 MB of address
// space; a folder given is taken for its files.
TEST_F(HostileInput, UnpackJudgesAFileLargerThanAnyPackedFileByItsHead)
{
    std::string dir = TempDir();
    std::string packed = dir + "/big.dat", plain = dir + "/plain.dat";
    ASSERT_TRUE(MakeSparseFile(packed, (off_t)2 << 30));
    ASSERT_TRUE(MakeSparseFile(plain, (off_t)2 << 30));
    int fd = open(packed.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "ICE!\0\0\0\x20\0\0\x7d\x42", 12), 12);
    close(fd);
    RunSetup setup = Bounded();
    setup.addressSpace = 200l << 20;
    RunResult run = RunConvert({"--unpack", "-o", dir + "/out", packed, plain, dir}, ".", setup);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("big.dat: failed: Packed file (Pack-Ice) of 2147483648 bytes, larger than any packed "
                           "file (4 MB), not read"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("plain.dat: not packed, left alone"), std::string::npos) << run.err;
    // The folder holds the same two files, each unpacked (or not) once.
    EXPECT_NE(run.err.find("0 unpacked, 1 not packed, 1 failed"), std::string::npos) << run.err;
}

// Memory that runs out fails the file, in a folder run too: it is never
// taken for a file the loader does not show.
TEST_F(HostileInput, MemoryThatRunsOutFailsTheFile)
{
    std::string dir = TempDir() + "/in";
    mkdir(dir.c_str(), 0777);
    ASSERT_TRUE(MakeSparseFile(dir + "/huge.asb", (off_t)512 << 20));  // read whole, as sprite banks are
    WriteFileBytes(dir + "/good.pi1", MakeDegasWithColours(0, 16));
    RunSetup setup = Bounded();
    setup.addressSpace = 256l << 20;
    RunResult run = RunConvert({"-j", "1", dir}, ".", setup);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("huge.asb: failed: out of memory"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1 converted, 0 refused, 1 failed"), std::string::npos) << run.err;

    // A picture whose pixel memory cannot be had fails as well.
    std::string path = WriteTempFile("p.pi1", MakeDegasWithColours(0, 16));
    char* argv[] = {(char*)"pixmoor-convert", (char*)path.c_str()};
    ConvertOptions options;
    std::string error;
    ASSERT_TRUE(ParseConvertOptions(2, argv, &options, &error)) << error;
    std::vector<ConvertJob> jobs;
    CollectConvertJobs(options, &jobs);
    ASSERT_EQ(jobs.size(), 1u);
    hostWindow.failNextDib = 1;
    ConvertOutcome outcome = ConvertFile(options, jobs[0]);
    EXPECT_EQ(outcome.status, CONVERT_FAILED);
    EXPECT_NE(outcome.text.find("out of memory"), std::string::npos) << outcome.text;
    EXPECT_FALSE(FileExists(TempDir() + "/p.png"));
}

// An entry of a folder that cannot be looked at, for want of the right to
// search the folder or because its path is too long for the system, gives
// one "failed" line and fails the run.
TEST_F(HostileInput, EntriesThatCannotBeReadFailTheRun)
{
    std::string dir = TempDir();
    chmod(dir.c_str(), 0777);
    std::string locked = dir + "/locked";
    mkdir(locked.c_str(), 0755);
    WriteFileBytes(locked + "/a.pi1", MakeDegasWithColours(0, 16));
    chmod(locked.c_str(), 0444);  // its names can be listed, its files not reached
    RunResult run = RunConvert({"-r", "-o", dir + "/out", dir}, ".", Bounded(1));
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("locked/a.pi1: failed: cannot read it: Permission denied"), std::string::npos) << run.err;

    // Fifteen folders of 255-byte names, then a file whose path passes the
    // system's 4096 bytes: the folder can be read, its file cannot.
    std::string deep = dir + "/deep";
    mkdir(deep.c_str(), 0777);
    int fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string name(255, 'd');
    for (int level = 0; level < 15; level++) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0777), 0);
        int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    std::string fileName = std::string(250, 'f') + ".pi1";
    int file = openat(fd, fileName.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    close(file);
    close(fd);
    RunResult long_ = RunConvert({"-r", "deep"}, dir, Bounded());
    EXPECT_EQ(long_.status, 1) << long_.err;
    EXPECT_NE(long_.err.find(fileName + ": failed: cannot read it: File name too long"), std::string::npos)
        << long_.err.substr(0, 300);
}

// -r leaves out only regular files named like outputs and the converter's
// own temporary files: folders so named, and files that merely begin with
// the temporary prefix, are converted.
TEST_F(HostileInput, TheWalkLeavesOutOnlyOutputFilesAndItsOwnTemporaryFiles)
{
    std::string in = TempDir() + "/in";
    for (const char* folder : {"", "/old.gif", "/.pixmoor-kept"}) mkdir((in + folder).c_str(), 0777);
    Bytes picture = MakeDegasWithColours(0, 16);
    for (const char* file : {"/old.gif/a.pi1", "/.pixmoor-kept/b.pi1", "/.pixmoor-notes.pi1", "/c.pi1"})
        WriteFileBytes(in + file, picture);
    WriteFileBytes(in + "/.pixmoor-Ab3dE9", picture);  // as the converter names its temporary files
    WriteFileBytes(in + "/d.png", picture);              // an output of an earlier run
    RunResult run = RunConvert({"-r", "-o", TempDir() + "/out", in}, ".", Bounded());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("4 converted, 0 refused, 0 failed"), std::string::npos) << run.err;
    EXPECT_EQ(ListFolder(TempDir() + "/out"),
              (std::vector<std::string>{".pixmoor-kept", ".pixmoor-notes.png", "c.png", "old.gif"}));
    EXPECT_TRUE(FileExists(TempDir() + "/out/old.gif/a.png"));
}

// Files are compared by device and inode: an output that is the input,
// however spelled, fails and leaves it alone, and a file reached twice is
// one job.
TEST_F(HostileInput, AnOutputIsNeverItsInputAndOneFileReachedTwiceIsOneJob)
{
    Bytes picture = MakeDegasWithColours(0, 16);
    std::string dir = TempDir();
    WriteTempFile("pic.pi1.png", picture);  // a Degas picture under an output's name
    RunResult same = RunConvert({"--force", "-o", dir, "pic.pi1.png"}, dir, Bounded());
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find("pic.pi1.png: failed: its output " + dir + "/pic.pi1.png is the input itself"),
              std::string::npos)
        << same.err;
    EXPECT_TRUE(ReadFileBytes(dir + "/pic.pi1.png") == picture);

    WriteTempFile("a.pi1", picture);
    RunResult twice = RunConvert({".", "a.pi1", "./a.pi1"}, dir, Bounded());
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_NE(twice.err.find("1 converted, 0 refused, 0 failed"), std::string::npos) << twice.err;
    EXPECT_TRUE(ReadPng(dir + "/a.png").ok);
}

// A standard output that is full or closed loses the --info lines: the run
// says so and fails. Without lines to write, a closed one loses nothing.
TEST_F(HostileInput, LostStandardOutputFailsTheRun)
{
    std::string path = WriteTempFile("p.pi1", MakeDegasWithColours(0, 16));
    for (const char* to : {"/dev/full", "-"}) {
        RunSetup setup = Bounded();
        setup.stdoutTo = to;
        RunResult info = RunConvert({"--info", path}, ".", setup);
        EXPECT_EQ(info.status, 1) << to;
        EXPECT_NE(info.err.find("lines of the standard output were lost"), std::string::npos) << info.err;
        RunResult help = RunConvert({"--help"}, ".", setup);
        EXPECT_EQ(help.status, 1) << to;
    }
    RunSetup closed = Bounded();
    closed.stdoutTo = "-";
    RunResult convert = RunConvert({"-o", TempDir() + "/out", path}, ".", closed);
    EXPECT_EQ(convert.status, 0) << convert.err;
    EXPECT_TRUE(ReadPng(TempDir() + "/out/p.png").ok);
}

// 1 when text is UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
static int ValidUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        unsigned c = (unsigned char)text[i];
        int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || i + more >= text.size() + (more ? 0 : 1)) return 0;
        uint32_t code = more == 0 ? c : c & (0x3F >> more);
        for (int k = 1; k <= more; k++) {
            unsigned d = (unsigned char)text[i + k];
            if ((d & 0xC0) != 0x80) return 0;
            code = code << 6 | (d & 0x3F);
        }
        static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (code < kLeast[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
        i += (size_t)more + 1;
    }
    return 1;
}

// --info writes UTF-8 JSON: a name that is not UTF-8 shows with U+FFFD and
// comes whole, byte for byte, in "file_bytes".
TEST_F(HostileInput, InfoLinesAreUtf8AndKeepEveryByteOfTheName)
{
    Bytes picture = MakeDegasWithColours(0, 16);
    std::string latin = WriteTempFile("caf\xE9.pi1", picture);
    std::string utf8 = WriteTempFile("caf\xC3\xA9.pi1", picture);
    for (const std::string& path : {latin, utf8}) {
        RunResult run = RunConvert({"--info", path}, ".", Bounded());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(ValidUtf8(run.out)) << run.out;
        std::string hex;
        for (unsigned char c : path) {
            char pair[3];
            snprintf(pair, sizeof pair, "%02x", c);
            hex += pair;
        }
        if (path == latin) {
            EXPECT_EQ(run.out.rfind("{\"file\":\"" + TempDir() + "/caf\xEF\xBF\xBD.pi1\",\"file_bytes\":\"" + hex + "\",",
                                    0),
                      0u)
                << run.out;
        } else {
            EXPECT_EQ(run.out.rfind("{\"file\":\"" + path + "\",\"format\":", 0), 0u) << run.out;
        }
    }
}

// One file always gives one line: control bytes in a name are escaped.
TEST_F(HostileInput, ControlBytesInNamesAreEscapedSoOneFileIsOneLine)
{
    std::string in = TempDir() + "/in";
    mkdir(in.c_str(), 0777);
    WriteFileBytes(in + "/x\npixmoor-convert: 9 converted, 0 refused, 0 failed\n.neo", Bytes(100, 0));
    WriteFileBytes(in + "/e\x1b[2J.neo", Bytes(100, 0));
    RunResult run = RunConvert({in}, ".", Bounded());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(CountLines(run.err), 3) << run.err;
    EXPECT_NE(run.err.find("/x\\x0apixmoor-convert: 9 converted, 0 refused, 0 failed\\x0a.neo: refused:"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("/e\\x1b[2J.neo: refused:"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
}

// The rules see the same name for a file at any depth: a path the loader
// cannot keep is opened by its last part, but tested whole.
TEST_F(HostileInput, ThePathLengthDoesNotChangeTheDecision)
{
    Bytes picture = MakeDegasWithColours(0, 16);
    std::string shortDir = TempDir() + "/set.asb";
    std::string longDir = TempDir() + "/" + std::string(200, 'l') + "/" + std::string(100, 'm') + "/set.asb";
    for (const std::string& d : {shortDir, TempDir() + "/" + std::string(200, 'l'),
                                 TempDir() + "/" + std::string(200, 'l') + "/" + std::string(100, 'm'), longDir})
        mkdir(d.c_str(), 0777);
    WriteFileBytes(shortDir + "/x.pi1", picture);
    WriteFileBytes(longDir + "/x.pi1", picture);
    ASSERT_GE((longDir + "/x.pi1").size(), 300u);
    RunResult near = RunConvert({"--info", shortDir + "/x.pi1"}, ".", Bounded());
    RunResult far = RunConvert({"--info", longDir + "/x.pi1"}, ".", Bounded());
    EXPECT_EQ(near.status, far.status);
    auto after = [](const std::string& text, const std::string& from) {
        size_t at = text.find(from);
        return at == std::string::npos ? std::string() : text.substr(at + from.size());
    };
    // Under ".asb" the sprite bank's rule speaks for both.
    EXPECT_NE(near.out + near.err, "");
    EXPECT_EQ(after(near.out, "\"format\":"), after(far.out, "\"format\":"));
    EXPECT_EQ(after(near.err, "x.pi1: "), after(far.err, "x.pi1: "));
    EXPECT_EQ(far.out.find("\"format\":\"Degas\""), std::string::npos) << far.out;
}
