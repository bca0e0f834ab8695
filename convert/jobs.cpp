// The directory walk and the naming of outputs.
#include "convert/jobs.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "convert/containers.h"
#include "convert/output_file.h"

// A file found, with the output's folder and the name's parts.
struct FoundFile {
    std::string input;
    std::string outFolder;  // where its output goes, with a trailing '/' or empty
    std::string root;       // the folder its output must stay in: outFolder, or the container's
    std::string stem;       // the name without its extension
    std::string extension;  // without the dot, may be empty
    int named;
    std::string failure;
    std::string container;        // the disk image or archive it lies in, or empty
    std::string containerFolder;  // the folder named after that container
    uint64_t containerDevice = 0, containerInode = 0;
    int identified;  // 1: device and inode are the file's
    uint64_t device;
    uint64_t inode;
};

static void SplitName(const std::string& name, std::string* stem, std::string* extension)
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        *stem = name;
        extension->clear();
    } else {
        *stem = name.substr(0, dot);
        *extension = name.substr(dot + 1);
    }
}

static std::string BaseName(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

static std::string FolderPart(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

static std::string WithSlash(const std::string& folder)
{
    if (folder.empty() || folder.back() == '/') return folder;
    return folder + "/";
}

static void AddFile(const std::string& input, const std::string& outFolder, int named, const struct stat* st,
                    std::vector<FoundFile>* found);

// 1 when a name is only dots, or empty: as a folder it would stay or climb.
static int OnlyDots(const std::string& name)
{
    return name.find_first_not_of('.') == std::string::npos;
}

// The folder a container's files go to: its name without the extension
// ("disk.msa" gives "disk"). A name whose stem is empty or only dots
// ("...zip", "..zip") is spelled whole with '_' for its dots ("___zip"),
// so that no folder of the walk is "." or "..".
static std::string ContainerFolderName(const std::string& name)
{
    std::string stem, extension;
    SplitName(name, &stem, &extension);
    if (!OnlyDots(stem)) return stem;
    std::string safe = name;
    for (char& c : safe)
        if (c == '.') c = '_';
    return safe;
}

// A folder inside a container, under its own name where that is safe.
static std::string InnerFolderName(const std::string& part)
{
    if (IsContainerName(part)) return ContainerFolderName(part);
    if (!OnlyDots(part)) return part;
    return std::string(part.size() ? part.size() : 1, '_');
}

// 1 when path lies below root by its spelling: it starts with root and
// none of the parts after it is empty, "." or "..".
static int StaysInFolder(const std::string& root, const std::string& path)
{
    if (path.compare(0, root.size(), root) != 0) return 0;
    size_t start = root.size();
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (OnlyDots(path.substr(start, slash - start)) && slash - start <= 2) return 0;
        start = slash + 1;
    }
    return 1;
}

// The files inside the disk image or archive at input, as files of a
// folder named after it ("disk.msa" gives "disk/"), the paths inside kept.
// What is damaged in it fails the container itself; the files that can
// still be read are converted.
static void AddContainerFiles(const std::string& input, const std::string& outFolder, const struct stat& st,
                              std::vector<FoundFile>* found)
{
    // One container reached twice, by any spelling, gives its files once.
    for (const FoundFile& f : *found)
        if (!f.container.empty() && f.containerDevice == (uint64_t)st.st_dev && f.containerInode == (uint64_t)st.st_ino)
            return;
    ContainerListing listing;
    int opened = ListContainer(input, &listing);
    // The workers are forked from this process: an archive left open here
    // would share its file offset with all of them.
    CloseContainers();
    std::string stem = ContainerFolderName(BaseName(input));
    for (const ContainerItem& item : listing.items) {
        if (item.isContainer && item.failure.empty()) continue;
        // Each container on the way is a folder named after it.
        std::string folders;
        size_t start = 0;
        for (size_t slash; (slash = item.inner.find('/', start)) != std::string::npos; start = slash + 1)
            folders += InnerFolderName(item.inner.substr(start, slash - start)) + "/";
        AddFile(input + "/" + item.inner, outFolder + stem + "/" + folders, 0, nullptr, found);
        found->back().failure = item.failure;
        found->back().container = input;
        found->back().root = outFolder;
        found->back().containerFolder = outFolder + stem + "/";
        found->back().containerDevice = (uint64_t)st.st_dev;
        found->back().containerInode = (uint64_t)st.st_ino;
    }
    if (opened && listing.problems.empty()) return;
    std::string all;
    for (const std::string& problem : listing.problems) all += (all.empty() ? "" : "; ") + problem;
    FoundFile f;
    f.input = input;
    f.named = 1;
    f.failure = opened ? "damaged, its other files are converted: " + all : all;
    f.identified = 0;
    f.device = f.inode = 0;
    found->push_back(f);
}

static void AddFile(const std::string& input, const std::string& outFolder, int named, const struct stat* st,
                    std::vector<FoundFile>* found)
{
    // The files inside a disk image or an archive are no files of the
    // disk: they have no device and inode of their own.
    if (IsContainerName(input) && st && S_ISREG(st->st_mode)) {
        AddContainerFiles(input, outFolder, *st, found);
        return;
    }
    FoundFile f;
    f.input = input;
    f.outFolder = outFolder;
    f.root = outFolder;
    SplitName(BaseName(input), &f.stem, &f.extension);
    f.named = named;
    f.identified = st != nullptr;
    f.device = st ? (uint64_t)st->st_dev : 0;
    f.inode = st ? (uint64_t)st->st_ino : 0;
    found->push_back(f);
}

static void AddFailure(const std::string& input, const std::string& why, std::vector<FoundFile>* found)
{
    FoundFile f;
    f.input = input;
    f.named = 1;
    f.failure = why;
    f.identified = 0;
    f.device = f.inode = 0;
    found->push_back(f);
}

// 1 for the names of the files the converter writes (.png, .gif, .bmp,
// .ppm in any case): a walk leaves the outputs of earlier runs alone.
static int IsOutputName(const std::string& name)
{
    std::string stem, extension;
    SplitName(name, &stem, &extension);
    for (char& c : extension) c = (char)tolower((unsigned char)c);
    for (OutputFormat format : {OUTPUT_PNG, OUTPUT_BMP, OUTPUT_PPM, OUTPUT_GIF})
        if (extension == OutputExtension(format)) return 1;
    return 0;
}

// 1 for the names of the converter's own temporary files: the prefix and
// six letters or digits, as mkstemp makes them.
static int IsTemporaryName(const std::string& name)
{
    size_t prefix = strlen(kTemporaryPrefix);
    if (name.size() != prefix + 6 || name.compare(0, prefix, kTemporaryPrefix) != 0) return 0;
    for (size_t i = prefix; i < name.size(); i++)
        if (!isalnum((unsigned char)name[i])) return 0;
    return 1;
}

// The files of folder (and its folders when recursive), in name order.
// relative is the path below the DIR argument, with a trailing '/'. An
// entry that cannot be looked at is found as a failure.
static void WalkFolder(const std::string& folder, const std::string& relative, const ConvertOptions& options,
                       std::vector<FoundFile>* found)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        AddFailure(folder, std::string("cannot read the folder: ") + strerror(errno), found);
        return;
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    int listError = errno;
    closedir(dir);
    if (listError) AddFailure(folder, std::string("cannot read the folder: ") + strerror(listError), found);
    std::sort(names.begin(), names.end());
    std::string outFolder = options.outDir.empty() ? WithSlash(folder) : WithSlash(options.outDir) + relative;
    for (const std::string& name : names) {
        std::string path = WithSlash(folder) + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            AddFailure(path, std::string("cannot read it: ") + strerror(errno), found);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (options.recursive) WalkFolder(path, relative + name + "/", options, found);
            continue;
        }
        // A link to a file is followed; links to folders and other kinds of
        // entry (devices, pipes) are left alone.
        if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) {
            AddFailure(path, std::string("cannot read it: ") + strerror(errno), found);
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        if (IsOutputName(name) || IsTemporaryName(name)) continue;
        AddFile(path, outFolder, 0, &st, found);
    }
}

