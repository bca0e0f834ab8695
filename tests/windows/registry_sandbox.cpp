#include "tests/windows/registry_sandbox.h"

#include <string.h>

#include "settings/settings.h"

const char kPixmoorKey[] = "Software\\Thornvale\\Pixmoor";
const char kFiletypesKey[] = "Software\\Thornvale\\Pixmoor\\Filetypes";

void RegistrySandbox::SetUp()
{
    savedState_ = appState;
    memcpy(savedTable_, fileTypeTable, sizeof savedTable_);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::string("Software\\PixmoorTestSandbox\\") + info->test_suite_name() + "." + info->name();
    RegDeleteTreeA(HKEY_CURRENT_USER, root_.c_str());
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (root_ + "\\user").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &user_, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (root_ + "\\classes").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &classes_, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, user_), ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_), ERROR_SUCCESS);
}

void RegistrySandbox::TearDown()
{
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    if (user_) RegCloseKey(user_);
    if (classes_) RegCloseKey(classes_);
    RegDeleteTreeA(HKEY_CURRENT_USER, root_.c_str());
    appState = savedState_;
    memcpy(fileTypeTable, savedTable_, sizeof savedTable_);
}

StoredValue ReadStored(HKEY root, const std::string& path, const char* name)
{
    StoredValue value = {0, 0, {}};
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.bytes.resize(size);
        if (RegQueryValueExA(key, name, nullptr, &value.type, value.bytes.data(), &size) == ERROR_SUCCESS) {
            value.found = 1;
            value.bytes.resize(size);
        }
    }
    RegCloseKey(key);
    return value;
}

void Store(HKEY root, const std::string& path, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, (const BYTE*)data, size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void StoreDword(HKEY root, const std::string& path, const char* name, int32_t value)
{
    Store(root, path, name, REG_DWORD, &value, 4);
}

void StoreText(HKEY root, const std::string& path, const char* name, const std::string& text)
{
    Store(root, path, name, REG_SZ, text.c_str(), (DWORD)text.size() + 1);
}

void DeleteStored(HKEY root, const std::string& path, const char* name)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

int KeyExists(HKEY root, const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    RegCloseKey(key);
    return 1;
}

std::string StoredText(HKEY root, const std::string& path, const char* name)
{
    StoredValue value = ReadStored(root, path, name);
    if (!value.found) return "";
    value.bytes.push_back(0);
    return std::string((const char*)value.bytes.data());
}

int32_t StoredDword(HKEY root, const std::string& path, const char* name)
{
    StoredValue value = ReadStored(root, path, name);
    int32_t number = 0;
    if (value.found && value.bytes.size() == 4) memcpy(&number, value.bytes.data(), 4);
    return number;
}

std::string FileTypeKey(const char* extension)
{
    return std::string(kFiletypesKey) + "\\" + extension;
}

int RowOf(const char* extension)
{
    static const char* const kExtensions[] = {".asb", ".art", ".mur", ".pi1", ".pi2", ".pi3", ".pc1",
                                              ".pc2", ".pc3", ".doo", ".ani", ".neo", ".seq", ".spc",
                                              ".sps", ".spu", ".tn1", ".tn2", ".tn3", ".tny", ".mac"};
    for (int i = 0; i < 21; i++)
        if (strcmp(kExtensions[i], extension) == 0) return i;
    ADD_FAILURE() << "no row " << extension;
    return 0;
}
