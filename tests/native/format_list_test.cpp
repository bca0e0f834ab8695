// The list of format descriptors: what the program reads from it (the timer
// routing, the loader's later rules, the lists of names) holds only when
// every descriptor is whole and the descriptors agree with each other.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "formats/format_table.h"
#include "formats/formats.h"
#include "formats/loader.h"
#include "res/resource.h"

TEST(FormatList, EveryDescriptorIsWholeAndItsProbesNameItsFiles)
{
    std::set<int> rules;
    for (const FormatRow& format : kFormats) {
        ASSERT_TRUE(format.name) << "a descriptor left out of the list would have no name";
        EXPECT_TRUE(format.decode) << format.name;
        EXPECT_GT(format.names.count, 0) << format.name;
        unsigned marked = 0;
        for (const FormatName& name : format.names) {
            std::string ext = name.extension;
            EXPECT_TRUE(ext.size() >= 3 && ext.size() <= 5 && ext[0] == '.' &&
                        ext.find_first_not_of(".abcdefghijklmnopqrstuvwxyz0123456789", 1) == std::string::npos)
                << format.name << " " << ext;
            EXPECT_TRUE(TypedName(name.extension)) << ext << " of " << format.name << " has no desktop type";
            EXPECT_EQ(name.mimeType == nullptr, name.comment == nullptr) << ext;
            marked |= name.probes;
        }
        for (int p = 0; p < format.probes.count; p++) {
            const FormatProbe& probe = format.probes.items[p];
            EXPECT_TRUE(marked & (1u << p)) << format.name << " probe " << probe.rule << " tests no name";
            int named = 0;
            for (const FormatName& name : format.names) named += (name.probes >> p) & 1;
            EXPECT_LE(named, (int)MOST_PROBE_NAMES) << format.name << " probe " << probe.rule;
            EXPECT_GE(probe.rule, 19) << format.name << ": the first 18 rule numbers are the first rules'";
            EXPECT_TRUE(rules.insert(probe.rule).second) << "rule " << probe.rule << " twice";
        }
        EXPECT_EQ(marked >> format.probes.count, 0u) << format.name << " marks a name for a probe it lacks";
    }
}

TEST(FormatList, EachAnimationKindHasOneDescriptorOnItsOwnTimer)
{
    const std::map<int, unsigned> timers = {
        {ANIMATION_NEO_CYCLE, IDT_NEO_CYCLE},       {ANIMATION_NEO_ANIMATION, IDT_NEO_ANIMATION},
        {ANIMATION_ART_CYCLE, IDT_ART_CYCLE},       {ANIMATION_TINY_CYCLE, IDT_TINY_CYCLE},
        {ANIMATION_CYBER_SEQUENCE, IDT_CYBER_SEQUENCE}, {ANIMATION_SPRITE_BANK, IDT_SPRITE_BANK},
    };
    std::map<int, int> rows;
    for (const FormatRow& format : kFormats) {
        if (format.kind == ANIMATION_NONE) {
            EXPECT_EQ(format.timerId, 0u) << format.name;
            EXPECT_FALSE(format.tick) << format.name;
            continue;
        }
        rows[format.kind]++;
        ASSERT_TRUE(timers.count(format.kind)) << format.name;
        EXPECT_EQ(format.timerId, timers.at(format.kind)) << format.name;
        EXPECT_TRUE(format.tick) << format.name;
        EXPECT_EQ(FormatForTimer(format.timerId), &format);
        EXPECT_EQ(FormatForKind(format.kind), &format);
    }
    for (const auto& kind : timers) EXPECT_EQ(rows[kind.first], 1) << "kind " << kind.first;
    EXPECT_EQ(FormatForTimer(0), nullptr);
    EXPECT_EQ(FormatForTimer(IDT_SLIDESHOW), nullptr);
    EXPECT_EQ(FormatForKind(ANIMATION_NONE), nullptr);
}

