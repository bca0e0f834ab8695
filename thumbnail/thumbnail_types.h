// The file types the thumbnailers answer for: every extension the program
// reads, each once, with the shared-mime-info type the MIME package gives
// it, made from the format descriptors. The Explorer handler registers
// itself for these extensions; the freedesktop entry and the MIME package
// name these types.
#pragma once

#include "formats/format_table.h"

struct ThumbnailType {
    const char* extension;  // lower case, with its dot
    const char* mimeType;
    const char* comment;  // the type's description in the MIME package
    TableOf<MagicMatch> magic;
};

// The types, in the order of the list of formats, then the packed files'
// own type; *count is their number.
const ThumbnailType* ThumbnailTypes(int* count);
