// Reading FAT12 floppy disks: the geometry, the directory tree and the
// cluster chains of files.
#include "containers/fat12.h"

#include <ctype.h>
#include <string.h>

enum {
    DIR_ENTRY_BYTES = 32,
    FAT12_MAX_CLUSTERS = 4084,  // more clusters make a FAT16 disk
    FAT_END_OF_CHAIN = 0xFF8,
    FAT_BAD_CLUSTER = 0xFF7,
    ATTR_VOLUME = 0x08,
    ATTR_FOLDER = 0x10,
    ATTR_LONG_NAME = 0x0F,
    MAX_FOLDER_DEPTH = 32,
    // Entries (files and folders) one disk may give. A 2.88 MB floppy has
    // 5760 sectors; TOS folders hold tens or hundreds of files. A disk
    // whose folders are cross-linked could otherwise give an entry for
    // every 32 bytes of it many times over.
    FAT_MOST_ENTRIES = 16384,
};

// What a cluster is, as the walk of the folders finds it.
enum ClusterUse : uint8_t { CLUSTER_FREE, CLUSTER_OF_FOLDER };

static uint32_t Le16(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

static uint32_t Le32(const uint8_t* p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

static int PowerOfTwo(uint32_t v)
{
    return v && !(v & (v - 1));
}

int ReadFatGeometry(const SectorImage& image, FatGeometry* g, std::string* problem)
{
    memset(g, 0, sizeof *g);
    if (image.bytes.size() < 32 || !SectorBytesHeld(image, 0, 32)) {
        *problem = "the image holds no boot sector";
        return 0;
    }
    const uint8_t* boot = image.bytes.data();
    g->bytesPerSector = Le16(boot + 11);
    g->sectorsPerCluster = boot[13];
    g->reservedSectors = Le16(boot + 14);
    // TOS takes the first FAT to follow the boot sector whatever this field
    // says, and some disks' boot sectors give 0 here: read them as TOS does.
    if (g->reservedSectors == 0) g->reservedSectors = 1;
    g->fatCount = boot[16];
    g->rootEntries = Le16(boot + 17);
    g->totalSectors = Le16(boot + 19);
    g->sectorsPerFat = Le16(boot + 22);
    g->sectorsPerTrack = Le16(boot + 24);
    g->sides = Le16(boot + 26);
    // Disks formatted elsewhere give a 32-bit sector count at 32 instead.
    if (g->totalSectors == 0 && image.bytes.size() >= 36) g->totalSectors = Le32(boot + 32);
    if (g->bytesPerSector < 128 || g->bytesPerSector > 4096 || !PowerOfTwo(g->bytesPerSector) ||
        !PowerOfTwo(g->sectorsPerCluster) || g->sectorsPerCluster > 128 || g->reservedSectors < 1 ||
        g->fatCount < 1 || g->fatCount > 4 || g->rootEntries < 1 || g->sectorsPerFat < 1 || g->totalSectors < 1) {
        *problem = "its boot sector gives no FAT geometry (" + std::to_string(g->bytesPerSector) + " bytes per sector, " +
                   std::to_string(g->sectorsPerCluster) + " per cluster, " + std::to_string(g->fatCount) + " FATs of " +
                   std::to_string(g->sectorsPerFat) + " sectors, " + std::to_string(g->totalSectors) + " sectors)";
        return 0;
    }
    uint64_t bps = g->bytesPerSector;
    uint64_t rootSectors = ((uint64_t)g->rootEntries * DIR_ENTRY_BYTES + bps - 1) / bps;
    uint64_t dataSector = g->reservedSectors + (uint64_t)g->fatCount * g->sectorsPerFat + rootSectors;
    if (dataSector >= g->totalSectors) {
        *problem = "its boot sector leaves no room for data (" + std::to_string(g->totalSectors) + " sectors, data from " +
                   std::to_string(dataSector) + ")";
        return 0;
    }
    g->fatStart = (uint32_t)(g->reservedSectors * bps);
    g->rootStart = (uint32_t)((g->reservedSectors + (uint64_t)g->fatCount * g->sectorsPerFat) * bps);
    g->dataStart = (uint32_t)(dataSector * bps);
    g->clusterBytes = (uint32_t)(g->sectorsPerCluster * bps);
    g->clusterCount = (uint32_t)((g->totalSectors - dataSector) / g->sectorsPerCluster);
    if (g->clusterCount > FAT12_MAX_CLUSTERS) {
        *problem = "its boot sector gives " + std::to_string(g->clusterCount) + " clusters, too many for FAT12";
        return 0;
    }
    // The FAT must have an entry for every cluster.
    if ((uint64_t)g->sectorsPerFat * bps * 2 / 3 < (uint64_t)g->clusterCount + 2) {
        *problem = "its FAT of " + std::to_string(g->sectorsPerFat) + " sectors cannot map its " +
                   std::to_string(g->clusterCount) + " clusters";
        return 0;
    }
    return 1;
}

// The FAT entry of cluster n, from the first copy that holds it. Returns 1,
// or 0 when no copy of the FAT holds it.
static int FatEntry(const FatVolume& v, uint32_t n, uint32_t* value)
{
    const FatGeometry& g = v.geometry;
    size_t offset = (size_t)n * 3 / 2;
    for (uint32_t copy = 0; copy < g.fatCount; copy++) {
        size_t at = g.fatStart + (size_t)copy * g.sectorsPerFat * g.bytesPerSector + offset;
        if (!SectorBytesHeld(v.image, at, 2)) continue;
        uint32_t pair = Le16(&v.image.bytes[at]);
        *value = n & 1 ? pair >> 4 : pair & 0xFFF;
        return 1;
    }
    return 0;
}

static size_t ClusterOffset(const FatGeometry& g, uint32_t cluster)
{
    return g.dataStart + (size_t)(cluster - 2) * g.clusterBytes;
}

static int ClusterInDisk(const FatGeometry& g, uint32_t cluster)
{
    return cluster >= 2 && cluster < g.clusterCount + 2;
}

// The clusters of the chain from first, at most limit of them. Returns 1;
// 0 with *problem when the chain loops, breaks or leaves the disk before
// its end (the clusters walked so far stay in *chain).
static int WalkChain(const FatVolume& v, uint32_t first, size_t limit, std::vector<uint32_t>* chain,
                     std::string* problem)
{
    const FatGeometry& g = v.geometry;
    std::vector<uint8_t> seen(g.clusterCount + 2, 0);
    chain->clear();
    uint32_t cluster = first;
    while (chain->size() < limit) {
        if (!ClusterInDisk(g, cluster)) {
            *problem = "its cluster chain leaves the disk at cluster " + std::to_string(cluster);
            return 0;
        }
        if (seen[cluster]) {
            *problem = "its cluster chain loops back to cluster " + std::to_string(cluster);
            return 0;
        }
        seen[cluster] = 1;
        chain->push_back(cluster);
        uint32_t next;
        if (!FatEntry(v, cluster, &next)) {
            *problem = "the FAT entry of its cluster " + std::to_string(cluster) + " is not in the image";
            return 0;
        }
        if (next >= FAT_END_OF_CHAIN) return 1;
        if (next == 0 || next == FAT_BAD_CLUSTER) {
            *problem = "its cluster chain breaks at cluster " + std::to_string(cluster) + " (FAT entry " +
                       std::to_string(next) + ")";
            return 0;
        }
        cluster = next;
    }
    return 1;
}

// TOS takes '/' in a name; on this side it would part folders, so it
// becomes '\', as mtools writes it. A NUL byte cannot be in a path.
static void MakePathSafe(std::string* name)
{
    for (char& c : *name)
        if (c == '/') c = '\\';
        else if (c == 0) c = '_';
}

static std::string EntryName(const uint8_t* entry)
{
    std::string base((const char*)entry, 8), extension((const char*)entry + 8, 3);
    if ((uint8_t)base[0] == 0x05) base[0] = (char)0xE5;  // a name that starts with 0xE5 is stored so
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!extension.empty() && extension.back() == ' ') extension.pop_back();
    // Windows NT marks names it showed in lower case in byte 12.
    for (char& c : base)
        if (entry[12] & 0x08) c = (char)tolower((unsigned char)c);
    for (char& c : extension)
        if (entry[12] & 0x10) c = (char)tolower((unsigned char)c);
    std::string name = extension.empty() ? base : base + "." + extension;
    MakePathSafe(&name);
    return name;
}

// A long name (VFAT, as disks written on a PC carry) gathered from the
// entries before a short one: 13 UTF-16 characters in each, the last part
// first, each with its number and the short name's checksum.
struct LongName {
    std::vector<uint16_t> units;
    int expected;  // the number of the entry wanted next, 0: none under way
    uint8_t checksum;
};

static void TakeLongNamePart(LongName* n, const uint8_t* e)
{
    static const int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    int order = e[0] & 0x1F;
    if (e[0] & 0x40) {
        n->units.assign((size_t)order * 13, 0xFFFF);
        n->expected = order;
        n->checksum = e[13];
    }
    if (order == 0 || order != n->expected || e[13] != n->checksum) {
        n->expected = 0;
        return;
    }
    for (int i = 0; i < 13; i++) n->units[(size_t)(order - 1) * 13 + i] = (uint16_t)Le16(e + kOffsets[i]);
    n->expected = order - 1;
}

// The long name for the short entry e, as UTF-8; empty when none stands
// whole before it.
static std::string FinishLongName(LongName* n, const uint8_t* e)
{
    int whole = n->expected == 0 && !n->units.empty();
    std::vector<uint16_t> units;
    units.swap(n->units);
    n->expected = 0;
    uint8_t sum = 0;
    for (int i = 0; i < 11; i++) sum = (uint8_t)(((sum & 1) << 7) + (sum >> 1) + e[i]);
    if (!whole || sum != n->checksum) return std::string();
    std::string name;
    for (size_t i = 0; i < units.size() && units[i] != 0 && units[i] != 0xFFFF; i++) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = '_';
        if (c < 0x80) {
            name += (char)c;
        } else if (c < 0x800) {
            name += (char)(0xC0 | c >> 6);
            name += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            name += (char)(0xE0 | c >> 12);
            name += (char)(0x80 | ((c >> 6) & 0x3F));
            name += (char)(0x80 | (c & 0x3F));
        } else {
            name += (char)(0xF0 | c >> 18);
            name += (char)(0x80 | ((c >> 12) & 0x3F));
            name += (char)(0x80 | ((c >> 6) & 0x3F));
            name += (char)(0x80 | (c & 0x3F));
        }
    }
    MakePathSafe(&name);
    if (name == "." || name == "..") return std::string();
    return name;
}

