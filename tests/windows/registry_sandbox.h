// A registry of its own for a test: HKEY_CURRENT_USER and HKEY_CLASSES_ROOT
// are redirected (RegOverridePredefKey) to two empty keys of the real Wine
// registry, so every settings pass starts from an empty store as on a first
// start. The program's state records are saved and given back afterwards.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "settings/file_types.h"

class RegistrySandbox : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    AppState savedState_;
    FileTypeEntry savedTable_[FILE_TYPE_ROWS];
    HKEY user_ = nullptr;
    HKEY classes_ = nullptr;
    std::string root_;
};

// One stored value as the registry reports it; found 0 when it is missing.
struct StoredValue {
    int found;
    DWORD type;
    std::vector<BYTE> bytes;
};
StoredValue ReadStored(HKEY root, const std::string& path, const char* name);
// Sets a value (created key and all) with the given type and bytes.
void Store(HKEY root, const std::string& path, const char* name, DWORD type, const void* data, DWORD size);
void StoreDword(HKEY root, const std::string& path, const char* name, int32_t value);
void StoreText(HKEY root, const std::string& path, const char* name, const std::string& text);
void DeleteStored(HKEY root, const std::string& path, const char* name);
int KeyExists(HKEY root, const std::string& path);
// The default value of a key as text (up to its first zero), "" when missing.
std::string StoredText(HKEY root, const std::string& path, const char* name);
int32_t StoredDword(HKEY root, const std::string& path, const char* name);

extern const char kPixmoorKey[];
extern const char kFiletypesKey[];
// "Software\Thornvale\Pixmoor\Filetypes\" + extension.
std::string FileTypeKey(const char* extension);
// The row of the table whose built-in extension is extension.
int RowOf(const char* extension);
