// The loader and its rule table. A file is read whole and checked first;
// only when a rule has picked a decoder is the shown picture released and
// the file handed over, so a refused file changes nothing on the screen.
#include "formats/loader.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "formats/format_table.h"
#include "formats/degas_large.h"
#include "formats/formats.h"
#include "formats/gfa_artist.h"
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

enum SizeTest { SIZE_ANY, SIZE_EQUAL, SIZE_ABOVE, SIZE_AT_MOST };

struct Signature {
    uint8_t length;
    uint8_t bytes[4];
};

// A rule: a size test, then a name test (any of names occurs anywhere in the
// lowercased path), then a signature test on the first bytes. A failed size
// test passes on to the next rule; a failed name test does onNameMiss; a
// failed signature refuses the file, with statusText if the row has one.
// When all tests pass the rule does onMatch; STEP_DECODE hands the file to
// the format row with the rule's argument.
struct LoadRule {
    int number;
    SizeTest sizeTest;
    uint32_t size;
    const char* names[4];
    RuleStep onNameMiss;
    int nameMissTarget;
    Signature signatures[2];
    const char* statusText;
    RuleStep onMatch;
    int matchTarget;
    FormatId format;  // the row STEP_DECODE decodes with
    int formatArg;
};

#define NO_NAMES {nullptr, nullptr, nullptr, nullptr}
#define NO_SIGNATURE {{0, {0}}, {0, {0}}}
#define SPECTRUM_SIGNATURE {{2, {'S', 'P'}}, {0, {0}}}
// Rows that decode nothing name no format; FORMAT_COUNT stands for none.
#define NO_FORMAT FORMAT_COUNT, 0

// ORDER: the rules are tried top to bottom; numbers are the GOTO targets.
static const LoadRule kLoadRules[] = {
    {1, SIZE_ANY, 0, {".asb"}, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0, FORMAT_SPRITE_BANK, 0},
    {2, SIZE_EQUAL, 32128, {".neo"}, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0, FORMAT_NEOCHROME, 0},
    {3, SIZE_ANY, 0, {".ani"}, STEP_NEXT, 0, {{4, {0xBA, 0xBE, 0xEB, 0xEA}}, {0, {0}}}, nullptr, STEP_DECODE, 0,
     FORMAT_NEO_ANIMATION, 0},
    {4, SIZE_EQUAL, 32512, {".art"}, STEP_GOTO, 9, NO_SIGNATURE, nullptr, STEP_DECODE, 0, FORMAT_ART_DIRECTOR, 0},
    {5, SIZE_EQUAL, 32034, {".pi1", ".pi2", ".pi3"}, STEP_GOTO, 8, NO_SIGNATURE, nullptr, STEP_DECODE, 0,
     FORMAT_DEGAS, 0},
    {6, SIZE_EQUAL, 32066, {".pi1", ".pi2", ".pi3"}, STEP_GOTO, 8, NO_SIGNATURE, nullptr, STEP_DECODE, 0,
     FORMAT_DEGAS_ELITE, 0},
    {7, SIZE_ABOVE, 32066, NO_NAMES, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_GOTO, 9, NO_FORMAT},
    {8, SIZE_ANY, 0, {".pc1", ".pc2", ".pc3"}, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0,
     FORMAT_DEGAS_ELITE_PACKED, 1},
    {9, SIZE_ANY, 0, {".tn1", ".tn2", ".tn3", ".tny"}, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0,
     FORMAT_TINY, 0},
    {10, SIZE_EQUAL, 32000, {".doo"}, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0, FORMAT_DOODLE, 0},
    {11, SIZE_AT_MOST, 51712, {".mac"}, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0, FORMAT_MACPAINT, 0},
    {12, SIZE_EQUAL, 32000, {".mur"}, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0, FORMAT_MURAL, 0},
    {13, SIZE_ANY, 0, {".seq"}, STEP_NEXT, 0, {{2, {0xFE, 0xDB}}, {2, {0xFE, 0xDC}}}, nullptr, STEP_DECODE, 0,
     FORMAT_CYBER_SEQUENCE, 0},
    {14, SIZE_EQUAL, 51104, {".spu"}, STEP_FAIL, 0, NO_SIGNATURE, nullptr, STEP_DECODE, 0,
     FORMAT_SPECTRUM_UNCOMPRESSED, 0},
    {15, SIZE_ABOVE, 50014, NO_NAMES, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_FAIL, 0, NO_FORMAT},
    {16, SIZE_ANY, 0, {".spc"}, STEP_NEXT, 0, SPECTRUM_SIGNATURE, "Not a compressed Spectrum 512 image", STEP_DECODE,
     0, FORMAT_SPECTRUM_COMPRESSED, 0},
    {17, SIZE_ANY, 0, {".sps"}, STEP_NEXT, 0, SPECTRUM_SIGNATURE, "Not a smooshed Spectrum 512 image", STEP_DECODE, 0,
     FORMAT_SPECTRUM_SMOOSHED, 1},
    {18, SIZE_ANY, 0, NO_NAMES, STEP_NEXT, 0, NO_SIGNATURE, nullptr, STEP_FAIL, 0, NO_FORMAT},
};
enum { LOAD_RULE_COUNT = sizeof kLoadRules / sizeof kLoadRules[0] };
static_assert(LOAD_RULE_COUNT == 18, "the loader has 18 rules");