struct FolderWalk {
    FatVolume* volume;
    std::vector<uint8_t> use;        // ClusterUse of each cluster
    std::vector<std::string> owner;  // the folder a cluster of a folder belongs to
    size_t entries;                  // files and folders listed
};

// 1 while the disk may give another entry; names the bound once.
static int RoomForEntry(FolderWalk* walk)
{
    if (walk->entries++ < FAT_MOST_ENTRIES) return 1;
    if (walk->entries == FAT_MOST_ENTRIES + 1)
        walk->volume->problems.push_back("the disk gives more than " + std::to_string(FAT_MOST_ENTRIES) +
                                         " files and folders, more than any floppy holds: the rest are left out");
    return 0;
}

static void ListFolder(FolderWalk* walk, const std::vector<uint8_t>& entries, const std::string& prefix, int depth);

// Lists the folder whose chain starts at cluster, named path.
static void ListSubfolder(FolderWalk* walk, uint32_t cluster, const std::string& path, int depth)
{
    FatVolume& v = *walk->volume;
    const FatGeometry& g = v.geometry;
    if (depth >= MAX_FOLDER_DEPTH) {
        v.problems.push_back("folder " + path + " lies deeper than " + std::to_string(MAX_FOLDER_DEPTH) + " folders");
        return;
    }
    if (!ClusterInDisk(g, cluster)) {
        v.problems.push_back("folder " + path + " starts outside the disk, at cluster " + std::to_string(cluster));
        return;
    }
    if (walk->use[cluster] == CLUSTER_OF_FOLDER) {
        v.problems.push_back(walk->owner[cluster] == path
                                 ? "folder " + path + " is a folder seen before (cluster " + std::to_string(cluster) + ")"
                                 : "folder " + path + " starts in a cluster of folder " + walk->owner[cluster] +
                                       " (cluster " + std::to_string(cluster) + "): the folders are cross-linked");
        return;
    }
    std::vector<uint32_t> chain;
    std::string problem;
    if (!WalkChain(v, cluster, g.clusterCount, &chain, &problem)) v.problems.push_back("folder " + path + ": " + problem);
    // A cluster belongs to one folder: a chain that runs into another
    // folder's clusters is cut there.
    for (size_t i = 0; i < chain.size(); i++) {
        uint32_t c = chain[i];
        if (walk->use[c] == CLUSTER_OF_FOLDER) {
            v.problems.push_back("folder " + path + " runs at cluster " + std::to_string(c) + " into folder " +
                                 walk->owner[c] + ": the folders are cross-linked, its entries from there are left out");
            chain.resize(i);
            break;
        }
        walk->use[c] = CLUSTER_OF_FOLDER;
        walk->owner[c] = path;
    }
    std::vector<uint8_t> entries;
    for (uint32_t c : chain) {
        size_t at = ClusterOffset(g, c);
        if (!SectorBytesHeld(v.image, at, g.clusterBytes)) {
            v.problems.push_back("folder " + path + ": its cluster " + std::to_string(c) + " is not in the image");
            break;
        }
        entries.insert(entries.end(), v.image.bytes.begin() + at, v.image.bytes.begin() + at + g.clusterBytes);
    }
    ListFolder(walk, entries, path + "/", depth + 1);
}

