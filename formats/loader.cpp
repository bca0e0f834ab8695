// The loader and its rule table. A file is read whole and checked first;
// only when a rule has picked a decoder is the shown picture released and
// the file handed over, so a refused file changes nothing on the screen.
#include "formats/loader.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "formats/format_table.h"
#include "image/byte_reader.h"
#include "image/core_state.h"
#include "image/display_image.h"
#include "image/file_reader.h"
#include "image/load_outcome.h"
#include "image/platform.h"
#include "res/resource.h"
#include "unpack/unpack.h"

// What a rule does once its tests have been made.
enum RuleStep {
    STEP_NEXT,    // go on with the next rule
    STEP_GOTO,    // go on at the rule named in the row
    STEP_DECODE,  // call the row's decoder
    STEP_FAIL,    // refuse the file
};

// A rule: a size test, then a name test (any of names occurs anywhere in the
// lowercased path), then a signature test on the first bytes. A failed size
// test passes on to the next rule; a failed name test does onNameMiss; a
// failed signature refuses the file, with statusText if the row has one.
// When all tests pass the rule does onMatch; STEP_DECODE hands the file to
// the format with the rule's argument.
struct LoadRule {
    int number;
    SizeBound size;
    const char* names[4];
    RuleStep onNameMiss;
    int nameMissTarget;
    Signature signatures[2];
    const char* statusText;
    RuleStep onMatch;
    int matchTarget;
    FormatId format;  // the descriptor STEP_DECODE decodes with
    int formatArg;
};

#define NO_NAMES {nullptr, nullptr, nullptr, nullptr}
#define NO_SIGNATURE {{0, {0}}, {0, {0}}}
#define SPECTRUM_SIGNATURE {{2, {'S', 'P'}}, {0, {0}}}
// Rows that decode nothing name no format; FORMAT_COUNT stands for none.
#define NO_FORMAT FORMAT_COUNT, 0

// ORDER: the rules are tried top to bottom; numbers are the GOTO targets.
static const LoadRule kLoadRules[] = {
    {1, {SIZE_ANY, 0}, {".asb"}, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0, FORMAT_SPRITE_BANK, 0},
    {2, {SIZE_EQUAL, 32128}, {".neo"}, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0, FORMAT_NEOCHROME, 0},
    {3, {SIZE_ANY, 0}, {".ani"}, STEP_NEXT, 0, {{4, {0xBA, 0xBE, 0xEB, 0xEA}}, {0, {0}}}, nullptr, STEP_DECODE, 0,
     FORMAT_NEO_ANIMATION, 0},
    {4, {SIZE_EQUAL, 32512}, {".art"}, STEP_GOTO, 9, NO_SIGNATURE, nullptr, STEP_DECODE, 0, FORMAT_ART_DIRECTOR, 0},
    {5, {SIZE_EQUAL, 32034}, {".pi1", ".pi2", ".pi3"}, STEP_GOTO, 8, NO_SIGNATURE, nullptr, STEP_DECODE, 0,
     FORMAT_DEGAS, 0},
    {6, {SIZE_EQUAL, 32066}, {".pi1", ".pi2", ".pi3"}, STEP_GOTO, 8, NO_SIGNATURE, nullptr, STEP_DECODE, 0,
     FORMAT_DEGAS_ELITE, 0},
    {7, {SIZE_ABOVE, 32066}, NO_NAMES, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_GOTO, 9, NO_FORMAT},
    {8, {SIZE_ANY, 0}, {".pc1", ".pc2", ".pc3"}, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0,
     FORMAT_DEGAS_ELITE_PACKED, 1},
    {9, {SIZE_ANY, 0}, {".tn1", ".tn2", ".tn3", ".tny"}, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0,
     FORMAT_TINY, 0},
    {10, {SIZE_EQUAL, 32000}, {".doo"}, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0, FORMAT_DOODLE, 0},
    {11, {SIZE_AT_MOST, 51712}, {".mac"}, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0, FORMAT_MACPAINT, 0},
    {12, {SIZE_EQUAL, 32000}, {".mur"}, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0, FORMAT_MURAL, 0},
    {13, {SIZE_ANY, 0}, {".seq"}, STEP_NEXT, 0, {{2, {0xFE, 0xDB}}, {2, {0xFE, 0xDC}}}, nullptr, STEP_DECODE, 0,
     FORMAT_CYBER_SEQUENCE, 0},
    {14, {SIZE_EQUAL, 51104}, {".spu"}, STEP_FAIL, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0,
     FORMAT_SPECTRUM_UNCOMPRESSED, 0},
    {15, {SIZE_ABOVE, 50014}, NO_NAMES, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_FAIL, 0, NO_FORMAT},
    {16, {SIZE_ANY, 0}, {".spc"}, STEP_NEXT, 0, SPECTRUM_SIGNATURE, "Not a compressed Spectrum 512 image",
     STEP_DECODE, 0, FORMAT_SPECTRUM_COMPRESSED, 0},
    {17, {SIZE_ANY, 0}, {".sps"}, STEP_NEXT, 0, SPECTRUM_SIGNATURE, "Not a smooshed Spectrum 512 image", STEP_DECODE,
     0, FORMAT_SPECTRUM_SMOOSHED, 1},
    {18, {SIZE_ANY, 0}, NO_NAMES, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_FAIL, 0, NO_FORMAT},
};
enum { LOAD_RULE_COUNT = sizeof kLoadRules / sizeof kLoadRules[0] };
static_assert(LOAD_RULE_COUNT == 18, "the loader has 18 rules");
// The numbers of the later rules (the formats' probes) follow the first.
enum { FIRST_LATER_RULE = 19 };

