// The formats the program reads. Each format file ends in one const
// descriptor of itself: its name, the names its files are given and their
// desktop types, how its files are checked and decoded, the size it can
// use, which animation timer its ticker answers, and the probes by which
// the loader's later rules find its files. formats/format_list.h lists the
// descriptors, one line each; the loader's first rules name them, and the
// timer routing, UnloadImage and every list of extensions the program
// gives (the thumbnail types, the MIME package, the open dialog's later
// entries) read the same descriptors.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/byte_reader.h"
#include "image/display_image.h"
#include "image/load_outcome.h"

// A const array seen as its first element and its count, so that a
// descriptor can point at a table and say how long it is without a count
// written by hand.
template <typename T>
struct TableOf {
    const T* items = nullptr;
    int count = 0;
    const T* begin() const { return items; }
    const T* end() const { return items + count; }
};
template <typename T, int N>
constexpr TableOf<T> Table(const T (&items)[N])
{
    return TableOf<T>{items, N};
}

enum SizeTest { SIZE_ANY, SIZE_EQUAL, SIZE_ABOVE, SIZE_AT_MOST };

// A rule's size test: the file's size compared with size, on a size that
// may pass 4 GiB (a file not yet read).
struct SizeBound {
    SizeTest test;
    uint32_t size;
};
inline int SizeFits(SizeBound bound, uint64_t size)
{
    return bound.test == SIZE_ANY || (bound.test == SIZE_EQUAL    ? size == bound.size
                                      : bound.test == SIZE_ABOVE ? size > bound.size
                                                                 : size <= bound.size);
}

// The first bytes a file must start with; length 0 is no signature.
struct Signature {
    uint8_t length;
    uint8_t bytes[4];
};

// One match of a MIME magic rule, as shared-mime-info writes it: type
// "string", "big16" or "big32", the offset, and the value as the package
// gives it.
struct MagicMatch {
    const char* type;
    unsigned offset;
    const char* value;
};

// A name a format's files are given. probes: bit n set when the format's
// probe n tests the name. The desktop type is given by the first name of
// it in the list of formats; a name whose type another format gives (a
// Degas-layout picture under ".pi1") has a null mimeType.
struct FormatName {
    const char* extension;  // lower case, with its dot
    unsigned probes;
    const char* mimeType;
    const char* comment;          // the type's description in the MIME package
    TableOf<MagicMatch> magic{};  // the package's magic for the type
};

// The most names one probe tests.
enum { MOST_PROBE_NAMES = 8 };

// A later rule of the loader: the format's files are found by a name that
// the probe's bit marks in the format's names, a size test, a signature
// and the format's own check of the bytes. The first probe whose tests all
// pass decodes, with arg.
struct FormatProbe {
    int rule = 0;  // its number among the loader's rules, as a choice reports it
    SizeBound size = {SIZE_ANY, 0};
    Signature signatures[2] = {};
    int (*fits)(const uint8_t* bytes, uint32_t size) = nullptr;  // null: any bytes
    int arg = 0;
    // Shown when the name and size pass and the signature or fits refuses
    // the bytes; the format's own refusal gives its reason too. Null: no
    // reason.
    const char* statusText = nullptr;
};

