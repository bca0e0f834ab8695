// Directory browsing. The position in the directory is nothing but
// currentPath: each call finds that name again among the entries of a fresh
// search, so a file that failed to load still moves the position, and a file
// removed meanwhile simply ends the browsing.
#include "tools/browse_directory.h"

#include <windows.h>
#include <string.h>

#include "app/app_state.h"
#include "tools/directory_search.h"

static int IsDirectory(const WIN32_FIND_DATAA& entry)
{
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Splits currentPath into its directory (with the last separator) and its
// name. Both separators count: Windows takes "/" for "\" in any path.
// Returns 1 when the path has a directory part.
static int SplitCurrentPath(char* folder, char* name)
{
    const char* path = appState.currentPath;
    const char* last = nullptr;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/') last = p;
    const char* bare = last ? last + 1 : path;
    strcpy(name, bare);
    size_t folderLength = (size_t)(bare - path);
    memcpy(folder, path, folderLength);
    folder[folderLength] = 0;
    return last != nullptr;
}

// The first entry after the search's current one that is not a directory.
// Returns 1 with it in entry, 0 when the listing ends first.
static int NextFile(HANDLE search, WIN32_FIND_DATAA* entry)
{
    while (FindNextFileA(search, entry))
        if (!IsDirectory(*entry)) return 1;
    return 0;
}

// Walks the listing from its first entry. Step 0 opens the first file; step
// -1 or 1 opens the neighbour of the current file. Opens nothing when the
// neighbour or the current file is not listed.
static void StepThroughListing(HANDLE search, WIN32_FIND_DATAA* entry, const char* current, int step)
{
    char previous[MAX_PATH] = "";
    do {
        if (IsDirectory(*entry)) continue;
        if (step == 0) {
            LoadListedFile(entry->cFileName);
            return;
        }
        if (strcmp(entry->cFileName, current) == 0) {
            if (step < 0) {
                if (previous[0]) LoadListedFile(previous);
            } else if (NextFile(search, entry)) {
                LoadListedFile(entry->cFileName);
            }
            return;
        }
        strcpy(previous, entry->cFileName);
    } while (FindNextFileA(search, entry));
}

void BrowseDirectory(int step)
{
    char folder[MAX_PATH];
    char current[MAX_PATH];
    // A directory that cannot be entered is not searched: the current
    // directory would be some other one.
    if (SplitCurrentPath(folder, current) && !SetCurrentDirectoryA(folder)) return;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("*.*", &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    StepThroughListing(search, &entry, current, step);
    FindClose(search);
}
