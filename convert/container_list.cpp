// Listing containers through the loader's rule table.
#include "convert/container_list.h"

#include <stdlib.h>

#include <vector>

#include "convert/containers.h"
#include "convert/convert_file.h"
#include "formats/format_table.h"
#include "formats/loader.h"
#include "unpack/unpack.h"

// name as every message of the converter writes one: control bytes, bytes
// that are no part of UTF-8 and backslashes escaped, so that one file is
// one line and the escapes can be told from the name.
static std::string EscapedName(const std::string& name)
{
    return EscapeForMessage(name);
}

// What the loader would do with the file at path inside a container.
static std::string LoaderDecision(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::string failure;
    if (ReadContainerPath(path, &bytes, &failure) <= 0) return "cannot be read: " + failure;
    std::string lower = path;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    // A packed file is unpacked first, as the loader does.
    uint8_t* unpacked = nullptr;
    uint32_t unpackedSize = 0, usedSize = 0;
    const PackerRow* packer = nullptr;
    UnpackResult result = UnpackFile(bytes.data(), (uint32_t)bytes.size(), &unpacked, &unpackedSize, &packer);
    std::string packed = packer ? std::string(packer->name) + " packed, " : std::string();
    if (packer && result != UNPACK_DONE) return packed + "refused: it does not unpack";
    LoadChoice choice = result == UNPACK_DONE ? ChooseUnpackedLoadRule(lower.c_str(), unpacked, unpackedSize, &usedSize)
                                              : ChooseLoadRule(lower.c_str(), bytes.data(), (uint32_t)bytes.size());
    free(unpacked);
    if (choice.format) return packed + choice.format->name;
    if (choice.statusText) return packed + "refused: " + choice.statusText;
    if (choice.signatureFailed) return packed + "refused: its name says a format whose signature it lacks";
    return packed + "refused: no format of the loader takes this name and size";
}

int PrintContainerList(const std::string& path, FILE* out)
{
    if (!IsContainerName(path)) {
        fprintf(stderr,
                "pixmoor-convert: %s: not named like a disk image or archive (.st, .msa, .stx, .zip, .lzh, .lha)\n",
                EscapedName(path).c_str());
        return 0;
    }
    ContainerListing listing;
    if (!ListContainer(path, &listing)) {
        fprintf(stderr, "pixmoor-convert: %s: cannot be opened: %s\n", EscapedName(path).c_str(),
                EscapedName(listing.problems[0]).c_str());
        return 0;
    }
    fprintf(out, "%s: %s, %zu files\n", EscapedName(path).c_str(), listing.description.c_str(), listing.items.size());
    for (const ContainerItem& item : listing.items) {
        std::string what = !item.failure.empty() ? "cannot be read: " + item.failure
                           : item.isContainer    ? std::string("opened, its files follow")
                                                 : LoaderDecision(path + "/" + item.inner);
        fprintf(out, "%10llu  %s  %s\n", (unsigned long long)item.size, EscapedName(item.inner).c_str(),
                EscapedName(what).c_str());
    }
    for (const std::string& problem : listing.problems)
        fprintf(stderr, "pixmoor-convert: %s: damaged: %s\n", EscapedName(path).c_str(), EscapedName(problem).c_str());
    return listing.problems.empty();
}
