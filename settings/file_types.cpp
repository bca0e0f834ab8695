// The file-type table and its registry side. Each row keeps a record under
// HKEY_CURRENT_USER\Software\Thornvale\Pixmoor\Filetypes\<extension>:
//   "System" (REG_SZ, 32 bytes)  "Extention" (REG_SZ, 8)
//   "Description" (REG_SZ, 128)  "Register" (REG_DWORD)
// Under HKEY_CLASSES_ROOT each row's shell class carries the open command
// ("<class>\shell\open\command"); an extension is associated when its key's
// default value names that class, and dissociated by removing that value.
#include "settings/file_types.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/app_state.h"
#include "res/resource.h"
#include "settings/registry.h"

FileTypeEntry fileTypeTable[FILE_TYPE_ROWS];

static const char kFiletypesKey[] = "Software\\Thornvale\\Pixmoor\\Filetypes";
enum { CLASS_KEY_PATH_BYTES = 128, PER_TYPE_KEY_PATH_BYTES = 64, DEFAULT_VALUE_BYTES = 128 };

// The built-in rows in table order. checkboxId: the IDC_FILETYPE_ ids of
// dialog 715 in res/resource.h.
static const struct {
    const char* extension;
    int checkboxId;
    const char* className;
    const char* description;
} kBuiltInFileTypes[] = {
    {".asb", IDC_FILETYPE_ASB, "Atari Image", "Atari Animaster Sprite Bank"},
    {".art", IDC_FILETYPE_ART, "Atari Image", "Atari Art Director Image"},
    {".mur", IDC_FILETYPE_MUR, "Atari Image", "Atari C.O.L.R. Object Editor Mural Image"},
    {".pi1", IDC_FILETYPE_PI1, "Atari Image", "Atari Degas/Degas Elite Low Resolution Image"},
    {".pi2", IDC_FILETYPE_PI2, "Atari Image", "Atari Degas/Degas Elite Medium Resolution Image"},
    {".pi3", IDC_FILETYPE_PI3, "Atari Image", "Atari Degas/Degas Elite High Resolution Image"},
    {".pc1", IDC_FILETYPE_PC1, "Atari Image", "Atari Degas Elite Compressed Low Resolution Image"},
    {".pc2", IDC_FILETYPE_PC2, "Atari Image", "Atari Degas Elite Compressed Medium Resolution Image"},
    {".pc3", IDC_FILETYPE_PC3, "Atari Image", "Atari Degas Elite Compressed High Resolution Image"},
    {".doo", IDC_FILETYPE_DOO, "Atari Image", "Atari Doodle Image"},
    {".ani", IDC_FILETYPE_ANI, "Atari Image", "Atari Neochrome Animation"},
    {".neo", IDC_FILETYPE_NEO, "Atari Image", "Atari Neochrome Image"},
    {".seq", IDC_FILETYPE_SEQ, "Atari Image", "Atari Cyber Paint Animation"},
    {".spc", IDC_FILETYPE_SPC, "Atari Image", "Atari Spectrum 512 Compressed Image"},
    {".sps", IDC_FILETYPE_SPS, "Atari Image", "Atari Spectrum 512 Smooshed Image"},
    {".spu", IDC_FILETYPE_SPU, "Atari Image", "Atari Spectrum 512 Uncompressed Image"},
    {".tn1", IDC_FILETYPE_TN1, "Atari Image", "Atari Tiny Low Resolution Image"},
    {".tn2", IDC_FILETYPE_TN2, "Atari Image", "Atari Tiny Medium Resolution Image"},
    {".tn3", IDC_FILETYPE_TN3, "Atari Image", "Atari Tiny High Resolution Image"},
    {".tny", IDC_FILETYPE_TNY, "Atari Image", "Atari Tiny Image"},
    {".mac", IDC_FILETYPE_MAC, "MacIntosh Image", "MacIntosh MacPaint Image"},
};
static_assert(sizeof kBuiltInFileTypes / sizeof kBuiltInFileTypes[0] == BUILT_IN_FILE_TYPES,
              "one row per file type");
static_assert(BUILT_IN_FILE_TYPES < FILE_TYPE_ROWS, "an empty row ends the built-in ones");

static void CopyText(char* field, size_t size, const char* text)
{
    memset(field, 0, size);
    if (text) strncpy(field, text, size - 1);
}

void AddFileType(int row, int checkboxId, const char* extension, int registerFlag, const char* className,
                 const char* description)
{
    if (row < 0 || row >= FILE_TYPE_ROWS) return;
    FileTypeEntry& entry = fileTypeTable[row];
    CopyText(entry.className, sizeof entry.className, className);
    CopyText(entry.description, sizeof entry.description, description);
    CopyText(entry.extension, sizeof entry.extension, extension);
    entry.checkboxId = checkboxId;
    entry.registerFlag = registerFlag;
}

void FillFileTypeTable()
{
    memset(fileTypeTable, 0, sizeof fileTypeTable);
    for (int i = 0; i < BUILT_IN_FILE_TYPES; i++) {
        const auto& row = kBuiltInFileTypes[i];
        AddFileType(i, row.checkboxId, row.extension, 0, row.className, row.description);
    }
}

int FileTypePassRows()
{
    int rows = 1;
    while (rows < FILE_TYPE_ROWS && fileTypeTable[rows].description[0]) rows++;
    return rows;
}

