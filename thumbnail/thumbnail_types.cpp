// The thumbnail types, gathered from the format descriptors: each name of a
// format's files once, with the type of the first descriptor that gives
// one, then the name packers' files are given.
#include "thumbnail/thumbnail_types.h"

#include <vector>

// Files packed whole by Pack-Ice, Atomik or Speedpacker, whatever they hold.
static const MagicMatch kPackedMagic[] = {
    {"string", 0, "ICE!"},
    {"string", 0, "Ice!"},
    {"string", 0, "ATM5"},
    {"string", 0, "SPv3"},
};
static const ThumbnailType kPackedType = {".pak", "application/x-atari-packed",
                                          "Atari ST packed file (Pack-Ice, Atomik, Speedpacker)", Table(kPackedMagic)};

// Every name of every format once (a list of any length), then the
// packers' name.
static std::vector<ThumbnailType> GatherTypes()
{
    std::vector<ThumbnailType> list;
    for (const FormatRow& format : kFormats)
        for (const FormatName& name : format.names) {
            const FormatName* typed = TypedName(name.extension);
            // A name that no descriptor gives a type has none to register.
            if (!FirstOfItsExtension(format, name) || !typed) continue;
            list.push_back(ThumbnailType{typed->extension, typed->mimeType, typed->comment, typed->magic});
        }
    list.push_back(kPackedType);
    return list;
}

const ThumbnailType* ThumbnailTypes(int* count)
{
    static const std::vector<ThumbnailType> list = GatherTypes();
    *count = (int)list.size();
    return list.data();
}