// Lists the 32-byte entries of one folder; prefix is its path with '/'.
static void ListFolder(FolderWalk* walk, const std::vector<uint8_t>& entries, const std::string& prefix, int depth)
{
    FatVolume& v = *walk->volume;
    LongName longName = {std::vector<uint16_t>(), 0, 0};
    for (size_t at = 0; at + DIR_ENTRY_BYTES <= entries.size(); at += DIR_ENTRY_BYTES) {
        const uint8_t* e = &entries[at];
        if (e[0] == 0x00) break;  // no entries follow
        if (e[0] == 0xE5) {       // deleted
            longName.units.clear();
            continue;
        }
        uint8_t attributes = e[11];
        if (attributes == ATTR_LONG_NAME) {
            TakeLongNamePart(&longName, e);
            continue;
        }
        std::string longText = FinishLongName(&longName, e);
        if (attributes & ATTR_VOLUME) continue;
        std::string name = EntryName(e);
        if (name == "." || name == "..") continue;
        if (!longText.empty()) name = longText;
        uint32_t cluster = Le16(e + 26);
        if (name.empty()) {
            v.problems.push_back("an entry of " + (prefix.empty() ? std::string("the root folder") : "folder " + prefix) +
                                 " has no name");
            continue;
        }
        if (!RoomForEntry(walk)) return;
        if (attributes & ATTR_FOLDER) {
            ListSubfolder(walk, cluster, prefix + name, depth);
            continue;
        }
        v.files.push_back(FatFile{prefix + name, Le32(e + 28), cluster, std::string()});
    }
}