// What the rules are asked about: the lowercased path, an extension the
// name tests take as part of it besides (null: none), and the file's bytes
// and size. Without bytes the rules are walked on name and size alone:
// every signature and format check is taken as met, and a format takes the
// file when its largest file allows the size.
struct RuleQuery {
    const char* lowerPath;
    const char* alsoNamed;
    const uint8_t* bytes;
    uint64_t size;
};

// The name test of a rule with names (up to count, ended early by a null):
// one of them occurs anywhere in the path, or is the name taken as part of
// it. A rule with no names passes every file.
template <int count>
static inline int NamesOccur(const char* const (&names)[count], const char* lowerPath, const char* alsoNamed)
{
    if (!names[0]) return 1;
    for (int i = 0; i < count && names[i]; i++)
        if (strstr(lowerPath, names[i])) return 1;
    if (alsoNamed)
        for (int i = 0; i < count && names[i]; i++)
            if (strcmp(alsoNamed, names[i]) == 0) return 1;
    return 0;
}

// The signature test: no signature passes every file, as does every file
// asked about without its bytes.
static inline int SignatureMatches(const Signature (&signatures)[2], const uint8_t* bytes, uint64_t size)
{
    if (signatures[0].length == 0 || !bytes) return 1;
    for (const Signature& sig : signatures) {
        if (sig.length == 0 || size < sig.length) continue;
        int k = 0;
        while (k < sig.length && bytes[k] == sig.bytes[k]) k++;
        if (k == sig.length) return 1;
    }
    return 0;
}

// 1 when format is built in and, asked about bytes, its own check takes
// them; asked about a size, when its largest file allows it (0: its rules'
// size tests bound it).
static inline int FormatTakes(const FormatRow& format, const uint8_t* bytes, uint64_t size)
{
    if (!format.decode) return 0;
    if (!bytes) return size <= 0xFFFFFFFFull && (format.largestFile == 0 || size <= format.largestFile);
    return !format.accepts || format.accepts(bytes, (uint32_t)size);
}