struct FormatRow {
    const char* name;  // for messages and tools, e.g. "Degas"
    // The kind the decoder sets when the picture animates (ANIMATION_NONE
    // for a still format) and the window timer its ticker runs on (0: none).
    AnimationKind kind = ANIMATION_NONE;
    unsigned timerId = 0;
    // Builds the display image from the whole file. The loader has called
    // UnloadImage and set displayImage.fileBuffer to the same bytes; it
    // releases that buffer after the call unless keepsFile is 1. Null: the
    // format is not built in, and the loader refuses its files. Returns
    // what became of the picture.
    LoadOutcome (*decode)(ByteReader* file, int arg) = nullptr;
    // The format's own check, made before the shown picture is released: 0
    // refuses the file like no rule at all. Null accepts every file.
    int (*accepts)(const uint8_t* bytes, uint32_t size) = nullptr;
    // The ticker of timerId: stop 0 makes one step, stop 1 ends the
    // animation and frees what it keeps (UnloadImage calls it so for the
    // shown kind). Null for a still format.
    void (*tick)(int stop) = nullptr;
    // 1: the ticker reads displayImage.fileBuffer, which the decoder keeps
    // until UnloadImage releases it.
    int keepsFile = 0;
    // The largest file the decoder can make use of, in bytes, so that a
    // larger file is refused before it is read. 0: the loader's size tests
    // already bound the format's files.
    uint32_t largestFile = 0;
    // A check made after accepts, with the reason the status bar gives
    // when it refuses the file: null when the decoder can show it. Null
    // for a format that gives no reasons.
    const char* (*refusal)(const uint8_t* bytes, uint32_t size) = nullptr;
    // The names of the format's files and their desktop types.
    TableOf<FormatName> names{};
    // The loader's later rules for the format, tried in this order.
    TableOf<FormatProbe> probes{};
    // The format's entry in the open dialog after the entries it is given
    // by the window's own filter text: its label, with a pattern made from
    // names. Null: the format's files are listed there already, or under
    // "All files" only.
    const char* dialogLabel = nullptr;
};

// One value per line of formats/format_list.h, in its order.
enum FormatId {
#define PIXMOOR_FORMAT(id, descriptor) FORMAT_##id,
#include "formats/format_list.h"
#undef PIXMOOR_FORMAT
    FORMAT_COUNT,
};

#define PIXMOOR_FORMAT(id, descriptor) extern const FormatRow descriptor;
#include "formats/format_list.h"
#undef PIXMOOR_FORMAT

// The descriptors in the order of the list: kFormats[FORMAT_DEGAS] is the
// Degas descriptor, and a range-for visits each.
struct FormatList {
    const FormatRow* const* rows;
    struct Iterator {
        const FormatRow* const* at;
        const FormatRow& operator*() const { return **at; }
        Iterator& operator++()
        {
            ++at;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at != other.at; }
    };
    const FormatRow& operator[](int id) const { return *rows[id]; }
    Iterator begin() const { return {rows}; }
    Iterator end() const { return {rows + FORMAT_COUNT}; }
};
extern const FormatList kFormats;
// The FormatId of row, as row - kFormats: FORMAT_COUNT for a row outside
// the list.
inline ptrdiff_t operator-(const FormatRow* row, const FormatList& list)
{
    ptrdiff_t id = 0;
    while (id < FORMAT_COUNT && list.rows[id] != row) id++;
    return id;
}

// The row whose ticker answers timer id, or null.
const FormatRow* FormatForTimer(unsigned id);
// The row whose pictures animate as kind, or null (also for ANIMATION_NONE).
const FormatRow* FormatForKind(AnimationKind kind);

// The lists of names made from the descriptors. Each extension is given
// once: by the first name of it in the list of formats.
//
// 1 when name, one of format's names, is the first name of its extension.
int FirstOfItsExtension(const FormatRow& format, const FormatName& name);
// The name of extension that gives its desktop type: the first with a MIME
// type, or null.
const FormatName* TypedName(const char* extension);

// The open dialog's entries for the formats with a dialog label, in the
// list's order and in the comma-separated form ChooseFile takes, each label
// followed by its patterns: "Tiny,*.tn?,GEM Image,*.img;*.icn,...". Three
// or more names of a format that differ only in their last letter are one
// pattern. Writes at most size bytes with the terminating zero; returns 1
// when the whole text fitted.
int FormatDialogEntries(char* out, size_t size);

// Every extension the formats' files are given, comma-separated (".pi1,
// .pi2,..."), as FormatDialogEntries writes.
int FormatExtensionList(char* out, size_t size);