// An extension names a key of HKEY_CLASSES_ROOT (and of the "Filetypes"
// key): a dot and at least one character, no path separator. A stored
// "Extention" changed by hand into anything else (an empty text would name
// the root itself) is not used for a key.
static int UsableExtension(const char* extension)
{
    return extension[0] == '.' && extension[1] && !strchr(extension, '\\');
}

// A class name names one key of HKEY_CLASSES_ROOT: not empty, no separator.
static int UsableClassName(const char* className)
{
    return className[0] && !strchr(className, '\\');
}

// The per-type key of a row: "Filetypes\" and the first five characters
// of extension.
static void PerTypeKeyPath(char* path, size_t size, const char* extension)
{
    snprintf(path, size, "%s\\%.*s", kFiletypesKey, (int)FILE_TYPE_KEY_EXTENSION, extension);
}

static void CloseKey(HKEY key)
{
    if (key) RegCloseKey(key);
}

static void ApplyRegisterFlag(int row)
{
    if (fileTypeTable[row].registerFlag)
        RegisterFileType(row);
    else
        UnregisterFileType(row);
}

void LoadFileTypeSettings()
{
    // Each row's key is named after its built-in extension, and whether a
    // row follows is decided by its built-in description, before the stored
    // values are read.
    int rows = FileTypePassRows();
    for (int i = 0; i < rows; i++) {
        FileTypeEntry& entry = fileTypeTable[i];
        char path[PER_TYPE_KEY_PATH_BYTES];
        PerTypeKeyPath(path, sizeof path, entry.extension);
        HKEY key = OpenOrCreateKey(HKEY_CURRENT_USER, path, 0, nullptr);
        ReadOrCreateRegValue(key, "System", REG_SZ, entry.className, sizeof entry.className);
        ReadOrCreateRegValue(key, "Extention", REG_SZ, entry.extension, sizeof entry.extension);
        ReadOrCreateRegValue(key, "Description", REG_SZ, entry.description, sizeof entry.description);
        ReadOrCreateRegValue(key, "Register", REG_DWORD, &entry.registerFlag, 4);
        CloseKey(key);
        RegisterShellClass(i);
        if (appState.autoRegister) ApplyRegisterFlag(i);
    }
}

void SaveFileTypeSettings()
{
    int rows = FileTypePassRows();
    for (int i = 0; i < rows; i++) {
        FileTypeEntry& entry = fileTypeTable[i];
        if (UsableExtension(entry.extension)) {
            char path[PER_TYPE_KEY_PATH_BYTES];
            PerTypeKeyPath(path, sizeof path, entry.extension);
            HKEY key = OpenOrCreateKey(HKEY_CURRENT_USER, path, 0, nullptr);
            WriteRegValue(key, "Register", REG_DWORD, &entry.registerFlag, 4);
            CloseKey(key);
        }
        if (appState.autoRegister) ApplyRegisterFlag(i);
    }
}

int BuildOpenCommand(char* command, size_t size)
{
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    // A path cut short by the buffer would name another program.
    if (length == 0 || length >= sizeof program) return 0;
    int written = snprintf(command, size, "\"%s\" \"%%1\"", program);
    return written > 0 && written <= OPEN_COMMAND_CHARS && (size_t)written < size;
}

// Opens or creates HKEY_CLASSES_ROOT\path with text as its default value.
static void WriteClassKey(const char* path, const char* text)
{
    HKEY key = OpenOrCreateKey(HKEY_CLASSES_ROOT, path, 1, text);
    CloseKey(key);
}

void RegisterShellClass(int row)
{
    const FileTypeEntry& entry = fileTypeTable[row];
    if (!UsableClassName(entry.className)) return;
    char path[CLASS_KEY_PATH_BYTES];
    snprintf(path, sizeof path, "%s", entry.className);
    WriteClassKey(path, entry.className);
    strcat(path, "\\shell");
    WriteClassKey(path, "open");
    strcat(path, "\\open");
    WriteClassKey(path, "&Open");
    strcat(path, "\\command");
    // A program path too long for the command is refused rather than cut:
    // a cut path would start some other program.
    char command[OPEN_COMMAND_CHARS + 1];
    if (BuildOpenCommand(command, sizeof command)) WriteClassKey(path, command);
}

void RegisterFileType(int row)
{
    const FileTypeEntry& entry = fileTypeTable[row];
    if (!UsableExtension(entry.extension) || !UsableClassName(entry.className)) return;
    HKEY key = OpenOrCreateKey(HKEY_CLASSES_ROOT, entry.extension, 0, nullptr);
    // The whole field: the class name and the zeros after it.
    WriteRegValue(key, nullptr, REG_SZ, entry.className, sizeof entry.className);
    CloseKey(key);
}

void UnregisterFileType(int row)
{
    const FileTypeEntry& entry = fileTypeTable[row];
    if (!UsableExtension(entry.extension) || !UsableClassName(entry.className)) return;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, entry.extension, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    char* value = (char*)calloc(DEFAULT_VALUE_BYTES + 1, 1);
    DWORD type = 0, size = DEFAULT_VALUE_BYTES;
    // Only a default value that names this row's class, case and all, is
    // removed; one naming another class, an empty one or none stays.
    if (value && RegQueryValueExA(key, nullptr, nullptr, &type, (BYTE*)value, &size) == ERROR_SUCCESS &&
        strcmp(value, entry.className) == 0)
        RegDeleteValueA(key, nullptr);
    free(value);
    RegCloseKey(key);
}
