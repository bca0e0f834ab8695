// Opening disk images and archives, listing their files and reading one of
// them. The last container opened at each depth stays open, so that the
// files of one image, which the walk lists one after another, cost one
// reading of the image; an archive is read on from where the last file
// ended and opened anew only to go back.
#include "convert/containers.h"

#include <archive.h>
#include <archive_entry.h>
#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <memory>
#include <new>
#include <set>
#include <unordered_map>

#include "containers/fat12.h"
#include "containers/msa.h"
#include "containers/pasti.h"
#include "image/file_reader.h"

namespace {

enum ContainerKind { KIND_NONE, KIND_ST, KIND_MSA, KIND_PASTI, KIND_ARCHIVE };

// A file of a container as this code reaches it again.
struct Member {
    std::string name;     // its path inside this container
    uint64_t size;        // as its header states it
    int sizeStated;       // 1: the header states the size (a ZIP streamed without one does not)
    size_t source;        // disk: index in volume.files; archive: the header's number
    std::string failure;  // set: refused or unreadable
};

struct Container {
    std::string path;  // the walk's name of it
    ContainerKind kind;
    std::string description;
    FatVolume volume;
    std::vector<uint8_t> bytes;  // an archive inside another container, whole
    std::vector<Member> members;
    // members by name, and by name in lower case: the first of each, made
    // on the first look-up.
    std::unordered_map<std::string, size_t> byName, byLowerName;
    std::vector<std::string> problems;
    int inMemory;  // 1: read from bytes, else from the file at path
    struct stat file;  // the file's identity when it was opened (on disk only)
    archive* reader;
    size_t nextHeader;  // the header the reader would read next
    // The member read last: the loader, its refusal's reason and --info
    // read a file more than once, and an archive cannot go back cheaply.
    const Member* lastMember;
    std::vector<uint8_t> lastBytes;
    // Bytes inflated in this process, each member counted once, against
    // CONTAINER_TOTAL_CAP: what the headers state may be untrue.
    uint64_t inflated;
    std::vector<char> counted;
    Container()
        : kind(KIND_NONE), inMemory(0), file(), reader(nullptr), nextHeader(0), lastMember(nullptr), inflated(0)
    {
    }
    ~Container()
    {
        if (reader) archive_read_free(reader);
    }
};

// The container kept open at each depth.
std::unique_ptr<Container> openContainers[CONTAINER_MAX_DEPTH];

std::string LastPart(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ContainerKind KindOfName(const std::string& path)
{
    std::string name = LastPart(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return KIND_NONE;
    const char* extension = name.c_str() + dot + 1;
    if (strcasecmp(extension, "st") == 0) return KIND_ST;
    if (strcasecmp(extension, "msa") == 0) return KIND_MSA;
    if (strcasecmp(extension, "stx") == 0) return KIND_PASTI;
    if (strcasecmp(extension, "zip") == 0 || strcasecmp(extension, "lzh") == 0 || strcasecmp(extension, "lha") == 0)
        return KIND_ARCHIVE;
    return KIND_NONE;
}

std::string MiB(uint64_t bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}

// The name of an archive's entry made safe as a path below the output
// folder: "." parts and doubled slashes dropped. Returns 1, or 0 with
// *why when it would leave the folder (an absolute path, a drive, "..").
int CleanEntryName(const std::string& raw, std::string* clean, std::string* why)
{
    if (raw.empty()) return *why = "its name is empty", 0;
    if (raw[0] == '/' || raw[0] == '\\' || (raw.size() >= 2 && isalpha((unsigned char)raw[0]) && raw[1] == ':'))
        return *why = "its name is an absolute path, which would write outside the output folder", 0;
    clean->clear();
    size_t start = 0;
    while (start <= raw.size()) {
        size_t end = raw.find('/', start);
        if (end == std::string::npos) end = raw.size();
        std::string part = raw.substr(start, end - start);
        start = end + 1;
        // A DOS archive may part folders with '\': ".." between either
        // kind of separator is refused.
        std::string piece;
        for (size_t i = 0; i <= part.size(); i++) {
            if (i < part.size() && part[i] != '\\') {
                piece += part[i];
                continue;
            }
            if (piece == "..") return *why = "its name holds \"..\", which would write outside the output folder", 0;
            piece.clear();
        }
        if (part.empty() || part == ".") continue;
        if (!clean->empty()) *clean += '/';
        *clean += part;
    }
    if (clean->empty()) return *why = "its name is empty", 0;
    return 1;
}

std::string ArchiveError(archive* a, const char* fallback)
{
    const char* text = archive_error_string(a);
    std::string message = text && *text ? text : fallback;
    // Some of libarchive's texts end in a line break of their own.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message.empty() ? fallback : message;
}

// Opens c's archive from its start: the file at c->path, or c->bytes.
int OpenArchiveReader(Container* c, std::string* failure)
{
    if (c->reader) archive_read_free(c->reader);
    c->reader = archive_read_new();
    c->nextHeader = 0;
    if (!c->reader) return *failure = "libarchive could not start", 0;
    archive_read_support_format_zip(c->reader);
    archive_read_support_format_lha(c->reader);
    int status = c->inMemory ? archive_read_open_memory(c->reader, c->bytes.data(), c->bytes.size())
                             : archive_read_open_filename(c->reader, c->path.c_str(), 64 * 1024);
    if (status != ARCHIVE_OK) {
        *failure = "it is not an archive libarchive reads: " + ArchiveError(c->reader, "cannot open it");
        archive_read_free(c->reader);
        c->reader = nullptr;
        return 0;
    }
    return 1;
}

// Lists an archive's files; damage after some files leaves those listed.
int ListArchive(Container* c, std::string* failure)
{
    if (!OpenArchiveReader(c, failure)) return 0;
    uint64_t total = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(c->reader, &entry);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) {
            if (c->nextHeader == 0) {
                *failure = "it is not an archive libarchive reads: " + ArchiveError(c->reader, "no first entry");
                return 0;
            }
            c->problems.push_back("the archive is damaged after its entry " + std::to_string(c->nextHeader) + ": " +
                                  ArchiveError(c->reader, "its next entry cannot be read"));
            break;
        }
        size_t header = c->nextHeader++;
        const char* rawName = archive_entry_pathname(entry);
        Member m;
        m.source = header;
        m.sizeStated = archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0;
        m.size = m.sizeStated ? (uint64_t)archive_entry_size(entry) : 0;
        m.name = rawName ? rawName : "";
        mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR || (!m.name.empty() && m.name.back() == '/')) continue;
        std::string clean, why;
        if (!rawName) {
            m.name = "entry " + std::to_string(header);
            m.failure = "its name cannot be read";
        } else if (!CleanEntryName(m.name, &clean, &why)) {
            m.failure = why;
        } else if (type != AE_IFREG && type != 0) {
            m.name = clean;
            const char* target = archive_entry_symlink(entry);
            m.failure = target ? std::string("it is a link to ") + target + ", which is not followed"
                               : "it is not a plain file";
        } else if (archive_entry_is_encrypted(entry)) {
            m.name = clean;
            m.failure = "it is encrypted";
        } else {
            m.name = clean;
            if (m.size > CONTAINER_FILE_CAP) {
                m.failure = "it unpacks to " + std::to_string(m.size) + " bytes, more than the " + MiB(CONTAINER_FILE_CAP) +
                            " one file may";
            } else if (total + m.size > CONTAINER_TOTAL_CAP) {
                m.failure = "the archive's files before it already unpack to " + std::to_string(total) +
                            " bytes, and all together may unpack to " + MiB(CONTAINER_TOTAL_CAP);
            }
            total += m.size;
        }
        c->members.push_back(m);
        if (archive_read_data_skip(c->reader) < ARCHIVE_WARN) {
            c->problems.push_back("the archive is cut or damaged in its entry " + m.name + ": " +
                                  ArchiveError(c->reader, "its data cannot be read"));
            break;
        }
    }
    c->counted.assign(c->nextHeader, 0);
    int format = archive_format(c->reader) & ARCHIVE_FORMAT_BASE_MASK;
    c->description = format == ARCHIVE_FORMAT_ZIP ? "ZIP archive" : format == ARCHIVE_FORMAT_LHA ? "LZH archive" : "archive";
    // The reader stands at the end; the first read opens it anew.
    archive_read_free(c->reader);
    c->reader = nullptr;
    return 1;
}