// The rule's size test, on a size that may pass 4 GiB (a file not yet read).
static int SizeMatches(const LoadRule& rule, uint64_t size)
{
    switch (rule.sizeTest) {
    case SIZE_EQUAL: return size == rule.size;
    case SIZE_ABOVE: return size > rule.size;
    case SIZE_AT_MOST: return size <= rule.size;
    default: return 1;
    }
}

static int NameMatches(const LoadRule& rule, const char* lowerPath)
{
    if (!rule.names[0]) return 1;
    for (const char* name : rule.names)
        if (name && strstr(lowerPath, name)) return 1;
    return 0;
}

static int SignatureMatches(const LoadRule& rule, const uint8_t* bytes, uint32_t size)
{
    if (rule.signatures[0].length == 0) return 1;
    for (const Signature& sig : rule.signatures) {
        if (sig.length == 0 || size < sig.length) continue;
        if (memcmp(bytes, sig.bytes, sig.length) == 0) return 1;
    }
    return 0;
}

static int RuleIndex(int number)
{
    for (int i = 0; i < LOAD_RULE_COUNT; i++)
        if (kLoadRules[i].number == number) return i;
    return LOAD_RULE_COUNT;
}

// The walk of the first rules alone.
static LoadChoice ChooseFirstRule(const char* lowerPath, const uint8_t* bytes, uint32_t size)
{
    LoadChoice refused = {0, 0, nullptr, 0, nullptr, 0};
    int i = 0;
    while (i < LOAD_RULE_COUNT) {
        const LoadRule& rule = kLoadRules[i];
        if (!SizeMatches(rule, size)) {
            i++;
            continue;
        }
        RuleStep step = rule.onMatch;
        int target = rule.matchTarget;
        if (!NameMatches(rule, lowerPath)) {
            step = rule.onNameMiss;
            target = rule.nameMissTarget;
        } else if (!SignatureMatches(rule, bytes, size)) {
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
            refused.rule = rule.number;
            refused.picksDecoder = 1;
            if (rule.format >= FORMAT_COUNT) return refused;
            const FormatRow& format = kFormats[rule.format];
            if (!format.decode) return refused;
            if (format.accepts && !format.accepts(bytes, size)) return refused;
            LoadChoice choice = {rule.number, 1, &format, rule.formatArg, nullptr, 0};
            return choice;
        }
        }
    }
    return refused;
}

// Rules for the files that ST archives hold beyond the first formats. They
// are asked only about a file for which the first rules chose no format, so
// every file those rules decide is decided as it always was. Each rule is a name test, a size
// bound and the format's own check of the bytes; the first whose tests all
// pass decodes; when none does, the first rules' refusal stands.
struct LaterRule {
    int number;
    const char* names[4];
    SizeTest sizeTest;
    uint32_t size;
    int (*fits)(const uint8_t* bytes, uint32_t size);  // null: any bytes
    FormatId format;
    int formatArg;
    // Shown when the name and size pass and fits refuses the bytes; the
    // format's own refusal gives its reason too. Null: no reason.
    const char* statusText = nullptr;
};

// The signatures of the later formats' files.
static int StartsWith(const uint8_t* bytes, uint32_t size, const char* text)
{
    size_t length = strlen(text);
    return size >= length && memcmp(bytes, text, length) == 0;
}
static int IffFits(const uint8_t* bytes, uint32_t size) { return StartsWith(bytes, size, "FORM"); }
static int StadFits(const uint8_t* bytes, uint32_t size)
{
    return StartsWith(bytes, size, "pM85") || StartsWith(bytes, size, "pM86");
}
static int CrackArtFits(const uint8_t* bytes, uint32_t size) { return StartsWith(bytes, size, "CA"); }
static int ImagicFits(const uint8_t* bytes, uint32_t size) { return StartsWith(bytes, size, "IMDC"); }

