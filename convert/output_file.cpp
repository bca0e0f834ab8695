// Output files appear whole: the bytes go to a temporary file beside the
// target, which is then linked (never replacing) or renamed (replacing)
// into place, so an interrupted or failed write leaves at most nothing.
#include "convert/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

const char kTemporaryPrefix[] = ".pixmoor-";

static std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int PathExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

static int WriteAll(int fd, const uint8_t* data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        data += n;
        length -= (size_t)n;
    }
    return 1;
}

int WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, int replace, std::string* error)
{
    std::string temp = FolderOf(path) + "/" + kTemporaryPrefix + "XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        *error = "cannot create a file in " + FolderOf(path) + ": " + strerror(errno);
        return 0;
    }
    // mkstemp makes the file private; an output gets the usual rights.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    int ok = WriteAll(fd, bytes.data(), bytes.size());
    int saved = errno;
    if (close(fd) != 0 && ok) ok = 0, saved = errno;
    if (!ok) {
        unlink(temp.c_str());
        *error = "cannot write " + path + ": " + strerror(saved);
        return 0;
    }
    if (replace) {
        ok = rename(temp.c_str(), path.c_str()) == 0;
    } else {
        // link fails with EEXIST where a file is: nothing is replaced, even
        // when another process made it a moment ago.
        ok = link(temp.c_str(), path.c_str()) == 0;
        if (!ok && errno != EEXIST) {
            // A file system without hard links: check, then rename.
            saved = errno;
            ok = !PathExists(path) && rename(temp.c_str(), path.c_str()) == 0;
            if (!ok && !PathExists(path)) errno = saved;
            else if (!ok) errno = EEXIST;
        }
    }
    saved = errno;
    unlink(temp.c_str());  // after a link the name goes, after a rename it is gone
    if (!ok) {
        *error = saved == EEXIST ? path + " exists (--force replaces it)" : "cannot write " + path + ": " + strerror(saved);
        return 0;
    }
    return 1;
}

int MakeParentFolders(const std::string& path, std::string* error)
{
    std::string folder = FolderOf(path);
    for (size_t at = 1; at <= folder.size(); at++) {
        if (at < folder.size() && folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = "cannot make the folder " + part + ": " + strerror(errno);
            return 0;
        }
    }
    return 1;
}