// Reads the archive member m, going on from the reader's place when m lies
// ahead of it.
int ReadArchiveMember(Container* c, const Member& m, std::vector<uint8_t>* out, std::string* failure)
{
    if (!c->reader || c->nextHeader > m.source)
        if (!OpenArchiveReader(c, failure)) return 0;
    for (;;) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(c->reader, &entry);
        if (status < ARCHIVE_WARN || status == ARCHIVE_EOF) {
            *failure = "the archive cannot be read up to it: " + ArchiveError(c->reader, "it ends before");
            archive_read_free(c->reader);
            c->reader = nullptr;
            return 0;
        }
        if (c->nextHeader++ == m.source) break;
        archive_read_data_skip(c->reader);
    }
    out->clear();
    uint8_t block[64 * 1024];
    for (;;) {
        la_ssize_t n = archive_read_data(c->reader, block, sizeof block);
        if (n == 0) break;
        if (n < 0) {
            *failure = "cannot unpack it: " + ArchiveError(c->reader, "libarchive failed");
            out->clear();
            return 0;
        }
        uint64_t got = out->size() + (uint64_t)n;
        std::string why;
        if (m.sizeStated && got > m.size) {
            why = "it unpacks to more than the " + std::to_string(m.size) + " bytes its header states";
        } else if (got > CONTAINER_FILE_CAP) {
            why = "it unpacks to more than the " + MiB(CONTAINER_FILE_CAP) + " one file may";
        } else if (!c->counted[m.source] && c->inflated + got > CONTAINER_TOTAL_CAP) {
            why = "the archive's files before it unpacked to " + std::to_string(c->inflated) +
                       " bytes, and all together may unpack to " + MiB(CONTAINER_TOTAL_CAP);
        }
        if (!why.empty()) {
            *failure = why;
            out->clear();
            return 0;
        }
        out->insert(out->end(), block, block + n);
    }
    if (!c->counted[m.source]) c->inflated += out->size();
    c->counted[m.source] = 1;
    return 1;
}

