// pixmoor-convert as a Unix tool: --version, combined short options, one
// input to one named output, standard input and output, -q and -v, options
// that would do nothing, and the manual page that says the same as --help.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "res/version.h"
#include "tests/convert/convert_support.h"
#include "tests/fixtures/ice_packer.h"

namespace {

// Adds nothing to CoreTest; it only gives these tests a suite name of their own.
class CommandLine : public CoreTest {};

// Returns 0 for a path that does not exist as well as for a plain file.
int IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Runs a shell command line with the converter as $C; returns its exit
// status, with what it wrote to stdout (bytes as they are) in *out.
int RunShell(const std::string& line, std::string* out)
{
    // The assignment is a command of its own, ended by the semicolon, because the shell would
    // expand "$C" before a prefix assignment took effect.
    std::string command = "C='" + std::string(PIXMOOR_CONVERT) + "'; " + line;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char block[4096];
    size_t got;
    // Callers reuse one string for several runs, so the earlier output has to go first. Only
    // stdout comes through the pipe; a line that wants stderr checked must redirect it.
    out->clear();
    while ((got = fread(block, 1, sizeof block, pipe)) > 0) out->append(block, got);
    int status = pclose(pipe);
    // A converter killed by a signal gives -1, which no normal exit status equals, so it fails any
    // comparison with 0, 1 or 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty string, so callers must check for that themselves.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(CommandLine, VersionIsTheProgramsOne)
{
    for (const char* option : {"--version", "-V"}) {
        RunResult run = RunConvert({option});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.out, std::string("pixmoor-convert ") + PIXMOOR_VERSION + "\n") << option;
        EXPECT_EQ(run.err, "") << option;
    }
    // The literals are joined by the preprocessor's rules, so PIXMOOR_VERSION has to stay a string
    // literal.
    EXPECT_EQ(std::string(PIXMOOR_VERSION_TEXT), "Version " PIXMOOR_VERSION) << "the About box's text";
}

TEST_F(CommandLine, ShortOptionsCombineAsGetoptsDo)
{
    // The helper's file is renamed because its contents are a NeoChrome picture and the format
    // rules go by the name.
    std::string in = WriteTempFile("pic.pi1", MakeCyclingNeo(0, 15, 5));
    std::string neo = TempDir() + "/cyc.neo";
    rename(in.c_str(), neo.c_str());
    // The cases cover a value in the next argument, a value joined to its letter, and flags placed
    // before an option that takes a value. "-rfppm" must read as -r and -f ppm.
    struct Case {
        std::vector<std::string> options;
        const char* output;
    } cases[] = {
        {{"-rf", "gif"}, "gif"}, {{"-fgif"}, "gif"},       {{"-rfppm"}, "ppm"},
        {{"-j1", "-fbmp"}, "bmp"}, {{"-qf", "png"}, "png"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0]);
        // Each case writes to a folder of its own, out0, out1 and so on, since an output already
        // there would be refused without --force.
        std::string out = TempDir() + "/out" + std::to_string(n++);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-o", out, TempDir()});
        RunResult run = RunConvert(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(FileExists(out + "/cyc." + c.output)) << run.err;
    }
    // -r is valid and x is not, so the message has to name both the letter and the group it stood
    // in. Status 2 is the one for a wrong command line.
    RunResult wrong = RunConvert({"-rx", TempDir()});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("unknown option -x in -rx"), std::string::npos) << wrong.err;
}