std::string NotRegularReason(unsigned mode)
{
    if (S_ISDIR(mode)) return "a folder, not a regular file";
    if (S_ISFIFO(mode)) return "a named pipe, not a regular file";
    if (S_ISSOCK(mode)) return "a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
    return "not a regular file";
}

// Where path would be, as a key that is the same for every spelling of
// it: the device and inode of the nearest folder on its way that exists,
// then the parts after that folder, "." left out and ".." taking back the
// part before it (those folders do not exist yet, and are made as spelled).
static std::string PlaceKey(const std::string& path)
{
    std::vector<std::string> rest;
    std::string folder = path;
    struct stat st;
    for (;;) {
        while (!folder.empty() && folder.back() == '/' && folder.size() > 1) folder.pop_back();
        if (folder.empty() ? stat(".", &st) == 0 : stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) break;
        if (folder.empty() || folder == "/") return "path:" + path;
        size_t slash = folder.rfind('/');
        rest.push_back(slash == std::string::npos ? folder : folder.substr(slash + 1));
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + (slash == 0));
    }
    std::vector<std::string> parts;
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        if (it->empty() || *it == ".") continue;
        if (*it == ".." && !parts.empty()) parts.pop_back();
        else parts.push_back(*it);
    }
    std::string key = std::to_string((uint64_t)st.st_dev) + ":" + std::to_string((uint64_t)st.st_ino);
    for (const std::string& part : parts) key += "/" + part;
    return key;
}

