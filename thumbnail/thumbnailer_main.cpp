// pixmoor-thumbnail: the freedesktop thumbnailer. A file manager's
// thumbnail service (Tumbler, GNOME's) runs it through the Exec line of
// pixmoor.thumbnailer:
//   pixmoor-thumbnail SIZE INPUT OUTPUT
// It writes a PNG of INPUT whose longer side is SIZE pixels (the picture's
// own size when that is smaller) to OUTPUT, the path exactly as given,
// whole or not at all. Exit status 0 when written; 1 with nothing changed
// when the file is not a picture the program shows, OUTPUT is INPUT or no
// regular file, or the PNG cannot be written; 2 for a wrong command line.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert/output_file.h"
#include "render/picture.h"
#include "render/png_writer.h"
#include "res/version.h"
#include "thumbnail/thumbnail.h"

enum { LARGEST_SIZE = 4096 };

// SIZE: a whole number from 1 to LARGEST_SIZE. Returns it, or 0.
static int ParseSize(const char* text)
{
    char* end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (errno || end == text || *end || value < 1 || value > LARGEST_SIZE) return 0;
    return (int)value;
}

// Why OUTPUT cannot take the thumbnail, or null: it is INPUT itself (by
// device and inode, however spelled), or something other than a regular
// file or a link (a device, a pipe, a folder), which is left as it is.
static const char* OutputRefusal(const char* input, const char* output)
{
    struct stat in, out;
    if (lstat(output, &out) != 0) return nullptr;
    if (!S_ISREG(out.st_mode) && !S_ISLNK(out.st_mode)) return "not a regular file, left as it is";
    if (stat(input, &in) == 0 && stat(output, &out) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        return "it is the input itself";
    return nullptr;
}

static const char kUsage[] =
    "usage: pixmoor-thumbnail SIZE INPUT OUTPUT\n"
    "Writes a PNG thumbnail of the Atari ST or MacPaint picture INPUT to OUTPUT, for a file\n"
    "manager's thumbnail service (the Exec line of pixmoor.thumbnailer).\n"
    "\n"
    "  SIZE           the thumbnail's longer side in pixels, from 1 to %d (a smaller picture\n"
    "                 keeps its own size)\n"
    "  -h, --help     this text\n"
    "  -V, --version  print the version\n"
    "\n"
    "Exit status: 0 when written; 1 with nothing written when INPUT is not a picture Pixmoor\n"
    "shows or the PNG cannot be written; 2 for a wrong command line.\n";

// 1 when path is a regular file (not a link) of no bytes.
static int IsEmptyRegularFile(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// Writes bytes into the empty file at path. Returns 1, or 0 with *error and
// the file empty again, as it was.
static int WriteIntoEmptyFile(const char* path, const std::vector<uint8_t>& bytes, std::string* error)
{
    int fd = open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) {
        *error = std::string(path) + ": " + (fd < 0 ? strerror(errno) : "it changed before it was written");
        if (fd >= 0) close(fd);
        return 0;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
    int saved = errno;
    int ok = done == bytes.size();
    if (!ok && ftruncate(fd, 0) != 0) ok = 0;  // it held nothing before
    if (close(fd) != 0 && ok) ok = 0, saved = errno;
    if (!ok) *error = std::string("cannot write ") + path + ": " + strerror(saved ? saved : EIO);
    return ok;
}

int main(int argc, char** argv)
{
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        printf(kUsage, LARGEST_SIZE);
        return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    }
    if (argc == 2 && (strcmp(argv[1], "--version") == 0 || strcmp(argv[1], "-V") == 0)) {
        printf("pixmoor-thumbnail %s\n", PIXMOOR_VERSION);
        return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    }
    int size = argc == 4 ? ParseSize(argv[1]) : 0;
    if (!size) {
        fprintf(stderr, "usage: pixmoor-thumbnail SIZE INPUT OUTPUT (SIZE from 1 to %d)\n", LARGEST_SIZE);
        fprintf(stderr, "Try pixmoor-thumbnail --help.\n");
        return 2;
    }
    if (const char* why = OutputRefusal(argv[2], argv[3])) {
        fprintf(stderr, "pixmoor-thumbnail: %s: %s\n", argv[3], why);
        return 1;
    }
    Thumbnail thumbnail;
    ThumbnailStatus status = MakeFileThumbnail(argv[2], size, &thumbnail);
    if (status != THUMBNAIL_DONE) {
        fprintf(stderr, "pixmoor-thumbnail: %s: %s\n", argv[2],
                status == THUMBNAIL_NO_MEMORY ? "out of memory" : "not a picture Pixmoor shows");
        return 1;
    }
    Picture picture;
    picture.width = thumbnail.width;
    picture.height = thumbnail.height;
    picture.indexed = 0;
    picture.paletteSize = 0;
    memset(picture.palette, 0, sizeof picture.palette);
    picture.pixels.swap(thumbnail.rgb);
    std::vector<uint8_t> png;
    if (!EncodeQuickPng(picture, &png)) {
        fprintf(stderr, "pixmoor-thumbnail: %s: libpng could not encode the thumbnail\n", argv[2]);
        return 1;
    }
    // An empty file the thumbnail service made for the thumbnail is written
    // in place: the service reads back the file it made. Anything else goes
    // to a temporary file beside OUTPUT, renamed over it once whole: what
    // was at OUTPUT stays until then (a link is replaced, never its target).
    std::string error;
    int written = IsEmptyRegularFile(argv[3]) ? WriteIntoEmptyFile(argv[3], png, &error)
                                              : WriteOutputFile(argv[3], png, 1, &error);
    if (!written) {
        fprintf(stderr, "pixmoor-thumbnail: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
