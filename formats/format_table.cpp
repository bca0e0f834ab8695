// The list of the format descriptors, and the lookups that route the
// animation timers to them.
#include "formats/format_table.h"

static const FormatRow* const kFormatRows[FORMAT_COUNT] = {
#define PIXMOOR_FORMAT(id, descriptor) &descriptor,
#include "formats/format_list.h"
#undef PIXMOOR_FORMAT
};

const FormatList kFormats = {kFormatRows};

const FormatRow* FormatForTimer(unsigned id)
{
    if (id == 0) return nullptr;
    for (const FormatRow& row : kFormats)
        if (row.timerId == id) return &row;
    return nullptr;
}

const FormatRow* FormatForKind(AnimationKind kind)
{
    if (kind == ANIMATION_NONE) return nullptr;
    for (const FormatRow& row : kFormats)
        if (row.kind == kind) return &row;
    return nullptr;
}