// A file whose chain runs into a folder's clusters is cross-linked with it:
// its bytes are that folder's entries, or the folder's entries are its
// bytes, and it is not read.
static void MarkFilesInFolders(const FolderWalk& walk)
{
    const FatVolume& v = *walk.volume;
    const FatGeometry& g = v.geometry;
    for (FatFile& file : walk.volume->files) {
        size_t needed = ((size_t)file.size + g.clusterBytes - 1) / g.clusterBytes;
        if (needed > g.clusterCount) continue;  // the read names what is wrong
        std::vector<uint32_t> chain;
        std::string problem;
        WalkChain(v, file.firstCluster, needed, &chain, &problem);
        for (uint32_t c : chain)
            if (walk.use[c] == CLUSTER_OF_FOLDER) {
                file.problem = "its cluster " + std::to_string(c) + " is one of folder " + walk.owner[c] +
                               ": the file and the folder are cross-linked";
                break;
            }
    }
}

int OpenFatVolume(SectorImage* image, FatVolume* volume)
{
    volume->image.bytes.swap(image->bytes);
    volume->image.held.swap(image->held);
    volume->files.clear();
    volume->problems.clear();
    std::string problem;
    if (!ReadFatGeometry(volume->image, &volume->geometry, &problem)) {
        volume->problems.push_back(problem);
        return 0;
    }
    const FatGeometry& g = volume->geometry;
    uint64_t diskBytes = (uint64_t)g.totalSectors * g.bytesPerSector;
    if (volume->image.bytes.size() < diskBytes)
        volume->problems.push_back("the image is cut: it holds " + std::to_string(volume->image.bytes.size()) +
                                   " of the disk's " + std::to_string(diskBytes) + " bytes");
    FolderWalk walk = {volume, std::vector<uint8_t>(g.clusterCount + 2, CLUSTER_FREE),
                       std::vector<std::string>(g.clusterCount + 2), 0};
    std::vector<uint8_t> root;
    size_t rootBytes = (size_t)g.rootEntries * DIR_ENTRY_BYTES;
    for (size_t at = 0; at < rootBytes; at += g.bytesPerSector) {
        size_t length = rootBytes - at < g.bytesPerSector ? rootBytes - at : g.bytesPerSector;
        if (!SectorBytesHeld(volume->image, g.rootStart + at, length)) {
            volume->problems.push_back("the root folder's sector " + std::to_string((g.rootStart + at) / g.bytesPerSector) +
                                       " is not in the image");
            break;
        }
        root.insert(root.end(), volume->image.bytes.begin() + g.rootStart + at,
                    volume->image.bytes.begin() + g.rootStart + at + length);
    }
    ListFolder(&walk, root, "", 0);
    MarkFilesInFolders(walk);
    return 1;
}

