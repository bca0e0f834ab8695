// The registry calls the settings store and the file types share (Win32
// only): keys opened or created whole, values written, values read over
// the defaults held in memory or created with them.
#pragma once

#ifdef _WIN32
#include <windows.h>

// Opens root\path with full access, or creates it (with missing parents)
// when it cannot be opened. With setDefault non-zero the key's default value
// becomes defaultText (REG_SZ). Returns the key, null when it could be
// neither opened nor created (every value call on null fails); the caller
// closes it.
HKEY OpenOrCreateKey(HKEY root, const char* path, int setDefault, const char* defaultText);
// Sets one value; a null name sets the key's default value. Returns the
// registry's status, which no caller needs to look at.
LONG WriteRegValue(HKEY key, const char* name, DWORD type, const void* data, DWORD byteCount);
// Read or create: the stored value's bytes (at most byteCount) replace the
// leading bytes of variable; when it is missing or needs more than byteCount
// bytes, variable's byteCount bytes are written in its place. A REG_SZ field
// always ends with a zero inside it.
void ReadOrCreateRegValue(HKEY key, const char* name, DWORD type, void* variable, DWORD byteCount);
#endif