static int RuleIndex(int number)
{
    for (int i = 0; i < LOAD_RULE_COUNT; i++)
        if (kLoadRules[i].number == number) return i;
    return LOAD_RULE_COUNT;
}

static const LoadChoice kNoChoice = {0, 0, nullptr, 0, nullptr, 0};

// The walk of the first rules. A rule that picked its format decides the
// file, shown or refused, unless asked about a size its format cannot take.
static LoadChoice WalkFirstRules(const RuleQuery& q)
{
    // Copies the calls below cannot change.
    const char* lowerPath = q.lowerPath;
    const char* alsoNamed = q.alsoNamed;
    const uint8_t* bytes = q.bytes;
    uint64_t size = q.size;
    LoadChoice refused = kNoChoice;
    int i = 0;
    while (i < LOAD_RULE_COUNT) {
        const LoadRule& rule = kLoadRules[i];
        if (!SizeFits(rule.size, size)) {
            i++;
            continue;
        }
        RuleStep step = rule.onMatch;
        int target = rule.matchTarget;
        if (!NamesOccur(rule.names, lowerPath, alsoNamed)) {
            step = rule.onNameMiss;
            target = rule.nameMissTarget;
        } else if (!SignatureMatches(rule.signatures, bytes, size)) {
            refused.rule = rule.number;
            refused.statusText = rule.statusText;
            refused.signatureFailed = 1;
            return refused;
        }
        switch (step) {
        case STEP_NEXT: i++; break;
        case STEP_GOTO: i = RuleIndex(target); break;
        case STEP_FAIL: refused.rule = rule.number; return refused;
        case STEP_DECODE: {
            if (rule.format < FORMAT_COUNT && FormatTakes(kFormats[rule.format], bytes, size))
                return LoadChoice{rule.number, 1, &kFormats[rule.format], rule.formatArg, nullptr, 0};
            refused.rule = rule.number;
            refused.picksDecoder = bytes != nullptr;
            return refused;
        }
        }
    }
    return refused;
}

// A later rule: one probe of a format, with the names its bit marks among
// the format's names.
struct LaterRule {
    const FormatRow* format;
    const FormatProbe* probe;
    const char* names[MOST_PROBE_NAMES];  // ended early by a null
};
// The later rules gathered from the descriptors' probes, in the order of
// their numbers, every probe of every format (a list of any length: a
// format added to the list is never left out). ORDER: the numbers are the
// order in which the formats came to the program, and a file whose name
// holds the extensions of two formats goes to the rule tried first. A new
// format's probe takes the next free number, so it is tried last and no
// file that is read today changes format.
static std::vector<LaterRule> GatherLaterRules()
{
    std::vector<LaterRule> later;
    for (const FormatRow& format : kFormats)
        for (int p = 0; p < format.probes.count; p++) {
            LaterRule rule;
            rule.format = &format;
            rule.probe = &format.probes.items[p];
            int named = 0;
            for (const FormatName& name : format.names)
                if ((name.probes & (1u << p)) && named < MOST_PROBE_NAMES) rule.names[named++] = name.extension;
            while (named < MOST_PROBE_NAMES) rule.names[named++] = nullptr;
            later.push_back(rule);
        }
    std::stable_sort(later.begin(), later.end(),
                     [](const LaterRule& a, const LaterRule& b) { return a.probe->rule < b.probe->rule; });
    return later;
}

