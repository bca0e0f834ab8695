// The thumbnail types, gathered from the format descriptors: each name of a
// format's files once, with the type of the first descriptor that gives
// one, then the name packers' files are given.
#include "thumbnail/thumbnail_types.h"

// Files packed whole by Pack-Ice, Atomik or Speedpacker, whatever they hold.
static const MagicMatch kPackedMagic[] = {
    {"string", 0, "ICE!"},
    {"string", 0, "Ice!"},
    {"string", 0, "ATM5"},
    {"string", 0, "SPv3"},
};
static const ThumbnailType kPackedType = {".pak", "application/x-atari-packed",
                                          "Atari ST packed file (Pack-Ice, Atomik, Speedpacker)", Table(kPackedMagic)};

enum { MOST_THUMBNAIL_TYPES = 128 };

struct TypeList {
    ThumbnailType types[MOST_THUMBNAIL_TYPES];
    int count = 0;
};

static TypeList GatherTypes()
{
    TypeList list;
    for (const FormatRow& format : kFormats)
        for (const FormatName& name : format.names) {
            const FormatName* typed = TypedName(name.extension);
            // A name that no descriptor gives a type has none to register.
            if (!FirstOfItsExtension(format, name) || !typed || list.count == MOST_THUMBNAIL_TYPES - 1) continue;
            list.types[list.count++] = ThumbnailType{typed->extension, typed->mimeType, typed->comment, typed->magic};
        }
    list.types[list.count++] = kPackedType;
    return list;
}

const ThumbnailType* ThumbnailTypes(int* count)
{
    static const TypeList list = GatherTypes();
    *count = list.count;
    return list.types;
}
