// The registry calls the settings store and the file types share: open or
// create a key, set a value, and read or create a value (a stored value
// replaces the field's default, a missing one is written at once with it).
#include "settings/registry.h"

#include <stdlib.h>
#include <string.h>

HKEY OpenOrCreateKey(HKEY root, const char* path, int setDefault, const char* defaultText)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        key = nullptr;
        if (RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            key = nullptr;
    }
    if (key && setDefault)
        WriteRegValue(key, nullptr, REG_SZ, defaultText, (DWORD)strlen(defaultText) + 1);
    return key;
}

LONG WriteRegValue(HKEY key, const char* name, DWORD type, const void* data, DWORD byteCount)
{
    if (!key) return ERROR_INVALID_HANDLE;
    return RegSetValueExA(key, name, 0, type, (const BYTE*)data, byteCount);
}

// A text field holds its text, a terminating zero and zeros to its end.
// Stored text may fill the field without a zero (then its last character
// gives way to one) or leave older bytes behind a shorter text: both are
// mended here, so that a field written back at its full width is clean.
static void TerminateTextField(char* field, DWORD byteCount)
{
    if (byteCount == 0) return;
    field[byteCount - 1] = 0;
    size_t length = strlen(field);
    memset(field + length, 0, byteCount - length);
}

void ReadOrCreateRegValue(HKEY key, const char* name, DWORD type, void* variable, DWORD byteCount)
{
    // Without its scratch buffer nothing is read and nothing is written:
    // the field keeps what it held.
    BYTE* scratch = (BYTE*)malloc(byteCount ? byteCount : 1);
    if (!scratch) return;
    memcpy(scratch, variable, byteCount);
    // The stored type is not compared with the field's: a DWORD stored as
    // binary data of at most four bytes is taken byte for byte, and a
    // shorter value replaces only the leading bytes of the field.
    DWORD storedType = 0, size = byteCount;
    LONG status = key ? RegQueryValueExA(key, name, nullptr, &storedType, scratch, &size) : ERROR_INVALID_HANDLE;
    if (status == ERROR_SUCCESS) {
        memcpy(variable, scratch, byteCount);
        if (type == REG_SZ) TerminateTextField((char*)variable, byteCount);
    } else {
        // Missing, too long for the field, or no key: the field's value is
        // written in its place.
        WriteRegValue(key, name, type, variable, byteCount);
    }
    free(scratch);
}
