// Windows bitmap (.bmp) files of the display image.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// Writes the display image as it is now (its own size, current colour table
// and pixels) to path as an uncompressed bottom-up .bmp file of 1, 4 or 24
// bits per pixel, replacing a file of that name; adds no extension. The file
// is written under a temporary name beside path and renamed over it only
// when complete, so a failed export leaves no partial file and an existing
// file as it was. Returns 1 on success, 0 when nothing was written (no
// picture, a bit count other than 1, 4 or 24, or the file could not be made).
int WriteBmpFile(const char* path);

// The bytes WriteBmpFile writes, built in out: the converter's .bmp
// output. Returns 1, or 0 as WriteBmpFile when nothing can be written.
int EncodeBmpImage(std::vector<uint8_t>* out);

// The .bmp name the batch conversion gives a listed picture name: the name
// up to its last "." (a leading "." does not count) with ".bmp" appended,
// in out of size bytes. Returns 1, or 0 when the name does not fit.
int BatchOutputName(const char* name, char* out, size_t size);
