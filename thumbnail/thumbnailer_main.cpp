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

int main(int argc, char** argv)
{
    int size = argc == 4 ? ParseSize(argv[1]) : 0;
    if (!size) {
        fprintf(stderr, "usage: pixmoor-thumbnail SIZE INPUT OUTPUT (SIZE from 1 to %d)\n", LARGEST_SIZE);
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
    if (!EncodePng(picture, &png)) {
        fprintf(stderr, "pixmoor-thumbnail: %s: libpng could not encode the thumbnail\n", argv[2]);
        return 1;
    }
    // A temporary file beside OUTPUT, renamed over it once whole: what was
    // at OUTPUT stays until then (a link is replaced, never its target).
    std::string error;
    if (!WriteOutputFile(argv[3], png, 1, &error)) {
        fprintf(stderr, "pixmoor-thumbnail: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
