// The sweep over real ST files: every file either shows or is refused, and
// so does every truncation of the files of the kinds that are shown. Runs
// only where the corpus folder is present.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>

#include "formats/format_table.h"
#include "formats/loader.h"
#include "tests/native/test_support.h"

namespace {

// What the files of each corpus folder must do. "show": every file is
// shown. "refuse": every file is refused (its format is not built in).
// "survive": each may show or be refused (odd files).
const std::map<std::string, std::string> kFolderExpectations = {
    {"degas", "show"},   {"degas_elite", "show"},   {"degas_elite_packed", "show"},
    {"neo", "show"},     {"tiny", "show"},          {"art", "show"},
    {"doo", "show"},     {"mac", "show"},           {"seq", "show"},
    {"spu", "show"},     {"spc", "show"},           {"sps", "show"},
    {"asb", "show"},     {"odd", "survive"},
    {"degas_large", "show"}, {"gfa_artist", "show"}, {"ste", "survive"},
    {"gem_img", "show"}, {"iff", "show"},           {"stad", "show"},
    {"crackart", "show"},    {"imagic", "show"},
    {"photochrome", "show"}, {"mpp", "show"}, {"quantum_paint", "show"},
    {"paintworks", "show"},  {"computereyes", "show"},
    {"eggpaint", "show"},    {"coke", "show"},          {"godpaint", "show"},
    {"indypaint", "show"},   {"falcon_ftc", "show"},    {"falcon_xga", "show"},
    {"esm", "show"},         {"inshape", "show"},
    {"kid", "show"},         {"pci", "show"},           {"paintpro", "show"},
    {"mono_pic", "show"},    {"graphics_processor", "show"}, {"prism_paint", "show"},
    {"pl4", "show"},
};

// Folders whose files are cut at a sample of lengths past their first 512
// bytes: their pictures run to millions of pixels, and every cut of each
// shows a whole picture.
const char* const kSampledFolders[] = {"gem_img", "iff", "stad", "crackart", "imagic"};

// Folders of larger packed pictures whose every cut would take long to
// load: their files are cut at every length through the first 256 bytes
// (headers, tables and the first runs), every 7th to 1024, every 251st
// after that and every 3rd of the last 128.
const std::set<std::string> kSampledCutFolders = {"photochrome", "mpp",       "quantum_paint", "paintworks", "ste",
                                                   "eggpaint",    "coke",      "godpaint",      "indypaint",  "falcon_ftc",
                                                   "falcon_xga",  "esm",       "inshape",       "kid",        "pci",
                                                   "paintpro",    "mono_pic",  "graphics_processor", "prism_paint", "pl4"};

uint32_t LongAt(const Bytes& b, size_t at)
{
    return (uint32_t)b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// The cuts of a file that the truncation sweep loads. Every length, except
// for the sampled folders' files of more than 1024 bytes (see above) and
// for Cyber Paint sequences of more than 20000 bytes, where loading every
// cut would take hours: there every length through the first frame's
// header and 128 bytes of its data (the file header, the table and that
// frame header cut at each byte) and, for every frame, cuts inside its
// header, in its length field and one byte into its data.
// PIXMOOR_EVERY_CUT=1 in the environment makes it every length for all.
std::vector<size_t> CutLengths(const std::string& folder, const Bytes& whole)
{
    std::vector<size_t> cuts;
    if (kSampledCutFolders.count(folder) && whole.size() > 20000 && !getenv("PIXMOOR_EVERY_CUT")) {
        for (size_t length = 0; length < whole.size();) {
            cuts.push_back(length);
            length += length < 256 ? 1 : length < 1024 ? 7 : length + 128 >= whole.size() ? 3 : 251;
        }
        return cuts;
    }
    bool sampled = false;
    for (const char* name : kSampledFolders) sampled = sampled || folder == name;
    if (sampled && whole.size() > 1024 && !getenv("PIXMOOR_EVERY_CUT")) {
        // Every length through 512 bytes (the headers and palettes), then
        // 512 lengths spread evenly over the rest.
        for (size_t length = 0; length < 512; length++) cuts.push_back(length);
        for (size_t i = 0; i < 512; i++) cuts.push_back(512 + (whole.size() - 512) * i / 512);
        return cuts;
    }
    if (folder != "seq" || whole.size() <= 20000 || getenv("PIXMOOR_EVERY_CUT")) {
        for (size_t length = 0; length < whole.size(); length++) cuts.push_back(length);
        return cuts;
    }
    uint64_t at = 128 + 4 * (uint64_t)LongAt(whole, 4);
    for (size_t length = 0; length < at + 256 && length < whole.size(); length++) cuts.push_back(length);
    while (at + 128 <= whole.size()) {
        for (size_t inside : {62, 66, 129}) cuts.push_back((size_t)at + inside);
        uint32_t width = (uint32_t)(whole[at + 58] << 8 | whole[at + 59]), height = (uint32_t)(whole[at + 60] << 8 | whole[at + 61]);
        uint64_t length = LongAt(whole, (size_t)at + 64);
        if (whole[at + 63] == 0 && length == 0) length = (width + 15) / 16 * 16 * height / 2;
        at += 128 + length;
    }
    std::vector<size_t> kept;
    for (size_t cut : cuts)
        if (cut < whole.size()) kept.push_back(cut);
    return kept;
}

// Runs the shown animation's ticker through one whole loop of its frames
// (its frame counter back at 0), or a few steps for a colour cycle.
// Returns the number of ticks.
int TickThroughALoop()
{
    const FormatRow* format = FormatForKind(displayImage.animationKind);
    if (!format || !format->tick) return 0;
    int framed = displayImage.animationKind == ANIMATION_SPRITE_BANK ||
                 displayImage.animationKind == ANIMATION_NEO_ANIMATION ||
                 displayImage.animationKind == ANIMATION_CYBER_SEQUENCE;
    int ticks = 0;
    do {
        format->tick(0);
        ticks++;
    } while (framed ? displayImage.animationFrame != 0 && ticks < 70000 : ticks < 16);
    return ticks;
}

}  // namespace

class CorpusSweep : public CoreTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        struct stat st;
        if (stat(PIXMOOR_CORPUS_DIR, &st) != 0) GTEST_SKIP() << "corpus folder " PIXMOOR_CORPUS_DIR " is absent: sweep skipped";
    }
    std::string Folder() const { return std::string(PIXMOOR_CORPUS_DIR) + "/" + GetParam(); }
    const std::string& Expectation() const { return kFolderExpectations.at(GetParam()); }
};

