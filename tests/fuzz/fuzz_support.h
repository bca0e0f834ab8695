// Shared set-up of the fuzz targets: a fresh display image and host window
// for each input, and a heap copy of the input as the loader would read it.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "formats/loader.h"
#include "image/core_state.h"
#include "image/display_image.h"
#include "image/platform_host.h"

// Resets the state a previous input left and returns a malloc'd copy of
// data (never null) that the loader or a decoder may own.
inline uint8_t* StartFuzzInput(const uint8_t* data, size_t size)
{
    StartWindowlessCore();
    uint8_t* copy = (uint8_t*)malloc(size + 1);
    if (size) memcpy(copy, data, size);
    return copy;
}

// The names of the companion files the targets write.
inline const char* const kFuzzFileNames[] = {"town.pal", "TOWN.PAL", "walk.neo", "WALK.NEO"};

// The folder's name, empty until it is made.
inline std::string& FuzzFolderName()
{
    static std::string folder;
    return folder;
}

// Removes the companion files and the folder when the process ends.
inline void RemoveFuzzFolder()
{
    for (const char* name : kFuzzFileNames) remove((FuzzFolderName() + "/" + name).c_str());
    rmdir(FuzzFolderName().c_str());
}

// A folder of this process's own for the companion files a target writes
// (a mural's palette, an animation's background), made once and removed at
// the process's end.
inline const std::string& FuzzFolder()
{
    std::string& folder = FuzzFolderName();
    if (folder.empty()) {
        char name[] = "/tmp/pixmoor_fuzz_XXXXXX";
        if (mkdtemp(name)) {
            folder = name;
            atexit(RemoveFuzzFolder);
        } else {
            folder = "/tmp";
        }
    }
    return folder;
}

// Writes bytes as folder/name, or removes that file when bytes is null.
inline void PutFuzzFile(const std::string& name, const uint8_t* bytes, size_t size)
{
    std::string path = FuzzFolder() + "/" + name;
    if (!bytes) {
        remove(path.c_str());
        return;
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) fwrite(bytes, 1, size, f);
    fclose(f);
}

// Makes folder/name the path of the file being shown, as the loader would.
inline void SetFuzzCurrentPath(const std::string& name)
{
    coreState.currentPath = FuzzFolder() + "/" + name;
}

// Loads data (owned from here on) through the load call, under the path
// SetFuzzCurrentPath set or else under name, with cycles as the target set
// them in coreState.
inline void LoadFuzzFile(const char* name, uint8_t* data, uint32_t size)
{
    LoadOptions options = DefaultLoadOptions();
    options.cyclingAllowed = coreState.cyclingAllowed;
    std::string path = coreState.currentPath.empty() ? std::string(name) : coreState.currentPath;
    LoadPicture(path.c_str(), data, size, options);
}
