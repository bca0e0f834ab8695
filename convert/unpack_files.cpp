// The --unpack mode: the loader's unpackers, run on files of any kind
// (pictures, music, code, fonts), so that archivists keep the original
// bytes and the unpacking can be checked byte for byte.
#include "convert/unpack_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert_file.h"
#include "convert/jobs.h"
#include "convert/output_file.h"
#include "formats/loader.h"
#include "image/file_reader.h"
#include "unpack/unpack.h"

static std::string BaseName(const std::string& path)
{
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path;
    size_t slash = path.rfind('/', end);
    return path.substr(slash == std::string::npos ? 0 : slash + 1, end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

// 1 when both paths name one file (same device and inode).
static int SameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Reads the first bytes of the regular file at path: 1 with *packer the
// packer whose signature they start with, or null; 0 when it cannot be read
// (*why says).
static int ReadHead(const std::string& path, const PackerRow** packer, std::string* why)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        *why = std::string("cannot read it: ") + strerror(errno);
        if (fd >= 0) close(fd);
        return 0;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return *why = NotRegularReason(st.st_mode), 0;
    }
    uint8_t head[4] = {0, 0, 0, 0};
    ssize_t got = read(fd, head, sizeof head);
    int saved = errno;
    close(fd);
    if (got < 0) return *why = std::string("cannot read it: ") + strerror(saved), 0;
    *packer = FindPacker(head, (uint32_t)got);
    return 1;
}

typedef std::set<std::pair<dev_t, ino_t>> FileIdentities;

// Unpacks one file to output. Returns 1 written, 0 not packed, -1 failed
// (*why says). An output that is one of inputs (the files of the run) is
// never written.
static int UnpackOne(const std::string& input, const std::string& output, int replace, const FileIdentities& inputs,
                     std::string* why, uint32_t* sizes)
{
    struct stat st;
    if (stat(input.c_str(), &st) != 0) return *why = std::string("cannot read it: ") + strerror(errno), -1;
    if (!S_ISREG(st.st_mode)) return *why = NotRegularReason(st.st_mode), -1;
    if ((uint64_t)st.st_size > LARGEST_PACKED_FILE) {
        // No packed file is that large: its first bytes say whether it
        // claims to be one, and the rest is never read.
        const PackerRow* claimed = nullptr;
        if (!ReadHead(input, &claimed, why)) return -1;
        if (!claimed) return 0;
        return *why = std::string("Packed file (") + claimed->name + ") of " + std::to_string(st.st_size) +
                      " bytes, larger than any packed file (4 MB), not read",
               -1;
    }
    OpenedFile opened;
    int error = 0;
    FileReadStatus read = OpenFileForReading(input.c_str(), &opened, &error);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (read == FILE_READ_OK) read = ReadOpenedFile(&opened, &data, &size, &error);
    if (read == FILE_READ_NO_MEMORY) return *why = "out of memory: no room for its " + std::to_string(st.st_size) + " bytes", -1;
    if (read == FILE_READ_NOT_REGULAR) return *why = NotRegularReason(0), -1;
    if (read != FILE_READ_OK)
        return *why = std::string("cannot read it: ") + (error ? strerror(error) : "it changed while it was read"), -1;
    const PackerRow* packer = nullptr;
    UnpackResult result = UnpackInPlace(&data, &size, &packer);
    int status = -1;
    if (result == UNPACK_NOT_PACKED) {
        status = 0;
    } else if (result != UNPACK_DONE) {
        *why = UnpackFailureText(result, packer);
    } else {
        struct stat there;
        if (SameFile(input, output)) {
            *why = "its output " + output + " is the file itself";
        } else if (stat(output.c_str(), &there) == 0 && inputs.count({there.st_dev, there.st_ino})) {
            *why = "its output " + output + " is an input of this run";
        } else {
            std::vector<uint8_t> bytes(data, data + size);
            if (MakeParentFolders(output, why) && WriteOutputFile(output, bytes, replace, why)) {
                status = 1;
                sizes[0] = (uint32_t)st.st_size;
                sizes[1] = size;
                *why = packer->name;
            }
        }
    }
    free(data);
    return status;
}