TEST_P(CorpusSweep, EveryFileShowsOrIsRefusedAsItsFolderSays)
{
    for (const std::string& name : ListFolder(Folder())) {
        std::string path = Folder() + "/" + name;
        int shown = LoadImageFile(&path[0]);
        if (Expectation() != "survive") {
            EXPECT_EQ(shown, Expectation() == "show" ? 1 : 0) << path;
        }
        if (shown) {
            EXPECT_NE(displayImage.bits, nullptr) << path;
        }
        if (shown && displayImage.animationKind != ANIMATION_SPRITE_BANK) {
            EXPECT_EQ(displayImage.fileBuffer.data, nullptr) << path;
        }
        if (shown) {
            EXPECT_LT(TickThroughALoop(), 70000) << path << ": the frames never came round";
        }
    }
}

// Every file of the folder cut to every shorter length goes through the
// loader: it must not crash or read past the end (ASan and UBSan watch);
// whether a cut file shows is its format's matter.
TEST_P(CorpusSweep, EveryTruncationIsHandled)
{
    if (Expectation() == "refuse") GTEST_SKIP() << GetParam() << ": format not built in";
    std::vector<std::string> names = ListFolder(Folder());
    ASSERT_FALSE(names.empty()) << Folder();
    for (const std::string& name : names) {
        Bytes whole = ReadFileBytes(Folder() + "/" + name);
        std::string lower = name;
        for (char& c : lower) c = (char)tolower((unsigned char)c);
        for (size_t length : CutLengths(GetParam(), whole)) {
            // A cut file that the rules refuse never reaches a decoder; only
            // those that do are copied into a block of their own length.
            if (!ChooseLoadRule(lower.c_str(), whole.data(), (uint32_t)length).format) continue;
            if (LoadBytes(name, Bytes(whole.begin(), whole.begin() + length))) TickThroughALoop();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, CorpusSweep, ::testing::ValuesIn([] {
                             std::vector<std::string> folders;
                             for (const auto& row : kFolderExpectations) folders.push_back(row.first);
                             return folders;
                         }()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

class CorpusDegas : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        struct stat st;
        if (stat(PIXMOOR_CORPUS_DIR, &st) != 0) GTEST_SKIP() << "corpus folder " PIXMOOR_CORPUS_DIR " is absent: sweep skipped";
    }
};

TEST_F(CorpusDegas, FilesShowTheirOwnPaletteAndSize)
{
    std::string dir = std::string(PIXMOOR_CORPUS_DIR) + "/degas";
    for (const std::string& name : ListFolder(dir)) {
        Bytes file = ReadFileBytes(dir + "/" + name);
        ASSERT_EQ(file.size(), 32034u) << name;
        ASSERT_EQ(LoadBytes(name, file), 1) << name;
        int resolution = file[1] & 3;
        EXPECT_EQ(DisplayWidth(), resolution == 0 ? 320 : 640) << name;
        EXPECT_EQ(DisplayHeight(), resolution == 2 ? 400 : 200) << name;
        for (int i = 0; i < 16; i++) {
            unsigned word = (file[2 + 2 * i] << 8) | file[3 + 2 * i];
            EXPECT_TRUE(ShowsStColour(displayImage.palette[i], (uint16_t)word)) << name << " colour " << i;
        }
    }
}

// Damaged copies of packed pictures say that they are cut short: PhotoChrome
// and QuantumPaint show what their data still give, CrackArt is refused and
// the picture shown before stays. The whole files say nothing of the kind.
class CorpusCutFiles : public CorpusDegas {};

TEST_F(CorpusCutFiles, SayTheyAreCutShort)
{
    const struct {
        const char* path;
        size_t (*length)(size_t whole);
        bool shown;
        const char* text;
    } cases[] = {
        {"photochrome/11.pcs", [](size_t w) { return w / 2; }, true, "The PhotoChrome picture is cut short"},
        {"photochrome/11.pcs", [](size_t) { return (size_t)100; }, true, "The PhotoChrome picture is cut short"},
        {"quantum_paint/4096.pbx", [](size_t w) { return w / 2; }, true, "The QuantumPaint picture is cut short"},
        {"quantum_paint/dragon.pbx", [](size_t w) { return w / 2; }, true, "The QuantumPaint picture is cut short"},
        {"crackart/dire.ca3", [](size_t) { return (size_t)100; }, false, "The CrackArt picture is cut short"},
        {"crackart/scene.ca1", [](size_t w) { return w - 1; }, false, "The CrackArt picture is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = std::string(PIXMOOR_CORPUS_DIR) + "/" + c.path;
        Bytes whole = ReadFileBytes(path);
        ASSERT_EQ(LoadBytes("shown.pi1", MakeDegasFile(0, kTestPalette, [](int x, int) { return x & 15; })), 1);
        uint8_t* before = displayImage.bits;
        hostWindow.statusText[0] = 0;
        const char* name = strrchr(c.path, '/') + 1;
        EXPECT_EQ(LoadBytes(name, Bytes(whole.begin(), whole.begin() + c.length(whole.size()))), c.shown ? 1 : 0);
        EXPECT_STREQ(hostWindow.statusText, c.text);
        if (!c.shown) {
            EXPECT_EQ(displayImage.bits, before);
        }
    }
    for (const char* folder : {"photochrome", "quantum_paint", "crackart"}) {
        std::string dir = std::string(PIXMOOR_CORPUS_DIR) + "/" + folder;
        for (const std::string& name : ListFolder(dir)) {
            hostWindow.statusText[0] = 0;
            EXPECT_EQ(LoadBytes(name, ReadFileBytes(dir + "/" + name)), 1) << name;
            EXPECT_EQ(strstr(hostWindow.statusText, "cut short"), nullptr) << name;
        }
    }
}
