// Steps shared by the directory functions.
#include "tools/directory_search.h"

#include <windows.h>
#include <string.h>

#include "app/choose_file.h"
#include "image/loader.h"

int ChooseDirectory()
{
    char name[FILE_NAME_CHARS];
    ChooseFile(name, sizeof name, "Choose A Directory", kImageFileFilter);
    return name[0] != 0;
}

int LoadListedFile(const char* name)
{
    char text[MAX_PATH];
    if (strlen(name) >= sizeof text) return 0;
    strcpy(text, name);
    return LoadImageFile(text);
}