// The walk of the later rules. They are asked only about a file for which
// the first rules chose no format, so every file those rules decide is
// decided as it always was. The first probe whose tests all pass decodes;
// a probe that refuses the file with a reason is remembered, the first
// such reason being the one given when no probe takes the file.
static LoadChoice WalkLaterRules(const RuleQuery& q)
{
    static const std::vector<LaterRule> later = GatherLaterRules();
    const char* lowerPath = q.lowerPath;
    const char* alsoNamed = q.alsoNamed;
    const uint8_t* bytes = q.bytes;
    uint64_t size = q.size;
    LoadChoice refused = kNoChoice;
    for (const LaterRule& rule : later) {
        const FormatProbe& probe = *rule.probe;
        const FormatRow& format = *rule.format;
        // A probe always names its files: one without names would take
        // every file.
        if (!rule.names[0] || !SizeFits(probe.size, size) || !NamesOccur(rule.names, lowerPath, alsoNamed)) continue;
        if (!bytes) {
            // Asked about a size: only a format that bounds its own files
            // takes one past the first rules' sizes.
            if (format.decode && format.largestFile && size <= format.largestFile)
                return LoadChoice{probe.rule, 1, &format, probe.arg, nullptr, 0};
            continue;
        }
        uint32_t length = (uint32_t)size;
        if (!SignatureMatches(probe.signatures, bytes, size) || (probe.fits && !probe.fits(bytes, length))) {
            if (probe.statusText && !refused.statusText) refused = {probe.rule, 0, nullptr, 0, probe.statusText, 1};
            continue;
        }
        if (!FormatTakes(format, bytes, size)) continue;
        const char* reason = format.refusal ? format.refusal(bytes, length) : nullptr;
        if (reason) {
            if (!refused.statusText) refused = {probe.rule, 1, nullptr, 0, reason, 0};
            continue;
        }
        return LoadChoice{probe.rule, 1, &format, probe.arg, nullptr, 0};
    }
    return refused;
}

// The walk of all the rules: the first rules, then, for a file they give
// to no format, the later ones.
static LoadChoice WalkRules(const RuleQuery& q)
{
    // A file that a first rule gave to its format stays that format's, to
    // show or to refuse.
    LoadChoice first = WalkFirstRules(q);
    if (first.format || first.picksDecoder) return first;
    LoadChoice later = WalkLaterRules(q);
    if (later.format) return later;
    // A file that both refuse keeps the first rules' reason, when they gave
    // one; asked about a size, the first rules' refusal names the rule.
    return later.statusText && !first.statusText ? later : first;
}

LoadChoice ChooseLoadRule(const char* lowerPath, const uint8_t* bytes, uint32_t size)
{
    return WalkRules(RuleQuery{lowerPath, nullptr, bytes, size});
}

int RulesMayTakeSize(const char* lowerPath, uint64_t size, int* rule)
{
    int unused;
    if (!rule) rule = &unused;
    *rule = 0;
    if (size <= LARGEST_PACKED_FILE) return 1;
    LoadChoice choice = WalkRules(RuleQuery{lowerPath, nullptr, nullptr, size});
    *rule = choice.rule;
    return choice.format != nullptr;
}

// Packed files often hold a few bytes more than their picture (a Degas
// Elite picture kept as 32070 bytes where the layout has 32066), so
// unpacked bytes that the rules refuse are offered again without up to
// this many trailing bytes, as a file of the nearest smaller size that a
// rule names exactly.
enum { PACKED_TRAILING_SLACK = 16 };

// 1 when bytes[0..size) have a Degas picture's size and header: a
// resolution word of 0, 1 or 2 and palette words of ST colours.
static int LooksLikeDegas(const uint8_t* bytes, uint32_t size)
{
    if ((size != 32034 && size != 32066) || bytes[0] != 0 || bytes[1] > 2) return 0;
    for (int i = 0; i < 16; i++)
        if (bytes[2 + 2 * i] & 0xF0) return 0;
    return 1;
}

// The largest size below below that a first rule names exactly and that
// lies within the packers' slack of size, or 0.
static uint32_t NextExactSizeBelow(uint32_t below, uint32_t size)
{
    uint32_t best = 0;
    for (const LoadRule& rule : kLoadRules)
        if (rule.size.test == SIZE_EQUAL && rule.size.size < below && size - rule.size.size <= PACKED_TRAILING_SLACK &&
            rule.size.size > best)
            best = rule.size.size;
    return best;
}