int ReadFatFile(const FatVolume& v, const FatFile& file, std::vector<uint8_t>* out, std::string* problem)
{
    const FatGeometry& g = v.geometry;
    out->clear();
    if (!file.problem.empty()) return *problem = file.problem, 0;
    if (file.size == 0) return 1;
    size_t needed = (file.size + (size_t)g.clusterBytes - 1) / g.clusterBytes;
    if (needed > g.clusterCount) {
        *problem = "its size of " + std::to_string(file.size) + " bytes is more than the disk holds";
        return 0;
    }
    std::vector<uint32_t> chain;
    std::string walkProblem;
    int whole = WalkChain(v, file.firstCluster, needed, &chain, &walkProblem);
    if (whole && chain.size() < needed) {
        walkProblem = "its cluster chain ends after " + std::to_string(chain.size() * g.clusterBytes) + " of its " +
                      std::to_string(file.size) + " bytes";
        whole = 0;
    }
    if (!whole) {
        *problem = walkProblem;
        return 0;
    }
    out->reserve(file.size);
    for (uint32_t cluster : chain) {
        size_t length = file.size - out->size() < g.clusterBytes ? file.size - out->size() : g.clusterBytes;
        size_t at = ClusterOffset(g, cluster);
        if (!SectorBytesHeld(v.image, at, length)) {
            *problem = "its cluster " + std::to_string(cluster) + " (bytes " + std::to_string(out->size()) + " on) is not in the image";
            out->clear();
            return 0;
        }
        out->insert(out->end(), v.image.bytes.begin() + at, v.image.bytes.begin() + at + length);
    }
    return 1;
}