std::string DiskDescription(const Container& c, const MsaHeader* msa, const PastiHeader* pasti)
{
    const FatGeometry& g = c.volume.geometry;
    std::string text = msa ? "MSA floppy image" : pasti ? "Pasti floppy image" : "floppy image";
    if (msa)
        text += " (tracks " + std::to_string(msa->firstTrack) + " to " + std::to_string(msa->lastTrack) + ", " +
                std::to_string(msa->sides) + " sides, " + std::to_string(msa->sectorsPerTrack) + " sectors a track)";
    if (pasti)
        text += " (version " + std::to_string(pasti->version) + ", revision " + std::to_string(pasti->revision) + ", " +
                std::to_string(pasti->trackRecords) + " track records)";
    text += ", FAT12: " + std::to_string(g.totalSectors) + " sectors of " + std::to_string(g.bytesPerSector) + " bytes, " +
            std::to_string(g.sectorsPerTrack) + " a track, " + std::to_string(g.sides) + " sides";
    return text;
}

// Opens a disk image from its file bytes.
int OpenDisk(Container* c, const uint8_t* data, size_t size, std::string* failure)
{
    SectorImage sectors;
    MsaHeader msa = {};
    PastiHeader pasti = {};
    std::vector<std::string> problems;
    if (c->kind == KIND_MSA) {
        if (!UnpackMsa(data, size, &msa, &sectors, &problems)) return *failure = problems[0], 0;
    } else if (c->kind == KIND_PASTI) {
        if (!UnpackPasti(data, size, &pasti, &sectors, &problems)) return *failure = problems[0], 0;
    } else {
        MakeRawSectorImage(data, size, &sectors);
    }
    if (!OpenFatVolume(&sectors, &c->volume)) {
        problems.insert(problems.end(), c->volume.problems.begin(), c->volume.problems.end());
        std::string all;
        for (const std::string& p : problems) all += (all.empty() ? "" : "; ") + p;
        *failure = all;
        return 0;
    }
    c->problems = problems;
    c->problems.insert(c->problems.end(), c->volume.problems.begin(), c->volume.problems.end());
    c->description =
        DiskDescription(*c, c->kind == KIND_MSA ? &msa : nullptr, c->kind == KIND_PASTI ? &pasti : nullptr);
    for (size_t i = 0; i < c->volume.files.size(); i++) {
        const FatFile& f = c->volume.files[i];
        Member m = {f.path, f.size, 1, i, f.problem};
        c->members.push_back(m);
    }
    return 1;
}