// One file to unpack and where its bytes go.
struct UnpackJob {
    std::string input;
    std::string output;
    int named;  // 1: named on the command line, 0: found in a folder
};

// Adds the regular files of folder, sorted by name, with their outputs at
// the same path below outFolder; with recursive the files of its folders
// too. Links to folders are not followed, and pipes and devices, and the
// converter's own temporary files, are passed over, as conversion does.
static void AddFolderFiles(const std::string& folder, const std::string& outFolder, int recursive,
                           std::vector<UnpackJob>* jobs)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != ".." && name.compare(0, strlen(kTemporaryPrefix), kTemporaryPrefix) != 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat st;
        std::string path = folder + "/" + name;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (recursive) AddFolderFiles(path, outFolder + "/" + name, recursive, jobs);
        } else if (S_ISREG(st.st_mode)) {
            jobs->push_back({path, outFolder + "/" + name, 0});
        }
    }
}

int UnpackFiles(const ConvertOptions& options)
{
    std::string error;
    if (!MakeParentFolders(options.outDir + "/x", &error)) {
        fprintf(stderr, "pixmoor-convert: %s: %s\n", EscapeForMessage(options.outDir).c_str(), error.c_str());
        return 1;
    }
    int written = 0, notPacked = 0, failed = 0;
    // One file named twice (by any spelling) is one job; two files of one
    // name would share an output, and the second never replaces what the
    // first wrote in this run, --force or not.
    FileIdentities seen, inputs;
    std::map<std::string, std::string> writtenFor;
    // A folder is taken as conversion takes it: its files (its folders'
    // too with -r), each written at its path below the folder.
    std::vector<UnpackJob> jobs;
    for (const std::string& input : options.inputs) {
        struct stat st;
        if (stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            AddFolderFiles(input, options.outDir, options.recursive, &jobs);
        else
            jobs.push_back({input, options.outDir + "/" + BaseName(input), 1});
    }
    // No output replaces a file of the run, read before or after it.
    for (const UnpackJob& job : jobs) {
        struct stat st;
        if (stat(job.input.c_str(), &st) == 0 && S_ISREG(st.st_mode)) inputs.insert({st.st_dev, st.st_ino});
    }
    for (const UnpackJob& job : jobs) {
        const std::string& input = job.input;
        const std::string& output = job.output;
        struct stat st;
        if (stat(input.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !seen.insert({st.st_dev, st.st_ino}).second)
            continue;
        auto earlier = writtenFor.find(output);
        if (earlier != writtenFor.end()) {
            failed++;
            fprintf(stderr, "pixmoor-convert: %s: failed: its output %s is written for %s\n",
                    EscapeForMessage(input).c_str(), EscapeForMessage(output).c_str(),
                    EscapeForMessage(earlier->second).c_str());
            continue;
        }
        std::string why;
        uint32_t sizes[2] = {0, 0};
        switch (UnpackOne(input, output, options.force, inputs, &why, sizes)) {
        case 1:
            written++;
            writtenFor[output] = input;
            if (options.verbose)
                fprintf(stderr, "pixmoor-convert: %s -> %s\n", EscapeForMessage(input).c_str(),
                        EscapeForMessage(output).c_str());
            printf("%s: %s, %u bytes unpacked to %u\n", EscapeForMessage(input).c_str(), why.c_str(), sizes[0],
                   sizes[1]);
            break;
        case 0:
            notPacked++;
            if (job.named || !options.quiet)
                fprintf(stderr, "pixmoor-convert: %s: not packed, left alone\n", EscapeForMessage(input).c_str());
            break;
        default:
            failed++;
            fprintf(stderr, "pixmoor-convert: %s: failed: %s\n", EscapeForMessage(input).c_str(),
                    EscapeForMessage(why).c_str());
            break;
        }
    }
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "pixmoor-convert: cannot write to standard output\n");
        failed++;
    }
    if (!options.quiet)
        fprintf(stderr, "pixmoor-convert: %d unpacked, %d not packed, %d failed\n", written, notPacked, failed);
    return failed ? 1 : 0;
}
