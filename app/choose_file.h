// The common file dialog used to open pictures, to name exported files and
// to choose a directory.
#pragma once

#include <stddef.h>

enum { FILE_FILTER_BYTES = 512, FILE_NAME_CHARS = 260 };

// Filters in the comma-separated form: description, pattern, description,
// pattern... (a pattern may join several masks with ";").
extern const char* const kImageFileFilter;
extern const char kBmpFileFilter[];

// Turns a comma-separated filter into the list the file dialogs take: each
// text terminated, the list ended by an empty text, in scratch of size
// bytes. A filter too long for scratch keeps only the whole pairs that fit.
// Returns 1 when the whole filter fit, 0 when it was cut.
int ConvertFileFilter(const char* filter, char* scratch, size_t size);

// Shows the file dialog titled title with filter (comma-separated) and
// leaves the chosen full path in out (capacity characters with the
// terminator), or an empty text when the user cancelled or the dialog
// failed. The current directory follows the chosen file.
void ChooseFile(char* out, int capacity, const char* title, const char* filter);