// The rules' choice for unpacked bytes, with the trailing bytes a packer
// added cut off where that makes a file the rules take. alsoNamed as in
// RuleQuery.
static LoadChoice ChooseWithoutTrailingBytes(const char* lowerPath, const char* alsoNamed, const uint8_t* bytes,
                                             uint32_t size, uint32_t* usedSize)
{
    *usedSize = size;
    LoadChoice choice = WalkRules(RuleQuery{lowerPath, alsoNamed, bytes, size});
    if (choice.format) return choice;
    for (uint32_t cut = NextExactSizeBelow(size, size); cut; cut = NextExactSizeBelow(cut, size)) {
        LoadChoice shorter = WalkRules(RuleQuery{lowerPath, alsoNamed, bytes, cut});
        if (shorter.format) {
            *usedSize = cut;
            return shorter;
        }
    }
    return choice;
}

LoadChoice ChooseUnpackedLoadRule(const char* lowerPath, const uint8_t* bytes, uint32_t size, uint32_t* usedSize)
{
    LoadChoice choice = ChooseWithoutTrailingBytes(lowerPath, nullptr, bytes, size, usedSize);
    if (choice.format) return choice;
    // Packed pictures were often given the packer's own name (".pak"): a
    // Degas picture inside is shown as one whatever the name, the name
    // tests taking it as a low-resolution Degas picture's.
    uint32_t cut = 0;
    LoadChoice degas = ChooseWithoutTrailingBytes(lowerPath, kDegasFormat.names.items[0].extension, bytes, size, &cut);
    if (degas.format && LooksLikeDegas(bytes, cut)) {
        *usedSize = cut;
        return degas;
    }
    return choice;
}

LoadOptions DefaultLoadOptions()
{
    LoadOptions options = {1, 1, 1, COLOURS_WINDOW, nullptr, nullptr, nullptr};
    return options;
}

// A result that says nothing yet: no decoder called, nothing read.
static LoadResult EmptyResult()
{
    LoadResult result = {OUTCOME_REFUSED, nullptr, nullptr, 0, REFUSAL_NOT_READ, FILE_READ_CANNOT_OPEN, 0, 0,
                         {0, 0, nullptr, 0, nullptr, 0}};
    return result;
}

// Takes data (a heap block of size bytes, now owned here): unpacks it when
// it is packed, lets the rules choose and hands it to the chosen decoder.
static void DecodeLoadedFile(const char* lowerPath, uint8_t* data, uint32_t size, LoadResult* result)
{
    result->size = size;
    result->readStatus = FILE_READ_OK;
    result->refusal = REFUSAL_RULES;
    const PackerRow* packer = nullptr;
    UnpackResult unpacked = UnpackInPlace(&data, &size, &packer);
    if (unpacked == UNPACK_DAMAGED || unpacked == UNPACK_TOO_LARGE || unpacked == UNPACK_UNSUPPORTED) {
        // A file that starts with a packer's signature is the packer's
        // before any rule sees it: never shown as another format.
        result->outcome = unpacked == UNPACK_DAMAGED ? OUTCOME_DAMAGED : OUTCOME_REFUSED;
        result->reason = UnpackFailureText(unpacked, packer);
        free(data);
        return;
    }
    uint32_t usedSize = size;
    LoadChoice choice = unpacked == UNPACK_DONE ? ChooseUnpackedLoadRule(lowerPath, data, size, &usedSize)
                                                : ChooseLoadRule(lowerPath, data, size);
    result->choice = choice;
    if (!choice.format) {
        // What a packed file holds is named by the packer's text rather
        // than by a later format's reason for refusing it under its name.
        int laterReason = choice.rule >= FIRST_LATER_RULE && unpacked == UNPACK_DONE;
        if (choice.statusText && !laterReason) result->reason = choice.statusText;
        else if (unpacked == UNPACK_DONE) result->reason = UnpackedRefusalText(packer, data, size);
        free(data);
        return;
    }
    result->refusal = REFUSAL_NONE;
    result->decoderCalled = 1;
    result->format = choice.format;
    result->outcome = DecodeWithFormat(choice.format, choice.formatArg, data, usedSize, &result->reason);
}

