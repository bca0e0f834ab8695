// pixmoor-mime-package: writes the shared-mime-info package of the types
// the thumbnailer answers for, made from the format descriptors, so that
// it always names every type the program reads. Run by the build.
//   pixmoor-mime-package OUT.xml
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "thumbnail/thumbnail_types.h"

static std::string Upper(const char* text)
{
    std::string upper = text;
    for (char& c : upper) c = (char)toupper((unsigned char)c);
    return upper;
}

// The package: one block per type, in the order its first extension comes,
// with every extension of the type in both letter cases.
static std::string MimePackage()
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- The Atari ST (and MacPaint) picture and animation types Pixmoor reads.\n"
        "     Installed as share/mime/packages/pixmoor.xml; update-mime-database\n"
        "     merges it with the types other packages define under the same names.\n"
        "     Every extension is given in both letter cases: ST disks hold upper-case\n"
        "     names. Magic is given where the format starts with a signature.\n"
        "     Made by pixmoor-mime-package from the program's format descriptors. -->\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    int count;
    const ThumbnailType* types = ThumbnailTypes(&count);
    for (int i = 0; i < count; i++) {
        const ThumbnailType& type = types[i];
        int seen = 0;
        for (int j = 0; j < i; j++) seen |= strcmp(types[j].mimeType, type.mimeType) == 0;
        if (seen) continue;
        xml += "  <mime-type type=\"" + std::string(type.mimeType) + "\">\n";
        xml += "    <comment>" + std::string(type.comment) + "</comment>\n";
        for (int j = i; j < count; j++) {
            if (strcmp(types[j].mimeType, type.mimeType) != 0) continue;
            xml += "    <glob pattern=\"*" + std::string(types[j].extension) + "\"/>\n";
            xml += "    <glob pattern=\"*" + Upper(types[j].extension) + "\"/>\n";
        }
        if (type.magic.count) {
            xml += "    <magic priority=\"50\">\n";
            for (const MagicMatch& match : type.magic)
                xml += "      <match type=\"" + std::string(match.type) + "\" offset=\"" +
                       std::to_string(match.offset) + "\" value=\"" + match.value + "\"/>\n";
            xml += "    </magic>\n";
        }
        xml += "  </mime-type>\n";
    }
    return xml + "</mime-info>\n";
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: pixmoor-mime-package OUT.xml\n");
        return 2;
    }
    std::string xml = MimePackage();
    FILE* out = fopen(argv[1], "wb");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    int written = fwrite(xml.data(), 1, xml.size(), out) == xml.size();
    if (fclose(out) != 0) written = 0;
    if (!written) {
        fprintf(stderr, "pixmoor-mime-package: could not write %s\n", argv[1]);
        remove(argv[1]);
        return 1;
    }
    return 0;
}