// A second member of a name already taken (an archive may hold two
// entries of one path) is named apart, "PIC (2).PI1", with the first
// number that names no member, so that each is read with its own bytes and
// gives an output of its own.
void NameTwinsApart(Container* c)
{
    std::set<std::string> names, used;
    for (const Member& m : c->members) names.insert(m.name);
    for (Member& m : c->members) {
        if (used.insert(m.name).second) continue;
        size_t slash = m.name.rfind('/'), dot = m.name.rfind('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
            dot = m.name.size();
        for (int n = 2;; n++) {
            std::string apart = m.name.substr(0, dot) + " (" + std::to_string(n) + ")" + m.name.substr(dot);
            if (names.count(apart) || used.count(apart)) continue;
            m.name = apart;
            used.insert(apart);
            break;
        }
    }
}

int OpenContainerMembers(const std::string& path, std::vector<uint8_t>* bytes, Container* c, std::string* failure);

// Opens the container named path: a file when bytes is null, else the
// bytes of a file inside another container. Returns 1, or 0 with *failure.
int OpenContainer(const std::string& path, std::vector<uint8_t>* bytes, Container* c, std::string* failure)
{
    if (!OpenContainerMembers(path, bytes, c, failure)) return 0;
    NameTwinsApart(c);
    return 1;
}

int OpenContainerMembers(const std::string& path, std::vector<uint8_t>* bytes, Container* c, std::string* failure)
{
    c->path = path;
    c->kind = KindOfName(path);
    if (c->kind == KIND_ARCHIVE) {
        if (bytes) {
            c->bytes.swap(*bytes);
            c->inMemory = 1;
        }
        return ListArchive(c, failure);
    }
    std::vector<uint8_t> own;
    if (!bytes) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) return *failure = std::string("cannot read it: ") + strerror(errno), 0;
        if ((uint64_t)st.st_size > DISK_IMAGE_CAP)
            return *failure = "at " + std::to_string((uint64_t)st.st_size) + " bytes it is larger than any floppy (" +
                              MiB(DISK_IMAGE_CAP) + " are read at most)",
                   0;
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!ReadWholeFile(path.c_str(), &data, &size)) return *failure = std::string("cannot read it: ") + strerror(errno), 0;
        own.assign(data, data + size);
        free(data);
        bytes = &own;
    }
    return OpenDisk(c, bytes->data(), bytes->size(), failure);
}

int ReadMember(Container* c, const Member& m, std::vector<uint8_t>* out, std::string* failure)
{
    if (!m.failure.empty()) return *failure = m.failure, 0;
    if (c->lastMember == &m) {
        *out = c->lastBytes;
        return 1;
    }
    int ok = c->kind == KIND_ARCHIVE ? ReadArchiveMember(c, m, out, failure)
                                     : ReadFatFile(c->volume, c->volume.files[m.source], out, failure);
    c->lastMember = ok ? &m : nullptr;
    if (ok) c->lastBytes = *out;
    return ok;
}