LoadOutcome DecodeWithFormat(const FormatRow* format, int arg, uint8_t* data, uint32_t size, const char** reason)
{
    UnloadImage();
    displayImage.fileBuffer.data = data;
    displayImage.fileBuffer.length = size;
    displayImage.isMediumRes = 0;
    ForgetSteColours();
    ByteReader file = MakeReader(data, size);
    BeginLoadReport();
    LoadOutcome decoded = format->decode(&file, arg);
    if (!format->keepsFile) ReleaseFileBuffer();
    PlatformEnableMenuItem(IDM_ASPECT, displayImage.isMediumRes == 1);
    return EndLoadReport(decoded, reason);
}

// Reads the file name names whole, first from the companion source, then
// from the file system, once its size passes the rules (tested on
// lowerName). Returns 1 with *data (malloc'd, *size bytes); 0 with result
// saying why.
static int ReadPictureFile(const char* name, const char* lowerName, LoadResult* result, uint8_t** data,
                           uint32_t* size)
{
    // A file inside a disk image or an archive comes from the front end's
    // source, already in memory: its size is still tested before it is used.
    int served = ReadFromWholeFileSource(name, 0, data, size);
    if (served < 0) {
        result->error = ENOENT;
        return 0;
    }
    if (served > 0) {
        result->readStatus = FILE_READ_OK;
        result->size = *size;
        if (RulesMayTakeSize(lowerName, *size, &result->choice.rule)) return 1;
        free(*data);
        *data = nullptr;
        result->refusal = REFUSAL_SIZE;
        return 0;
    }
    // The name as given is opened: the same file on Windows, and the right
    // one on file systems that tell case apart.
    OpenedFile opened;
    result->readStatus = OpenFileForReading(name, &opened, &result->error);
    if (result->readStatus != FILE_READ_OK) {
        // A file past 4 GiB is more than any rule takes.
        if (result->readStatus == FILE_READ_TOO_LARGE) result->refusal = REFUSAL_SIZE;
        return 0;
    }
    result->size = opened.size;
    // The size first: a file that no rule can take is never read.
    if (!RulesMayTakeSize(lowerName, opened.size, &result->choice.rule)) {
        CloseOpenedFile(&opened);
        result->refusal = REFUSAL_SIZE;
        return 0;
    }
    result->readStatus = ReadOpenedFile(&opened, data, size, &result->error);
    if (result->readStatus == FILE_READ_NO_MEMORY) result->outcome = OUTCOME_NO_MEMORY;
    return result->readStatus == FILE_READ_OK;
}

LoadResult LoadPicture(const char* name, uint8_t* data, uint32_t size, const LoadOptions& options)
{
    LoadResult result = EmptyResult();
    if (!name) {
        free(data);
        return result;
    }
    // The front end's view and the file's name, for the decoder and for
    // the tickers that run after it.
    coreState.zoom = options.zoom;
    coreState.aspectCorrection = options.aspectCorrection;
    coreState.cyclingAllowed = options.cyclingAllowed;
    coreState.currentPath = name;
    SetColourScale(options.colours);
    SetWholeFileSource(options.companions);
    // The rules test the name in small letters; the name itself stays as
    // given, to open the file and to find its companions beside it. The
    // copy is kept from load to load, so that it costs no allocation once
    // a name as long has been loaded.
    static std::string lowerName;
    lowerName = name;
    for (char& c : lowerName)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (!data && !ReadPictureFile(name, lowerName.c_str(), &result, &data, &size)) return result;
    if (options.fileRead) options.fileRead(data, size, options.fileReadContext);
    DecodeLoadedFile(lowerName.c_str(), data, size, &result);
    return result;
}
