// The corpus's floppy images and archives converted directly give the same
// PNGs, path for path and byte for byte, as their files taken out with the
// real tools (mtools for .st, hatari's hmsa for .msa, unzip, lhasa) and
// converted from a folder. Runs only where the corpus folder is present.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>

#include "containers/pasti.h"
#include "tests/convert/convert_support.h"

namespace {

std::string Quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command in folder; returns its exit status.
int Shell(const std::string& folder, const std::string& command)
{
    std::string line = "cd " + Quoted(folder) + " && " + command + " >/dev/null 2>&1";
    int status = system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int HasTool(const char* name)
{
    return Shell("/", std::string("command -v ") + name) == 0;
}

std::string Lower(std::string s)
{
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

std::vector<std::string> CorpusFiles(const std::string& folder)
{
    std::vector<std::string> names = ListFolder(std::string(PIXMOOR_CORPUS_DIR) + "/" + folder);
    for (std::string& n : names) n = std::string(PIXMOOR_CORPUS_DIR) + "/" + folder + "/" + n;
    return names;
}

}  // namespace

class ContainerCorpus : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        struct stat st;
        if (stat(PIXMOOR_CORPUS_DIR, &st) != 0) GTEST_SKIP() << "corpus folder " PIXMOOR_CORPUS_DIR " is absent: skipped";
        for (const char* tool : {"mcopy", "hmsa", "unzip", "lhasa"})
            ASSERT_TRUE(HasTool(tool)) << tool << " is missing: scripts/setup.sh installs it";
    }

    // Converts the container at image directly, and the folder extracted
    // holds (named after the image, as the tool took its files out), and
    // compares the two sets of outputs. Names compare in lower case when
    // fold is 1 (lhasa lowercases the names of MS-DOS archives). Returns
    // the number of pictures compared.
    int Compare(const std::string& image, const std::string& extracted, int fold)
    {
        std::string got = TempDir() + "/got", want = TempDir() + "/want";
        RunResult direct = RunConvert({"-o", got, image});
        RunResult folder = RunConvert({"-r", "-o", want, extracted});
        EXPECT_EQ(folder.status, 0) << folder.err;
        std::vector<std::string> gotFiles = ListTree(got), wantFiles = ListTree(want);
        std::vector<std::string> gotKeys, wantKeys;
        for (const std::string& f : gotFiles) gotKeys.push_back(fold ? Lower(f) : f);
        for (const std::string& f : wantFiles) wantKeys.push_back(fold ? Lower(f) : f);
        std::sort(gotKeys.begin(), gotKeys.end());
        int compared = 0;
        for (size_t i = 0; i < wantFiles.size(); i++) {
            auto at = std::find(gotKeys.begin(), gotKeys.end(), wantKeys[i]);
            if (at == gotKeys.end()) {
                // Only a file libarchive cannot unpack may be missing, and the run says so.
                std::string source = wantFiles[i].substr(wantFiles[i].find('/') + 1);
                source = source.substr(0, source.rfind('.'));
                // An output that shares its name with another keeps the
                // input's extension after an underscore (masterp_img.png).
                std::vector<std::string> names = {Lower(source) + "."};
                size_t underscore = source.rfind('_');
                if (underscore != std::string::npos && underscore > source.rfind('/') + 1)
                    names.push_back(Lower(source.substr(0, underscore)) + "." + Lower(source.substr(underscore + 1)));
                std::string line;
                for (const std::string& name : names) {
                    for (size_t p = 0; (p = Lower(direct.err).find(name, p)) != std::string::npos; p++) {
                        size_t end = direct.err.find('\n', p);
                        line = direct.err.substr(p, end - p);
                        if (line.find("Unsupported lzh compression method") != std::string::npos) break;
                    }
                    if (line.find("Unsupported lzh compression method") != std::string::npos) break;
                }
                EXPECT_NE(line.find("Unsupported lzh compression method"), std::string::npos)
                    << wantFiles[i] << " is missing from the direct conversion:\n" << direct.err;
                continue;
            }
            std::string gotName;
            for (const std::string& f : gotFiles)
                if ((fold ? Lower(f) : f) == wantKeys[i]) gotName = f;
            EXPECT_EQ(ReadFileBytes(got + "/" + gotName), ReadFileBytes(want + "/" + wantFiles[i])) << wantFiles[i];
            compared++;
        }
        EXPECT_EQ(gotFiles.size(), (size_t)compared) << "the direct conversion wrote files the folder gave none for";
        Shell("/", "rm -rf " + Quoted(got) + " " + Quoted(want));
        return compared;
    }
};

