// Steps shared by the directory functions.
#include "tools/directory_search.h"

#include <windows.h>
#include <string.h>

#include "app/choose_file.h"
#include "app/load_image_file.h"

int ChooseDirectory()
{
    char name[FILE_NAME_CHARS];
    ChooseFile(name, sizeof name, "Choose A Directory", kImageFileFilter);
    if (!name[0]) return 0;
    // The dialog moves the current directory only as the user walks through
    // folders; a full path typed into its name field leaves it where it
    // was. The chosen file's folder is therefore made current here, so the
    // search lists the directory that was chosen and no other.
    char* last = nullptr;
    for (char* p = name; *p; p++)
        if (*p == '\\' || *p == '/') last = p;
    if (!last) return 1;
    last[1] = 0;
    return SetCurrentDirectoryA(name) != 0;
}

int LoadListedFile(const char* name)
{
    char text[MAX_PATH];
    if (strlen(name) >= sizeof text) return 0;
    strcpy(text, name);
    return LoadImageFile(text);
}