// ORDER: tried top to bottom, numbered on from the first rules.
static const LaterRule kLaterRules[] = {
    // Degas-layout pictures of more or fewer lines than a screen, 320 or 416 pixels wide.
    {19, {".pi1"}, SIZE_AT_MOST, DEGAS_LARGE_MOST_BYTES, DegasLargeFits, FORMAT_DEGAS_LARGE, 0},
    // Tiny files under the names of the rotating ones.
    {20, {".tn4", ".tn5", ".tn6"}, SIZE_ANY, 0, TinyHeaderFits, FORMAT_TINY, 0},
    // NeoChrome's 640 x 400 canvas.
    {21, {".neo"}, SIZE_EQUAL, NEO_CANVAS_BYTES, NeoCanvasFits, FORMAT_NEOCHROME, 1},
    // GFA Artist, with the 1000-colour mode off and on.
    {22, {".art"}, SIZE_EQUAL, GFA_ARTIST_BYTES, nullptr, FORMAT_GFA_ARTIST, 0},
    {23, {".art"}, SIZE_EQUAL, GFA_ARTIST_RASTER_BYTES, GfaArtistRasterFits, FORMAT_GFA_ARTIST, 1},
    // GEM Image and XIMG, of any size the format can hold.
    {24, {".img", ".icn"}, SIZE_ANY, 0, nullptr, FORMAT_GEM_IMAGE, 0},
    // IFF ILBM, and Degas Elite's blocks, which are IFF files.
    {25, {".iff", ".lbm"}, SIZE_ANY, 0, IffFits, FORMAT_IFF_ILBM, 0, "Not an IFF picture"},
    {26, {".bl1", ".bl2", ".bl3"}, SIZE_ANY, 0, IffFits, FORMAT_IFF_ILBM, 0, "Not a Degas Elite block"},
    {27, {".pac"}, SIZE_ANY, 0, StadFits, FORMAT_STAD, 0, "Not a STAD picture"},
    {28, {".ca1", ".ca2", ".ca3"}, SIZE_ANY, 0, CrackArtFits, FORMAT_CRACKART, 0, "Not a CrackArt picture"},
    {29, {".ic1", ".ic2", ".ic3"}, SIZE_ANY, 0, ImagicFits, FORMAT_IMAGIC, 0, "Not an Imagic picture"},
    // Pictures of more colours than a palette and the Paintworks screens;
    // their formats' refusals name what is wrong with a file of their name.
    {40, {".pcs"}, SIZE_ANY, 0, nullptr, FORMAT_PHOTOCHROME, 0},
    {41, {".mpp"}, SIZE_ANY, 0, nullptr, FORMAT_MULTIPALETTE, 0},
    {42, {".pbx"}, SIZE_ANY, 0, nullptr, FORMAT_QUANTUM_PAINT, 0},
    {43, {".sc0", ".sc1", ".sc2"}, SIZE_ANY, 0, nullptr, FORMAT_PAINTWORKS, 0},
    {44, {".cl0", ".cl1", ".cl2"}, SIZE_ANY, 0, nullptr, FORMAT_PAINTWORKS, 0},
    {45, {".pg0", ".pg1", ".pg2"}, SIZE_ANY, 0, nullptr, FORMAT_PAINTWORKS, 1},
    {46, {".ce1", ".ce2", ".ce3"}, SIZE_ANY, 0, nullptr, FORMAT_COMPUTEREYES, 0},
    {47, {".spx"}, SIZE_ANY, 0, nullptr, FORMAT_SPECTRUM_EXTENDED, 0},
};
enum { FIRST_LATER_RULE = 19 };

// 1 when a later rule's name and size tests pass.
static int LaterRuleNamesFile(const LaterRule& rule, const char* lowerPath, uint64_t size)
{
    int sized = rule.sizeTest == SIZE_EQUAL ? size == rule.size : rule.sizeTest == SIZE_AT_MOST ? size <= rule.size : 1;
    if (!sized) return 0;
    for (const char* name : rule.names)
        if (name && strstr(lowerPath, name)) return 1;
    return 0;
}