// The container named path at depth (0: a file on disk), opened now or
// kept from before. Null with *failure when it cannot be opened.
Container* ReachContainer(const std::string& path, int depth, Container* outer, const Member* inOuter,
                          std::string* failure)
{
    std::unique_ptr<Container>& kept = openContainers[depth];
    struct stat st = {};
    // A file kept open is used again only while it is the same, unchanged.
    if (!outer && stat(path.c_str(), &st) != 0) st = {};
    if (kept && kept->path == path &&
        (outer || (kept->file.st_ino == st.st_ino && kept->file.st_dev == st.st_dev && kept->file.st_size == st.st_size &&
                   kept->file.st_mtim.tv_sec == st.st_mtim.tv_sec && kept->file.st_mtim.tv_nsec == st.st_mtim.tv_nsec)))
        return kept.get();
    for (int d = depth; d < CONTAINER_MAX_DEPTH; d++) openContainers[d].reset();
    std::unique_ptr<Container> c(new Container);
    std::vector<uint8_t> bytes;
    if (outer && !ReadMember(outer, *inOuter, &bytes, failure)) return nullptr;
    if (!OpenContainer(path, outer ? &bytes : nullptr, c.get(), failure)) return nullptr;
    c->file = st;
    kept = std::move(c);
    return kept.get();
}

std::string LowerCase(std::string text)
{
    for (char& ch : text) ch = (char)tolower((unsigned char)ch);
    return text;
}

// The first member of this name (in any letter case with anyCase), found
// through the container's index so that a walk over all members is linear.
const Member* FindMember(Container& c, const std::string& name, int anyCase)
{
    if (c.byName.empty() && !c.members.empty())
        for (size_t i = 0; i < c.members.size(); i++) {
            c.byName.emplace(c.members[i].name, i);
            c.byLowerName.emplace(LowerCase(c.members[i].name), i);
        }
    auto exact = c.byName.find(name);
    if (exact != c.byName.end()) return &c.members[exact->second];
    if (!anyCase) return nullptr;
    auto any = c.byLowerName.find(LowerCase(name));
    return any != c.byLowerName.end() ? &c.members[any->second] : nullptr;
}

// Where the outermost container in path ends (the length of its path), 0
// when path lies in none: the first part named like a container that is a
// file on disk.
size_t OuterContainerEnd(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (KindOfName(prefix) == KIND_NONE) continue;
        struct stat st;
        if (stat(prefix.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return slash;
    }
    return 0;
}

// The folders that short names inside containers stand for (see
// ShortContainerName), by number.
std::vector<std::string> shortFolders;
std::unordered_map<std::string, size_t> shortFolderNumbers;
const char kShortMark = '\x01';

// path with a short name's mark replaced by the folder it stands for.
std::string LongContainerName(const std::string& path)
{
    if (path.empty() || path[0] != kShortMark) return path;
    size_t slash = path.find('/');
    if (slash == std::string::npos || slash < 2) return path;
    size_t number = 0;
    for (size_t i = 1; i < slash; i++) {
        if (path[i] < '0' || path[i] > '9') return path;
        number = number * 10 + (size_t)(path[i] - '0');
    }
    return number < shortFolders.size() ? shortFolders[number] + path.substr(slash) : path;
}

int ReadInContainers(const std::string& shortPath, int anyCase, std::vector<uint8_t>* bytes, std::string* failure)
{
    std::string path = LongContainerName(shortPath);
    size_t end = OuterContainerEnd(path);
    if (end == 0) return -1;
    Container* c = ReachContainer(path.substr(0, end), 0, nullptr, nullptr, failure);
    if (!c) return 0;
    std::string rest = path.substr(end + 1);
    if (const Member* m = FindMember(*c, rest, anyCase)) return ReadMember(c, *m, bytes, failure);
    // A file of a container inside: the longest member that is one.
    for (size_t slash = rest.rfind('/'); slash != std::string::npos && slash > 0; slash = rest.rfind('/', slash - 1)) {
        std::string innerName = rest.substr(0, slash);
        const Member* holder = KindOfName(innerName) != KIND_NONE ? FindMember(*c, innerName, anyCase) : nullptr;
        if (!holder) continue;
        Container* inner = ReachContainer(c->path + "/" + holder->name, 1, c, holder, failure);
        if (!inner) return 0;
        if (const Member* m = FindMember(*inner, rest.substr(slash + 1), anyCase)) return ReadMember(inner, *m, bytes, failure);
        break;
    }
    *failure = "no such file in " + c->path;
    return 0;
}

void AddMembers(const Container& c, const std::string& prefix, int depth, ContainerListing* listing)
{
    for (const std::string& p : c.problems) listing->problems.push_back(depth ? prefix.substr(0, prefix.size() - 1) + ": " + p : p);
    for (const Member& m : c.members) {
        ContainerItem item = {prefix + m.name, m.size, 0, m.failure};
        if (m.failure.empty() && depth + 1 >= CONTAINER_MAX_DEPTH && KindOfName(m.name) != KIND_NONE)
            item.failure = "a disk image or archive inside " + std::to_string(depth + 1) +
                           " others, which is not opened (those inside one other are)";
        if (m.failure.empty() && depth + 1 < CONTAINER_MAX_DEPTH && KindOfName(m.name) != KIND_NONE) {
            item.isContainer = 1;
            std::string failure;
            Container* inner = ReachContainer(c.path + "/" + m.name, depth + 1, const_cast<Container*>(&c), &m, &failure);
            if (!inner) {
                item.failure = failure;
                listing->items.push_back(item);
                continue;
            }
            listing->items.push_back(item);
            AddMembers(*inner, prefix + m.name + "/", depth + 1, listing);
            continue;
        }
        listing->items.push_back(item);
    }
}

}  // namespace