TEST_F(CommandLine, OneInputAndOneOutputFileTakeTheFormatFromItsName)
{
    Bytes picture = MakeDegasWithColours(0, 16);
    std::string in = WriteTempFile("pic.pi1", picture);
    std::string dir = TempDir();
    RunResult pair = RunConvert({in, dir + "/out.png"});
    EXPECT_EQ(pair.status, 0) << pair.err;
    EXPECT_TRUE(ReadPng(dir + "/out.png").ok);
    EXPECT_FALSE(FileExists(dir + "/pic.png")) << "the named output, not one beside the input";

    // The ending is matched without regard to case, and the file keeps the name as typed.
    RunResult gif = RunConvert({in, dir + "/anim.GIF"});
    EXPECT_EQ(gif.status, 0) << gif.err;
    EXPECT_TRUE(ReadGif(dir + "/anim.GIF").ok);

    // -o with a file name writes that file, no folder of that name.
    RunResult named = RunConvert({"-o", dir + "/still.bmp", in});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_FALSE(IsFolder(dir + "/still.bmp"));
    Bytes bmp = ReadFileBytes(dir + "/still.bmp");
    EXPECT_TRUE(bmp.size() > 2 && bmp[0] == 'B' && bmp[1] == 'M');
    // A folder whose name ends like an output is still a folder.
    mkdir((dir + "/shots.png").c_str(), 0755);
    // An existing folder wins over the ending of its name: the picture goes inside under the
    // input's name, in png as no -f is given.
    EXPECT_EQ(RunConvert({"-o", dir + "/shots.png", in}).status, 0);
    EXPECT_TRUE(ReadPng(dir + "/shots.png/pic.png").ok);

    // The output there already stays without --force.
    Bytes before = ReadFileBytes(dir + "/out.png");
    RunResult again = RunConvert({in, dir + "/out.png"});
    // Status 1, not 2: the command line is right but the file could not be converted. The bytes
    // are compared to show that the old output was not touched.
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("out.png exists (--force replaces it)"), std::string::npos) << again.err;
    EXPECT_EQ(ReadFileBytes(dir + "/out.png"), before);

    // Contradictory command lines, all refused with status 2. The same input named twice counts as
    // two inputs, and a folder is not one input file even if it holds a single picture.
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"-f", "gif", in, dir + "/x.png"}, "x.png names png, -f says gif"},
        {{"-o", dir + "/x.png", in, in}, "is one output file, for one input file"},
        {{"-o", dir + "/x.png", dir}, "is one output file, for one input file"},
        {{"-r", in, dir + "/x.png"}, "leave out -r"},
    };
    for (const Case& c : cases) {
        RunResult run = RunConvert(c.args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // The cases share this output name, so one check shows that none of them wrote before giving
    // up.
    EXPECT_FALSE(FileExists(dir + "/x.png"));
}

TEST_F(CommandLine, StandardInputAndStandardOutputMakeAPipe)
{
    Bytes picture = MakeDegasWithColours(0, 16);
    std::string in = WriteTempFile("pic.pi1", picture);
    // The ordinary conversion to a file supplies the bytes that the piped runs must match. An
    // ASSERT, as nothing below means anything without it.
    ASSERT_EQ(RunConvert({"-f", "ppm", in}).status, 0);
    Bytes ppmBytes = ReadFileBytes(TempDir() + "/pic.ppm");
    std::string ppm(ppmBytes.begin(), ppmBytes.end());
    std::string out;
    EXPECT_EQ(RunShell("\"$C\" -o - -f ppm '" + in + "' 2>/dev/null", &out), 0);
    EXPECT_EQ(out, ppm) << "the picture, and nothing else, on stdout";
    // With standard input and no -o, the picture goes to standard output.
    EXPECT_EQ(RunShell("\"$C\" --name pic.pi1 -f ppm - < '" + in + "' 2>/dev/null", &out), 0);
    EXPECT_EQ(out, ppm) << "standard input to standard output";
    // Here stderr is joined to stdout, so the empty string expected below proves that -q printed
    // nothing on either. Only the last part of the --name path is used for the output: art/PIC.PI1
    // becomes PIC.png.
    EXPECT_EQ(RunShell("cat '" + in + "' | \"$C\" -q --name art/PIC.PI1 -o '" + TempDir() + "/piped' - 2>&1", &out),
              0);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(ReadPng(TempDir() + "/piped/PIC.png").ok) << "named after --name in the -o folder";

    // The rules go by the name: a Degas picture named as a NeoChrome one is
    // refused, nothing reaches stdout, and the message names the file.
    EXPECT_EQ(RunShell("\"$C\" --name wrong.neo -o - - < '" + in + "' 2>&1 >/dev/null", &out), 1);
    EXPECT_NE(out.find("pixmoor-convert: wrong.neo: refused"), std::string::npos) << out;
    EXPECT_EQ(out.find(TempDir()), std::string::npos) << "no temporary names: " << out;
    // The same refusal seen from the other side, with only stdout captured.
    EXPECT_EQ(RunShell("\"$C\" --name wrong.neo -o - - < '" + in + "' 2>/dev/null", &out), 1);
    EXPECT_EQ(out, "");

    // Standard input has no name to choose a format rule by, so - and --name need each other, and
    // neither goes with a second input.
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"-"}, "- needs --name NAME"},
        {{"--name", "x.pi1", in}, "--name names standard input"},
        {{"--name", "x.pi1", "-", in}, "must be the only input"},
        {{"-o", "-", in, in}, "is one output file, for one input file"},
    };
    for (const Case& c : cases) {
        RunResult run = RunConvert(c.args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

TEST_F(CommandLine, QuietSaysOnlyErrorsAndVerboseNamesEachFileWritten)
{
    std::string dir = TempDir() + "/in";
    mkdir(dir.c_str(), 0755);
    // One good picture, one file that is no picture and one that is far too short give the count
    // of 1 converted and 2 refused expected below.
    WriteTempFile("in/a.pi1", MakeDegasWithColours(0, 16));
    WriteTempFile("in/notes.txt", Bytes(40, 'n'));
    WriteTempFile("in/cut.pi1", Bytes(100, 0));
    RunResult plain = RunConvert({"-o", TempDir() + "/o1", dir});
    // A refused file found inside a folder is not an error, so the status stays 0; the same file
    // named directly gives 1 further down.
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.err.find("notes.txt: refused"), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find("1 converted, 2 refused, 0 failed"), std::string::npos) << plain.err;
    EXPECT_EQ(plain.err.find("rule"), std::string::npos) << "what is refused and why, no internals: " << plain.err;

    // Every run in this test has its own output folder, so that no result depends on files left by
    // the one before.
    RunResult quiet = RunConvert({"-q", "-o", TempDir() + "/o2", dir});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(ReadPng(TempDir() + "/o2/a.png").ok);
    // A file named on the command line that is refused is an error still.
    RunResult named = RunConvert({"--quiet", "-o", TempDir() + "/o3", dir + "/cut.pi1"});
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(named.err.find("cut.pi1: refused"), std::string::npos) << named.err;

    RunResult verbose = RunConvert({"-v", "-o", TempDir() + "/o4", dir});
    EXPECT_EQ(verbose.status, 0);
    // The whole line up to its newline is matched, with both paths in full. It belongs on stderr:
    // stdout stays empty even with -v, free for piped pictures.
    EXPECT_NE(verbose.err.find("pixmoor-convert: " + dir + "/a.pi1 -> " + TempDir() + "/o4/a.png\n"), std::string::npos)
        << verbose.err;
    EXPECT_EQ(verbose.out, "");
}

TEST_F(CommandLine, OptionsThatWouldDoNothingAreErrorsWithAHint)
{
    std::string in = WriteTempFile("pic.pi1", MakeDegasWithColours(0, 16));
    std::string out = TempDir() + "/out";
    // Each line pairs an option with a mode that would ignore it, and the text that must name the
    // option to drop or add. The long form --format=gif is reported by its short name, -f.
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--frames", "5", in}, "--frames bounds an animated gif: add -f gif"},
        {{"-f", "png", "--seconds", "2", in}, "--seconds bounds an animated gif"},
        {{"--info", "-o", out, in}, "--info writes nothing: leave out -o"},
        {{"--info", "-f", "gif", in}, "--info writes nothing: leave out -f"},
        {{"--list", "-o", out, in}, "--list converts nothing: leave out -o"},
        {{"--list", "--format=gif", in}, "--list converts nothing: leave out -f"},
        {{"--unpack", "-o", out, "--zoom", "2", in}, "--unpack converts nothing: leave out --zoom"},
        {{"--unpack", "-o", out + ".png", in}, "--unpack needs -o DIR"},
        {{"-q", "-v", in}, "-q and -v ask for opposite things"},
    };
    for (const Case& c : cases) {
        RunResult run = RunConvert(c.args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Try pixmoor-convert --help."), std::string::npos) << run.err;
    }
    // All cases share this folder name, so its absence shows that each stopped before creating
    // anything.
    EXPECT_FALSE(FileExists(out)) << "nothing written";
    // --frames and --seconds bound what --info plays too.
    EXPECT_EQ(RunConvert({"--info", "--frames", "3", in}).status, 0);
}

TEST_F(CommandLine, AFolderOfFoldersWithoutRecursiveSaysToAddIt)
{
    std::string top = TempDir() + "/disks";
    mkdir(top.c_str(), 0755);
    mkdir((top + "/one").c_str(), 0755);
    WriteTempFile("disks/one/a.pi1", MakeDegasWithColours(0, 16));
    RunResult flat = RunConvert({"-o", TempDir() + "/out", top});
    // Only the hint is checked here, not the status. The -r run below uses the same output folder,
    // and its status 0 depends on this run having written no one/a.png.
    EXPECT_NE(flat.err.find("pixmoor-convert: " + top + ": holds only folders: add -r"), std::string::npos) << flat.err;
    RunResult deep = RunConvert({"-r", "-o", TempDir() + "/out", top});
    EXPECT_EQ(deep.status, 0);
    EXPECT_EQ(deep.err.find("add -r"), std::string::npos) << deep.err;
    // The folder below the input is repeated in the output, so files of the same name in different
    // folders stay apart.
    EXPECT_TRUE(ReadPng(TempDir() + "/out/one/a.png").ok);
}

TEST_F(CommandLine, UnpackTakesFoldersAsConversionDoes)
{
    Bytes tune(3000);
    // Multiplying by 7 runs through all 256 byte values before repeating, so lost or shifted bytes
    // would show in the comparison.
    for (size_t i = 0; i < tune.size(); i++) tune[i] = (uint8_t)(i * 7);
    std::string top = TempDir() + "/disk";
    mkdir(top.c_str(), 0755);
    mkdir((top + "/MUSIC").c_str(), 0755);
    WriteTempFile("disk/TUNE.SND", PackIceLiterals(tune));
    WriteTempFile("disk/MUSIC/DEEP.SND", PackIceLiterals(Bytes(100, 9)));
    WriteTempFile("disk/README.TXT", Bytes(30, 'r'));
    std::string out = TempDir() + "/out";
    RunResult flat = RunConvert({"--unpack", "-o", out, top});
    EXPECT_EQ(flat.status, 0) << flat.err;
    // The unpacked file keeps its name, ending included, and must equal the bytes from before
    // packing.
    EXPECT_EQ(ReadFileBytes(out + "/TUNE.SND"), tune);
    EXPECT_FALSE(FileExists(out + "/MUSIC/DEEP.SND")) << "folders inside only with -r";
    // The report on an unpacked file is output and goes to stdout; the note on a file left alone
    // goes to stderr.
    EXPECT_NE(flat.out.find(top + "/TUNE.SND: Pack-Ice, "), std::string::npos) << flat.out;
    EXPECT_NE(flat.err.find("pixmoor-convert: " + top + "/README.TXT: not packed, left alone"), std::string::npos)
        << flat.err;
    RunResult deep = RunConvert({"--unpack", "-rq", "-o", out, top});
    // The second run meets the TUNE.SND of the first and ends with status 1, yet it still unpacks
    // DEEP.SND: one failure does not stop the rest.
    EXPECT_EQ(deep.status, 1) << "TUNE.SND is there already: " << deep.err;
    EXPECT_EQ(ReadFileBytes(out + "/MUSIC/DEEP.SND"), Bytes(100, 9));
    EXPECT_EQ(deep.err.find("README.TXT"), std::string::npos) << "-q: " << deep.err;
}

// Every option --help names is in the manual page, and the other way round.
TEST_F(CommandLine, TheManualPageNamesTheOptionsOfHelp)
{
    RunResult help = RunConvert({"--help"});
    ASSERT_EQ(help.status, 0);
    std::string page = ReadText(std::string(PIXMOOR_SOURCE_DIR) + "/docs/man/pixmoor-convert.1");
    ASSERT_FALSE(page.empty());
    std::set<std::string> inHelp, inPage;
    // The second group is the option's name. It stops at an equals sign or a space, so a value
    // shown after it is not taken in.
    std::regex helpOption("(^|[ ,])(--?[A-Za-z][-a-z]*)");
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        // The option column: an indented line's first words, up to two spaces.
        size_t first = line.find_first_not_of(' ');
        // Options stand at least two spaces in. A blank line gives npos, which passes the first
        // test, so the second must come before line[first] is read.
        if (first < 2 || first == std::string::npos || line[first] != '-') continue;
        // Stopping at the double space keeps out options that are merely mentioned in the
        // description. Without one, substr cuts the huge length down to the end of the line.
        std::string column = line.substr(first, line.find("  ", first) - first);
        for (std::sregex_iterator i(column.begin(), column.end(), helpOption), end; i != end; ++i)
            inHelp.insert((*i)[2]);
    }
    // Bold text in the page: \fB...\fR, a minus written \-.
    for (size_t at = page.find("\\fB"); at != std::string::npos; at = page.find("\\fB", at + 3)) {
        size_t end = page.find("\\f", at + 3);
        std::string bold = std::regex_replace(page.substr(at + 3, end - at - 3), std::regex("\\\\-"), "-");
        // The whole bold text must be an option: \fB\-\-name\fR counts as --name, while a bold
        // command name or heading does not.
        if (std::regex_match(bold, std::regex("--?[A-Za-z][-a-z]*"))) inPage.insert(bold);
    }
    // Two empty sets would be equal too, so this makes sure that the help was really parsed.
    EXPECT_GT(inHelp.size(), 20u);
    EXPECT_EQ(inHelp, inPage);
    EXPECT_NE(page.find(PIXMOOR_VERSION), std::string::npos) << "the page's version";
}
