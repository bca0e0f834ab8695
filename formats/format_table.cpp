// The list of the format descriptors, and the lookups that route the
// animation timers to them.
#include "formats/format_table.h"

#include <stdio.h>
#include <string.h>

static const FormatRow* const kFormatRows[FORMAT_COUNT] = {
#define PIXMOOR_FORMAT(id, descriptor) &descriptor,
#include "formats/format_list.h"
#undef PIXMOOR_FORMAT
};

const FormatList kFormats = {kFormatRows};

// The descriptor of each animation kind, gathered once: the window's timers
// and UnloadImage ask on every step.
struct KindRows {
    const FormatRow* rows[ANIMATION_SPRITE_BANK + 1] = {};
};

static KindRows GatherKinds()
{
    KindRows kinds;
    for (const FormatRow& row : kFormats)
        if (row.kind > ANIMATION_NONE && row.kind <= ANIMATION_SPRITE_BANK && !kinds.rows[row.kind])
            kinds.rows[row.kind] = &row;
    return kinds;
}

static const KindRows& Kinds()
{
    static const KindRows kinds = GatherKinds();
    return kinds;
}

const FormatRow* FormatForTimer(unsigned id)
{
    if (id == 0) return nullptr;
    for (const FormatRow* row : Kinds().rows)
        if (row && row->timerId == id) return row;
    return nullptr;
}

const FormatRow* FormatForKind(AnimationKind kind)
{
    if (kind <= ANIMATION_NONE || kind > ANIMATION_SPRITE_BANK) return nullptr;
    return Kinds().rows[kind];
}

int FirstOfItsExtension(const FormatRow& format, const FormatName& name)
{
    // Two descriptors may share one table of names: a name is told by its
    // descriptor and its place.
    for (const FormatRow& earlier : kFormats)
        for (const FormatName& other : earlier.names) {
            if (&earlier == &format && &other == &name) return 1;
            if (strcmp(other.extension, name.extension) == 0) return 0;
        }
    // A name of a descriptor outside the list.
    return 0;
}

const FormatName* TypedName(const char* extension)
{
    for (const FormatRow& format : kFormats)
        for (const FormatName& name : format.names)
            if (name.mimeType && strcmp(name.extension, extension) == 0) return &name;
    return nullptr;
}

// Appends text to out[0..size), keeping the terminating zero; *whole goes
// to 0 when it does not fit, and nothing more is appended once it has.
static void Append(char* out, size_t size, size_t* length, const char* text, int* whole)
{
    if (!*whole) return;
    size_t add = strlen(text);
    if (*length + add + 1 > size) {
        *whole = 0;
        return;
    }
    memcpy(out + *length, text, add + 1);
    *length += add;
}

// The names of format sharing all but the last letter with name.
static int NamesLike(const FormatRow& format, const FormatName& name)
{
    int like = 0;
    for (const FormatName& other : format.names)
        like += strlen(other.extension) == strlen(name.extension) &&
                strncmp(other.extension, name.extension, strlen(name.extension) - 1) == 0;
    return like;
}

// 1 when an earlier name of format shares all but the last letter with name.
static int EarlierNameLike(const FormatRow& format, const FormatName& name)
{
    for (const FormatName& other : format.names) {
        if (&other == &name) return 0;
        if (strlen(other.extension) == strlen(name.extension) &&
            strncmp(other.extension, name.extension, strlen(name.extension) - 1) == 0)
            return 1;
    }
    return 0;
}

int FormatDialogEntries(char* out, size_t size)
{
    if (size == 0) return 0;
    out[0] = 0;
    size_t length = 0;
    int whole = 1;
    for (const FormatRow& format : kFormats) {
        if (!format.dialogLabel || format.names.count == 0) continue;
        // The whole entry or none of it.
        char entry[256];
        size_t entryLength = 0;
        int fits = 1;
        Append(entry, sizeof entry, &entryLength, length ? "," : "", &fits);
        Append(entry, sizeof entry, &entryLength, format.dialogLabel, &fits);
        const char* separator = ",";
        for (const FormatName& name : format.names) {
            int grouped = NamesLike(format, name) >= 3;
            if (grouped && EarlierNameLike(format, name)) continue;
            char pattern[32];
            snprintf(pattern, sizeof pattern, grouped ? "%s*%.*s?" : "%s*%.*s", separator,
                     (int)strlen(name.extension) - grouped, name.extension);
            Append(entry, sizeof entry, &entryLength, pattern, &fits);
            separator = ";";
        }
        if (fits) Append(out, size, &length, entry, &whole);
        else whole = 0;
    }
    return whole;
}

int FormatExtensionList(char* out, size_t size)
{
    if (size == 0) return 0;
    out[0] = 0;
    size_t length = 0;
    int whole = 1;
    for (const FormatRow& format : kFormats)
        for (const FormatName& name : format.names) {
            if (!FirstOfItsExtension(format, name)) continue;
            if (length) Append(out, size, &length, ",", &whole);
            Append(out, size, &length, name.extension, &whole);
        }
    return whole;
}