int IsContainerName(const std::string& path)
{
    return KindOfName(path) != KIND_NONE;
}

int ListContainer(const std::string& path, ContainerListing* listing)
{
    listing->description.clear();
    listing->items.clear();
    listing->problems.clear();
    std::string failure;
    // Memory that runs out fails this container alone, never the run.
    try {
        Container* c = ReachContainer(path, 0, nullptr, nullptr, &failure);
        if (!c) {
            listing->problems.push_back(failure);
            return 0;
        }
        listing->description = c->description;
        AddMembers(*c, "", 0, listing);
        return 1;
    } catch (const std::bad_alloc&) {
        CloseContainers();
        listing->items = std::vector<ContainerItem>();
        listing->problems.assign(1, "out of memory while its files were listed");
        return 0;
    }
}

int ReadContainerPath(const std::string& path, std::vector<uint8_t>* bytes, std::string* failure)
{
    try {
        return ReadInContainers(path, 0, bytes, failure);
    } catch (const std::bad_alloc&) {
        CloseContainers();
        *failure = "out of memory while it was read";
        return 0;
    }
}

int ContainerFileSource(const char* path, int anyCase, uint8_t** data, uint32_t* size)
{
    std::vector<uint8_t> bytes;
    std::string failure;
    int found = ReadInContainers(path, anyCase, &bytes, &failure);
    if (found <= 0) return found < 0 ? 0 : -1;
    uint8_t* block = (uint8_t*)malloc(bytes.size() + 1);
    if (!block) return -1;
    if (!bytes.empty()) memcpy(block, bytes.data(), bytes.size());
    *data = block;
    *size = (uint32_t)bytes.size();
    return 1;
}

std::string ShortContainerName(const std::string& path)
{
    if (OuterContainerEnd(path) == 0) return path;
    size_t slash = path.rfind('/');
    std::string folder = path.substr(0, slash);
    auto known = shortFolderNumbers.emplace(folder, shortFolders.size());
    if (known.second) shortFolders.push_back(folder);
    return kShortMark + std::to_string(known.first->second) + path.substr(slash);
}

size_t FolderEnd(const std::string& path)
{
    size_t end = OuterContainerEnd(path);
    if (end == 0) return path.rfind('/');
    size_t slash = path.rfind('/', end - 1);
    return slash;
}

void CloseContainers()
{
    for (int d = 0; d < CONTAINER_MAX_DEPTH; d++) openContainers[d].reset();
}