TEST_F(ContainerCorpus, FloppyImagesGiveWhatMtoolsAndHmsaTakeOut)
{
    int pictures = 0;
    for (const std::string& image : CorpusFiles("disk_images")) {
        SCOPED_TRACE(image);
        std::string name = image.substr(image.rfind('/') + 1), stem = name.substr(0, name.rfind('.'));
        std::string work = TempDir() + "/" + stem;
        ASSERT_EQ(Shell(TempDir(), "mkdir -p " + Quoted(work + "/st/" + stem) + " " + Quoted(work + "/msa") + " " +
                                       Quoted(work + "/back") + " " + Quoted(work + "/frommsa/" + stem)),
                  0);
        if (Lower(name.substr(name.rfind('.'))) == ".st") {
            // The .st as it stands, through mtools.
            ASSERT_EQ(Shell(work, "mcopy -s -n -m -i " + Quoted(image) + " ::/ " + Quoted(work + "/st/" + stem)), 0);
            pictures += Compare(image, work + "/st", 0);
            // Its MSA form written by hmsa, and that MSA taken back to sectors
            // by hmsa (whose exit status is 1 either way: its files tell).
            ASSERT_EQ(Shell(work, "cp " + Quoted(image) + " msa/" + Quoted(stem + ".st") + " && cd msa && { hmsa " +
                                      Quoted(stem + ".st") + "; test -s " + Quoted(stem + ".msa") + "; } && rm -f " +
                                      Quoted(stem + ".st")),
                      0);
            std::string msa = work + "/msa/" + stem + ".msa";
            ASSERT_EQ(Shell(work, "cp " + Quoted(msa) + " back/ && cd back && { hmsa " + Quoted(stem + ".msa") +
                                      "; test -s " + Quoted(stem + ".st") + "; }"),
                      0);
            ASSERT_EQ(Shell(work, "mcopy -s -n -m -i " + Quoted(work + "/back/" + stem + ".st") + " ::/ " +
                                      Quoted(work + "/frommsa/" + stem)),
                      0);
            pictures += Compare(msa, work + "/frommsa", 0);
        } else if (Lower(name.substr(name.rfind('.'))) == ".stx") {
            // A Pasti image: the sectors taken out written as an .st, its
            // files taken out of that by mtools.
            Bytes file = ReadFileBytes(image);
            PastiHeader header;
            SectorImage sectors;
            std::vector<std::string> problems;
            ASSERT_EQ(UnpackPasti(file.data(), file.size(), &header, &sectors, &problems), 1);
            std::string st = work + "/" + stem + ".st";
            ASSERT_TRUE(WriteFileBytes(st, sectors.bytes));
            // Atari boot sectors often fail the checks mtools makes of a PC's.
            ASSERT_EQ(Shell(work, "MTOOLS_SKIP_CHECK=1 mcopy -s -n -m -i " + Quoted(st) + " ::/ " + Quoted(work + "/st/" + stem)),
                      0);
            pictures += Compare(image, work + "/st", 0);
        }
    }
    EXPECT_GT(pictures, 0);
}

TEST_F(ContainerCorpus, ArchivesGiveWhatUnzipAndLhasaTakeOut)
{
    int pictures = 0;
    for (const std::string& archive : CorpusFiles("archives")) {
        SCOPED_TRACE(archive);
        std::string name = archive.substr(archive.rfind('/') + 1), stem = name.substr(0, name.rfind('.'));
        std::string extension = Lower(name.substr(name.rfind('.')));
        std::string into = TempDir() + "/x/" + stem;
        ASSERT_EQ(Shell(TempDir(), "mkdir -p " + Quoted(into)), 0);
        if (extension == ".zip") {
            ASSERT_EQ(Shell(into, "unzip -q " + Quoted(archive)), 0);
            pictures += Compare(archive, TempDir() + "/x", 0);
        } else {
            ASSERT_EQ(Shell(into, "lhasa xq " + Quoted(archive)), 0);
            pictures += Compare(archive, TempDir() + "/x", 1);
        }
        Shell("/", "rm -rf " + Quoted(TempDir() + "/x"));
    }
    EXPECT_GT(pictures, 0);
}