// Where output would be, however spelled (see PlaceKey).
static std::string OutputKey(const std::string& output)
{
    return PlaceKey(output);
}

typedef std::pair<uint64_t, uint64_t> FileIdentity;

void CollectConvertJobs(const ConvertOptions& options, std::vector<ConvertJob>* jobs)
{
    std::vector<FoundFile> all;
    for (const std::string& input : options.inputs) {
        struct stat st;
        int exists = stat(input.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) {
            WalkFolder(input, "", options, &all);
            continue;
        }
        if (exists && !S_ISREG(st.st_mode)) {
            AddFailure(input, NotRegularReason(st.st_mode), &all);
            continue;
        }
        std::string outFolder = options.outDir.empty() ? FolderPart(input) : WithSlash(options.outDir);
        // A name that cannot be looked at now fails when it is read.
        AddFile(input, outFolder, 1, exists ? &st : nullptr, &all);
    }

    // One file reached twice, by any spelling, is one job.
    std::vector<FoundFile> found;
    std::set<FileIdentity> inputs;
    for (const FoundFile& f : all) {
        if (f.identified && !inputs.insert(FileIdentity(f.device, f.inode)).second) continue;
        found.push_back(f);
    }
    // No output replaces a disk image or archive of the run either.
    for (const FoundFile& f : all)
        if (!f.container.empty()) inputs.insert(FileIdentity(f.containerDevice, f.containerInode));

    // Containers of one run that would share a folder ("pics.zip" and
    // "pics.lzh") keep their extension in it ("pics_zip/", "pics_lzh/").
    std::map<std::string, std::string> folderOwner;
    std::map<std::string, int> folderShared;
    std::vector<std::string> folderKeys(found.size());
    for (size_t i = 0; i < found.size(); i++) {
        const FoundFile& f = found[i];
        if (f.container.empty()) continue;
        folderKeys[i] = PlaceKey(f.containerFolder);
        auto owner = folderOwner.emplace(folderKeys[i], f.container).first;
        if (owner->second != f.container) folderShared[folderKeys[i]] = 1;
    }
    for (size_t i = 0; i < found.size(); i++) {
        FoundFile& f = found[i];
        if (f.container.empty() || !folderShared.count(folderKeys[i])) continue;
        std::string stem, containerExtension;
        SplitName(BaseName(f.container), &stem, &containerExtension);
        std::string folder = f.containerFolder.substr(0, f.containerFolder.size() - 1) + "_" + containerExtension + "/";
        f.outFolder = folder + f.outFolder.substr(f.containerFolder.size());
    }

    const char* extension = OutputExtension(options.format);
    std::vector<std::string> outputs(found.size()), keys(found.size());
    std::map<std::string, int> claims;
    for (size_t i = 0; i < found.size(); i++) {
        outputs[i] = found[i].outFolder + found[i].stem + "." + extension;
        keys[i] = OutputKey(outputs[i]);
        claims[keys[i]]++;
    }
    // Names claimed twice take the input's extension into the stem.
    for (size_t i = 0; i < found.size(); i++)
        if (claims[keys[i]] > 1 && !found[i].extension.empty())
            outputs[i] = found[i].outFolder + found[i].stem + "_" + found[i].extension + "." + extension;

    std::map<std::string, size_t> firstClaim;
    jobs->clear();
    for (size_t i = 0; i < found.size(); i++) {
        ConvertJob job;
        job.input = found[i].input;
        job.output = options.info ? std::string() : outputs[i];
        job.named = found[i].named;
        job.failure = found[i].failure;
        job.identified = found[i].identified;
        job.device = found[i].device;
        job.inode = found[i].inode;
        if (!options.info && job.failure.empty() && !StaysInFolder(found[i].root, outputs[i]))
            job.failure = "its output " + outputs[i] + " would lie outside " +
                          (found[i].root.empty() ? std::string(".") : found[i].root);
        if (!options.info && job.failure.empty()) {
            std::string key = OutputKey(outputs[i]);
            auto claim = firstClaim.find(key);
            struct stat st;
            if (claim != firstClaim.end())
                job.failure = "its output " + outputs[i] + " is written for " + found[claim->second].input;
            else
                firstClaim[key] = i;
            if (stat(outputs[i].c_str(), &st) == 0 && inputs.count(FileIdentity(st.st_dev, st.st_ino)))
                job.failure = job.identified && (uint64_t)st.st_dev == job.device && (uint64_t)st.st_ino == job.inode
                                  ? "its output " + outputs[i] + " is the input itself"
                                  : "its output " + outputs[i] + " is an input of this run";
        }
        jobs->push_back(job);
    }
}