LoadChoice ChooseLoadRule(const char* lowerPath, const uint8_t* bytes, uint32_t size)
{
    // A file that a first rule gave to its format stays that format's, to
    // show or to refuse.
    LoadChoice first = ChooseFirstRule(lowerPath, bytes, size);
    if (first.picksDecoder) return first;
    // The first later rule that refused the file with a reason.
    LoadChoice refused = {0, 0, nullptr, 0, nullptr, 0};
    for (const LaterRule& rule : kLaterRules) {
        if (!LaterRuleNamesFile(rule, lowerPath, size)) continue;
        const FormatRow& format = kFormats[rule.format];
        if (rule.fits && !rule.fits(bytes, size)) {
            if (rule.statusText && !refused.statusText) refused = {rule.number, 0, nullptr, 0, rule.statusText, 1};
            continue;
        }
        if (!format.decode) continue;
        if (format.accepts && !format.accepts(bytes, size)) continue;
        const char* reason = format.refusal ? format.refusal(bytes, size) : nullptr;
        if (reason) {
            if (!refused.statusText) refused = {rule.number, 1, nullptr, 0, reason, 0};
            continue;
        }
        LoadChoice choice = {rule.number, 1, &format, rule.formatArg, nullptr, 0};
        return choice;
    }
    // A file that both refuse keeps the first rules' reason, when they gave
    // one.
    return refused.statusText && !first.statusText ? refused : first;
}

// RulesMayTakeSize for the first rules.
static int FirstRulesMayTakeSize(const char* lowerPath, uint64_t size, int* rule)
{
    int i = 0;
    while (i < LOAD_RULE_COUNT) {
        const LoadRule& r = kLoadRules[i];
        if (!SizeMatches(r, size)) {
            i++;
            continue;
        }
        RuleStep step = NameMatches(r, lowerPath) ? r.onMatch : r.onNameMiss;
        int target = NameMatches(r, lowerPath) ? r.matchTarget : r.nameMissTarget;
        *rule = r.number;
        switch (step) {
        case STEP_NEXT: i++; break;
        case STEP_GOTO: i = RuleIndex(target); break;
        case STEP_FAIL: return 0;
        case STEP_DECODE: {
            if (r.format >= FORMAT_COUNT || !kFormats[r.format].decode) return 0;
            uint32_t largest = kFormats[r.format].largestFile;
            return size <= 0xFFFFFFFFull && (largest == 0 || size <= largest);
        }
        }
    }
    return 0;
}

// RulesMayTakeSize for the later rules: 1 when one of them may take a file
// of that name and size.
static int LaterRulesMayTakeSize(const char* lowerPath, uint64_t size, int* rule)
{
    for (const LaterRule& r : kLaterRules) {
        const FormatRow& format = kFormats[r.format];
        if (!LaterRuleNamesFile(r, lowerPath, size) || !format.decode || format.largestFile == 0) continue;
        if (size <= format.largestFile) {
            *rule = r.number;
            return 1;
        }
    }
    return 0;
}

int RulesMayTakeSize(const char* lowerPath, uint64_t size, int* rule)
{
    int unused;
    if (!rule) rule = &unused;
    *rule = 0;
    if (size <= LARGEST_PACKED_FILE) return 1;
    int first = 0;
    if (FirstRulesMayTakeSize(lowerPath, size, &first)) {
        *rule = first;
        return 1;
    }
    if (LaterRulesMayTakeSize(lowerPath, size, rule)) return 1;
    *rule = first;
    return 0;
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

// The rules' choice for unpacked bytes, with the trailing bytes a packer
// added cut off where that makes a file the rules take.
static LoadChoice ChooseWithoutTrailingBytes(const char* lowerPath, const uint8_t* bytes, uint32_t size,
                                             uint32_t* usedSize)
{
    *usedSize = size;
    LoadChoice choice = ChooseLoadRule(lowerPath, bytes, size);
    if (choice.format) return choice;
    uint32_t best = 0;
    for (const LoadRule& rule : kLoadRules)
        if (rule.sizeTest == SIZE_EQUAL && rule.size < size && size - rule.size <= PACKED_TRAILING_SLACK &&
            rule.size > best)
            best = rule.size;
    while (best) {
        LoadChoice cut = ChooseLoadRule(lowerPath, bytes, best);
        if (cut.format) {
            *usedSize = best;
            return cut;
        }
        uint32_t next = 0;
        for (const LoadRule& rule : kLoadRules)
            if (rule.sizeTest == SIZE_EQUAL && rule.size < best && size - rule.size <= PACKED_TRAILING_SLACK &&
                rule.size > next)
                next = rule.size;
        best = next;
    }
    return choice;
}

LoadChoice ChooseUnpackedLoadRule(const char* lowerPath, const uint8_t* bytes, uint32_t size, uint32_t* usedSize)
{
    LoadChoice choice = ChooseWithoutTrailingBytes(lowerPath, bytes, size, usedSize);
    if (choice.format) return choice;
    // Packed pictures were often given the packer's own name (".pak"): a
    // Degas picture inside is shown as one whatever the name.
    std::string asDegas = std::string(lowerPath) + ".pi1";
    uint32_t cut = 0;
    LoadChoice degas = ChooseWithoutTrailingBytes(asDegas.c_str(), bytes, size, &cut);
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