// The list is indexed by FormatId and a range-for visits the same rows.
TEST(FormatList, IdsNameTheirDescriptors)
{
    EXPECT_EQ(&kFormats[FORMAT_DEGAS], &kDegasFormat);
    EXPECT_EQ(&kFormats[FORMAT_CYBER_SEQUENCE], &kCyberSequenceFormat);
    EXPECT_EQ(&kFormats[FORMAT_SPECTRUM_EXTENDED], &kSpectrumExtendedFormat);
    EXPECT_EQ(&kImagicFormat - kFormats, FORMAT_IMAGIC);
    int id = 0;
    for (const FormatRow& format : kFormats) EXPECT_EQ(&format, &kFormats[id++]);
    EXPECT_EQ(id, (int)FORMAT_COUNT);
}

TEST(FormatList, TheDialogEntriesAndTheNameListComeFromTheDescriptors)
{
    char entries[1024];
    ASSERT_EQ(FormatDialogEntries(entries, sizeof entries), 1);
    std::string text = entries;
    // Three names that differ in their last letter are one pattern; fewer
    // are each their own; a format without a label has no entry.
    for (const char* piece : {"Tiny,*.tn?,", "GEM Image,*.img;*.icn,", "IFF ILBM,*.iff;*.lbm;*.bl?,",
                              "Paintworks,*.sc?;*.cl?;*.pg?,", "GFA Artist,*.art,", ",Spectrum 512 extended,*.spx"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << " in " << text;
    EXPECT_EQ(text.find("Degas"), std::string::npos);
    EXPECT_EQ(text.find("sprite"), std::string::npos);
    EXPECT_NE(text.back(), ',');
    // Cut short, whole entries only.
    char small[40];
    EXPECT_EQ(FormatDialogEntries(small, sizeof small), 0);
    std::string cut = small;
    EXPECT_LT(cut.size(), sizeof small);
    EXPECT_EQ(text.compare(0, cut.size(), cut), 0);
    EXPECT_TRUE(cut.empty() || text[cut.size()] == ',') << cut;

    char names[1024];
    ASSERT_EQ(FormatExtensionList(names, sizeof names), 1);
    std::string list = std::string(",") + names + ",";
    std::set<std::string> seen;
    for (const FormatRow& format : kFormats)
        for (const FormatName& name : format.names) {
            EXPECT_NE(list.find(std::string(",") + name.extension + ","), std::string::npos) << name.extension;
            seen.insert(name.extension);
        }
    size_t commas = 0;
    for (char c : std::string(names)) commas += c == ',';
    EXPECT_EQ(commas + 1, seen.size()) << "each extension once: " << names;
}

// A name that holds the extensions of two later formats goes to the rule of
// the lower number, whichever extension comes first in the name and
// wherever the formats stand in the list.
TEST(FormatList, TheLaterRulesAreTriedInTheOrderOfTheirNumbers)
{
    struct Case {
        const char* path;
        int wantRule;
    } cases[] = {
        {"x.spx.pcs", 40},  // PhotoChrome before Spectrum 512 extended
        {"x.pcs.spx", 40},
        {"x.ce1.mpp", 41},  // MultiPalette before ComputerEyes
        {"x.ic1.pac", 27},  // STAD's reason before Imagic's
    };
    std::vector<uint8_t> junk(100, 0x5A);
    for (const Case& c : cases) {
        LoadChoice choice = ChooseLoadRule(c.path, junk.data(), (uint32_t)junk.size());
        EXPECT_EQ(choice.format, nullptr) << c.path;
        EXPECT_EQ(choice.rule, c.wantRule) << c.path;
        EXPECT_TRUE(choice.statusText) << c.path;
    }
    // A NeoChrome canvas whose first byte also makes a whole Tiny header:
    // both probes take it, and the Tiny rule has the lower number though
    // NeoChrome stands first in the list.
    std::vector<uint8_t> canvas(NEO_CANVAS_BYTES, 0);
    canvas[0] = 0xBA;
    canvas[1] = 0xBE;
    for (const char* path : {"x.neo.tn4", "x.tn4.neo"}) {
        LoadChoice choice = ChooseLoadRule(path, canvas.data(), (uint32_t)canvas.size());
        EXPECT_EQ(choice.rule, 20) << path;
        EXPECT_EQ(choice.format, &kTinyFormat) << path;
    }
    EXPECT_EQ(ChooseLoadRule("x.neo", canvas.data(), (uint32_t)canvas.size()).format, &kNeoChromeFormat);
}
