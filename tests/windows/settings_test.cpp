// The settings store on the real Wine registry, each test in an empty store
// of its own: what a first start creates, value by value with types and byte
// counts; what a second start reads back; and what hand-edited values do.
#include <windows.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/main_window.h"
#include "settings/file_types.h"
#include "settings/settings.h"
#include "tests/windows/registry_sandbox.h"
#include "tests/windows/window_test_support.h"

namespace {

std::vector<BYTE> DwordBytes(int32_t value)
{
    std::vector<BYTE> bytes(4);
    memcpy(bytes.data(), &value, 4);
    return bytes;
}

// text, its zero and zeros to width bytes.
std::vector<BYTE> FieldBytes(const std::string& text, size_t width)
{
    std::vector<BYTE> bytes(width, 0);
    memcpy(bytes.data(), text.data(), text.size());
    return bytes;
}

std::vector<BYTE> TextBytes(const std::string& text)
{
    return FieldBytes(text, text.size() + 1);
}

void ExpectValue(HKEY root, const std::string& path, const char* name, DWORD type, const std::vector<BYTE>& bytes)
{
    StoredValue value = ReadStored(root, path, name);
    std::string where = path + " \"" + (name ? name : "(default)") + "\"";
    ASSERT_TRUE(value.found) << where;
    EXPECT_EQ(value.type, type) << where;
    EXPECT_EQ(value.bytes, bytes) << where;
}

struct BuiltInRow {
    const char* extension;
    const char* className;
    const char* description;
};
const BuiltInRow kRows[] = {
    {".asb", "Atari Image", "Atari Animaster Sprite Bank"},
    {".art", "Atari Image", "Atari Art Director Image"},
    {".mur", "Atari Image", "Atari C.O.L.R. Object Editor Mural Image"},
    {".pi1", "Atari Image", "Atari Degas/Degas Elite Low Resolution Image"},
    {".pi2", "Atari Image", "Atari Degas/Degas Elite Medium Resolution Image"},
    {".pi3", "Atari Image", "Atari Degas/Degas Elite High Resolution Image"},
    {".pc1", "Atari Image", "Atari Degas Elite Compressed Low Resolution Image"},
    {".pc2", "Atari Image", "Atari Degas Elite Compressed Medium Resolution Image"},
    {".pc3", "Atari Image", "Atari Degas Elite Compressed High Resolution Image"},
    {".doo", "Atari Image", "Atari Doodle Image"},
    {".ani", "Atari Image", "Atari Neochrome Animation"},
    {".neo", "Atari Image", "Atari Neochrome Image"},
    {".seq", "Atari Image", "Atari Cyber Paint Animation"},
    {".spc", "Atari Image", "Atari Spectrum 512 Compressed Image"},
    {".sps", "Atari Image", "Atari Spectrum 512 Smooshed Image"},
    {".spu", "Atari Image", "Atari Spectrum 512 Uncompressed Image"},
    {".tn1", "Atari Image", "Atari Tiny Low Resolution Image"},
    {".tn2", "Atari Image", "Atari Tiny Medium Resolution Image"},
    {".tn3", "Atari Image", "Atari Tiny High Resolution Image"},
    {".tny", "Atari Image", "Atari Tiny Image"},
    {".mac", "MacIntosh Image", "MacIntosh MacPaint Image"},
};

std::string OpenCommand()
{
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    return std::string("\"") + program + "\" \"%1\"";
}

void ExpectShellClass(const std::string& className)
{
    ExpectValue(HKEY_CLASSES_ROOT, className, nullptr, REG_SZ, TextBytes(className));
    ExpectValue(HKEY_CLASSES_ROOT, className + "\\shell", nullptr, REG_SZ, TextBytes("open"));
    ExpectValue(HKEY_CLASSES_ROOT, className + "\\shell\\open", nullptr, REG_SZ, TextBytes("&Open"));
    ExpectValue(HKEY_CLASSES_ROOT, className + "\\shell\\open\\command", nullptr, REG_SZ, TextBytes(OpenCommand()));
}

using Settings = RegistrySandbox;

}  // namespace

TEST_F(Settings, FirstStartCreatesEveryValueOfTheLayoutWithItsDefault)
{
    LoadStartSettings();
    EXPECT_EQ(appState.runCount, 1) << "the first run";

    ExpectValue(HKEY_CURRENT_USER, "Software\\Thornvale", "Magic", REG_DWORD, DwordBytes(24892));
    const struct {
        const char* name;
        int32_t value;
    } dwords[] = {{"RunCount", 0},       {"WindowX", 9},   {"WindowY", 29},      {"WindowWidth", 326},
                  {"WindowHeight", 264}, {"ImageSize", 1}, {"MedResAspect", 1}};
    for (const auto& d : dwords) ExpectValue(HKEY_CURRENT_USER, kPixmoorKey, d.name, REG_DWORD, DwordBytes(d.value));
    ExpectValue(HKEY_CURRENT_USER, kPixmoorKey, "Version", REG_SZ, TextBytes("Version 0.27"));
    ExpectValue(HKEY_CURRENT_USER, kFiletypesKey, "AutoRegister", REG_DWORD, DwordBytes(0));

    for (const BuiltInRow& row : kRows) {
        std::string key = FileTypeKey(row.extension);
        ExpectValue(HKEY_CURRENT_USER, key, "System", REG_SZ, FieldBytes(row.className, 32));
        ExpectValue(HKEY_CURRENT_USER, key, "Extention", REG_SZ, FieldBytes(row.extension, 8));
        ExpectValue(HKEY_CURRENT_USER, key, "Description", REG_SZ, FieldBytes(row.description, 128));
        ExpectValue(HKEY_CURRENT_USER, key, "Register", REG_DWORD, DwordBytes(0));
        // Nothing is associated until asked for.
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, row.extension)) << row.extension;
    }
    ExpectShellClass("Atari Image");
    ExpectShellClass("MacIntosh Image");
}

TEST_F(Settings, SecondStartReadsBackWhatTheExitStored)
{
    LoadStartSettings();
    appState.windowX = -200;  // left of the primary screen, still on it in part
    appState.windowY = 40;
    appState.windowWidth = 500;
    appState.windowHeight = 310;
    appState.zoom = 2;
    appState.aspectCorrection = 0;
    appState.autoRegister = 1;
    fileTypeTable[RowOf(".neo")].registerFlag = 1;
    SaveSettings();
    ExpectValue(HKEY_CURRENT_USER, kPixmoorKey, "RunCount", REG_DWORD, DwordBytes(1));
    ExpectValue(HKEY_CURRENT_USER, kPixmoorKey, "WindowX", REG_DWORD, {0x38, 0xFF, 0xFF, 0xFF});
    ExpectValue(HKEY_CURRENT_USER, FileTypeKey(".neo"), "Register", REG_DWORD, DwordBytes(1));
    // autoRegister applies the flags at exit too.
    EXPECT_EQ(StoredText(HKEY_CLASSES_ROOT, ".neo", nullptr), "Atari Image");

    LoadStartSettings();
    EXPECT_EQ(appState.runCount, 2);
    EXPECT_EQ(appState.windowX, -200);
    EXPECT_EQ(appState.windowY, 40);
    EXPECT_EQ(appState.windowWidth, 500);
    EXPECT_EQ(appState.windowHeight, 310);
    EXPECT_EQ(appState.zoom, 2);
    EXPECT_EQ(appState.aspectCorrection, 0);
    EXPECT_EQ(appState.autoRegister, 1);
    EXPECT_EQ(fileTypeTable[RowOf(".neo")].registerFlag, 1);
    EXPECT_EQ(fileTypeTable[RowOf(".pi1")].registerFlag, 0);
}

TEST_F(Settings, DeletedRunCountMakesTheNextStartTheFirstAgain)
{
    LoadStartSettings();
    SaveSettings();
    LoadStartSettings();
    EXPECT_EQ(appState.runCount, 2);
    DeleteStored(HKEY_CURRENT_USER, kPixmoorKey, "RunCount");
    LoadStartSettings();
    EXPECT_EQ(appState.runCount, 1);
    ExpectValue(HKEY_CURRENT_USER, kPixmoorKey, "RunCount", REG_DWORD, DwordBytes(0));
}

TEST_F(Settings, MagicIsReadAndNeverWrittenBackVersionIsAlwaysRewritten)
{
    StoreDword(HKEY_CURRENT_USER, "Software\\Thornvale", "Magic", 7);
    StoreText(HKEY_CURRENT_USER, kPixmoorKey, "Version", "Version 9.99 changed by hand");
    LoadStartSettings();
    EXPECT_EQ(appState.magic, 7);
    EXPECT_STREQ(appState.versionText, "Version 0.27");
    ExpectValue(HKEY_CURRENT_USER, kPixmoorKey, "Version", REG_SZ, TextBytes("Version 0.27"));
    appState.magic = 99;
    SaveSettings();
    ExpectValue(HKEY_CURRENT_USER, "Software\\Thornvale", "Magic", REG_DWORD, DwordBytes(7));
}

TEST_F(Settings, StoredDwordsOfOtherTypesAndSizes)
{
    struct Case {
        const char* what;
        const char* name;
        DWORD type;
        std::vector<BYTE> stored;
        int32_t AppState::*field;
        int32_t want;            // the field after start-up
        DWORD wantType;          // the value stored afterwards
        std::vector<BYTE> wantStored;
    };
    const Case cases[] = {
        {"binary, four bytes", "WindowX", REG_BINARY, {0x38, 0xFF, 0xFF, 0xFF}, &AppState::windowX, -200, REG_BINARY,
         {0x38, 0xFF, 0xFF, 0xFF}},
        {"binary, one byte over the default's", "ImageSize", REG_BINARY, {2}, &AppState::zoom, 2, REG_BINARY, {2}},
        {"two bytes over the default's four", "WindowWidth", REG_BINARY, {0x90, 0x01}, &AppState::windowWidth, 400,
         REG_BINARY, {0x90, 0x01}},
        {"big-endian DWORD, four bytes", "WindowHeight", REG_DWORD_BIG_ENDIAN, {0x2C, 0x01, 0, 0},
         &AppState::windowHeight, 300, REG_DWORD_BIG_ENDIAN, {0x2C, 0x01, 0, 0}},
        {"more than four bytes: the default", "WindowY", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8}, &AppState::windowY, 29,
         REG_DWORD, {29, 0, 0, 0}},
        {"a QWORD: the default", "MedResAspect", REG_QWORD, {0, 0, 0, 0, 0, 0, 0, 0}, &AppState::aspectCorrection, 1,
         REG_DWORD, {1, 0, 0, 0}},
        {"a zoom out of range is checked", "ImageSize", REG_DWORD, {0, 0, 0, 0}, &AppState::zoom, 1, REG_DWORD,
         {0, 0, 0, 0}},
        {"a negative run count counts as none", "RunCount", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, &AppState::runCount,
         1, REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"the largest run count", "RunCount", REG_DWORD, {0xFF, 0xFF, 0xFF, 0x7F}, &AppState::runCount, INT32_MAX,
         REG_DWORD, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        DeleteStored(HKEY_CURRENT_USER, kPixmoorKey, c.name);
        Store(HKEY_CURRENT_USER, kPixmoorKey, c.name, c.type, c.stored.data(), (DWORD)c.stored.size());
        LoadStartSettings();
        EXPECT_EQ(appState.*c.field, c.want) << c.what;
        ExpectValue(HKEY_CURRENT_USER, kPixmoorKey, c.name, c.wantType, c.wantStored);
        DeleteStored(HKEY_CURRENT_USER, kPixmoorKey, c.name);
    }
}

TEST_F(Settings, WindowStoredOffEveryScreenComesBackOntoThePrimary)
{
    StoreDword(HKEY_CURRENT_USER, kPixmoorKey, "WindowX", 30000);
    StoreDword(HKEY_CURRENT_USER, kPixmoorKey, "WindowY", -30000);
    LoadStartSettings();
    RECT primary = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EXPECT_EQ(appState.windowX, primary.right - 326);
    EXPECT_EQ(appState.windowY, 0);
}

TEST_F(Settings, StoredTextsOfTheFileTypeRecords)
{
    const std::string pi1 = FileTypeKey(".pi1");
    const std::string full32(32, 'S');
    const std::string full128(128, 'D');
    const std::string full8(8, 'e');
    struct Case {
        const char* what;
        const char* name;
        DWORD type;
        std::string stored;  // stored without a terminating zero
        std::string want;    // the row's text afterwards
    };
    const Case cases[] = {
        {"System filling its field", "System", REG_SZ, full32, full32.substr(0, 31)},
        {"Description filling its field", "Description", REG_SZ, full128, full128.substr(0, 127)},
        {"Extention filling its field", "Extention", REG_SZ, "." + full8.substr(1), "." + full8.substr(1, 6)},
        {"System longer than its field: the built-in text", "System", REG_SZ, std::string(40, 'L'), "Atari Image"},
        {"shorter System over a longer default", "System", REG_SZ, std::string("Atari", 6), "Atari"},
        {"System as binary text", "System", REG_BINARY, std::string("Raw Class", 10), "Raw Class"},
    };
    for (const Case& c : cases) {
        // A byte other than zero right after the data: Wine's RegSetValueExA
        // would otherwise count a zero that follows the given bytes as theirs.
        std::string unterminated = c.stored + "X";
        Store(HKEY_CURRENT_USER, pi1, c.name, c.type, unterminated.data(), (DWORD)c.stored.size());
        LoadStartSettings();
        const FileTypeEntry& row = fileTypeTable[RowOf(".pi1")];
        const char* field = strcmp(c.name, "System") == 0        ? row.className
                            : strcmp(c.name, "Description") == 0 ? row.description
                                                                 : row.extension;
        size_t width = strcmp(c.name, "System") == 0 ? 32 : strcmp(c.name, "Description") == 0 ? 128 : 8;
        EXPECT_EQ(std::string(field, strnlen(field, width)), c.want) << c.what;
        // The field ends inside itself and is clean after its text.
        size_t length = strnlen(field, width);
        ASSERT_LT(length, width) << c.what;
        for (size_t i = length; i < width; i++) EXPECT_EQ(field[i], 0) << c.what << " byte " << i;
        DeleteStored(HKEY_CURRENT_USER, pi1, c.name);
    }
}

TEST_F(Settings, SystemChangedByHandGivesTheTypeItsNewClass)
{
    StoreText(HKEY_CURRENT_USER, FileTypeKey(".pi1"), "System", "Pixmoor Picture");
    LoadStartSettings();
    EXPECT_STREQ(fileTypeTable[RowOf(".pi1")].className, "Pixmoor Picture");
    ExpectShellClass("Pixmoor Picture");
    ExpectShellClass("Atari Image");  // the other rows' class, and the old one stays
    RegisterFileType(RowOf(".pi1"));
    ExpectValue(HKEY_CLASSES_ROOT, ".pi1", nullptr, REG_SZ, FieldBytes("Pixmoor Picture", 32));
}

TEST_F(Settings, ExtentionChangedByHandKeepsTheKeyOfThatStartAndMovesTheRest)
{
    StoreText(HKEY_CURRENT_USER, FileTypeKey(".pi1"), "Extention", ".px1");
    LoadStartSettings();
    int row = RowOf(".pi1");
    EXPECT_STREQ(fileTypeTable[row].extension, ".px1");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, FileTypeKey(".px1"))) << "read from the built-in key";
    RegisterFileType(row);
    EXPECT_EQ(StoredText(HKEY_CLASSES_ROOT, ".px1", nullptr), "Atari Image");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".pi1"));
    fileTypeTable[row].registerFlag = 1;
    SaveSettings();
    EXPECT_EQ(StoredDword(HKEY_CURRENT_USER, FileTypeKey(".px1"), "Register"), 1);
    EXPECT_EQ(StoredDword(HKEY_CURRENT_USER, FileTypeKey(".pi1"), "Register"), 0);
}

TEST_F(Settings, ExtensionsThatNameNoExtensionKeyAreNotUsed)
{
    // An empty extension would name HKEY_CLASSES_ROOT itself.
    for (const char* stored : {"", "pi1", ".", ".a\\b"}) {
        StoreText(HKEY_CURRENT_USER, FileTypeKey(".pi1"), "Extention", stored);
        LoadStartSettings();
        int row = RowOf(".pi1");
        RegisterFileType(row);
        EXPECT_EQ(StoredText(HKEY_CLASSES_ROOT, "", nullptr), "") << '"' << stored << '"';
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "pi1")) << stored;
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".a")) << stored;
        fileTypeTable[row].registerFlag = 1;
        SaveSettings();
        EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, std::string(kFiletypesKey) + "\\", "Register").found) << stored;
        EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, kFiletypesKey, "Register").found) << stored;
    }
}

TEST_F(Settings, EmptyDescriptionEndsEveryLaterPassAtTheRowBefore)
{
    StoreText(HKEY_CURRENT_USER, FileTypeKey(".pi3"), "Description", "");
    LoadStartSettings();
    // The start-up pass itself read every record.
    EXPECT_STREQ(fileTypeTable[RowOf(".mac")].className, "MacIntosh Image");
    EXPECT_TRUE(ReadStored(HKEY_CURRENT_USER, FileTypeKey(".mac"), "Register").found);
    EXPECT_EQ(FileTypePassRows(), RowOf(".pi3"));
    for (int i = 0; i < BUILT_IN_FILE_TYPES; i++) fileTypeTable[i].registerFlag = 1;
    SaveSettings();
    for (const BuiltInRow& row : kRows)
        EXPECT_EQ(StoredDword(HKEY_CURRENT_USER, FileTypeKey(row.extension), "Register"), RowOf(row.extension) < 5)
            << row.extension;
}

TEST_F(Settings, UnregisterRemovesOnlyAValueNamingThisClassExactly)
{
    struct Case {
        const char* what;
        DWORD type;
        std::string stored;  // stored with its zero; "-" stores no default value
        int removed;
    };
    const Case cases[] = {
        {"this class", REG_SZ, "Atari Image", 1},
        {"this class at full width", REG_SZ, std::string("Atari Image") + std::string(21, '\0'), 1},
        {"another program's class", REG_SZ, "OtherApp.Picture", 0},
        {"this class in other case", REG_SZ, "atari image", 0},
        {"this class and more", REG_SZ, "Atari Image 2", 0},
        {"empty", REG_SZ, "", 0},
        {"a long value", REG_SZ, std::string(200, 'x'), 0},
        {"none", REG_SZ, "-", 0},
    };
    LoadStartSettings();
    int row = RowOf(".pi1");
    for (const Case& c : cases) {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ".pi1");
        StoreText(HKEY_CLASSES_ROOT, ".pi1", "Content Type", "image/x-degas");
        if (c.stored != "-") Store(HKEY_CLASSES_ROOT, ".pi1", nullptr, c.type, c.stored.c_str(), (DWORD)c.stored.size() + 1);
        UnregisterFileType(row);
        EXPECT_EQ(ReadStored(HKEY_CLASSES_ROOT, ".pi1", nullptr).found, !c.removed && c.stored != "-") << c.what;
        EXPECT_EQ(StoredText(HKEY_CLASSES_ROOT, ".pi1", "Content Type"), "image/x-degas") << c.what;
    }
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ".pi1");
    UnregisterFileType(row);  // no key at all
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".pi1"));
}

TEST_F(Settings, AutoRegisterAppliesEveryFlagAtStartAndAtExit)
{
    StoreDword(HKEY_CURRENT_USER, kFiletypesKey, "AutoRegister", 1);
    StoreDword(HKEY_CURRENT_USER, FileTypeKey(".tny"), "Register", 1);
    StoreText(HKEY_CLASSES_ROOT, ".pi1", nullptr, "Atari Image");  // associated by hand, flag 0
    StoreText(HKEY_CLASSES_ROOT, ".neo", nullptr, "OtherApp.Picture");
    LoadStartSettings();
    EXPECT_EQ(StoredText(HKEY_CLASSES_ROOT, ".tny", nullptr), "Atari Image");
    EXPECT_FALSE(ReadStored(HKEY_CLASSES_ROOT, ".pi1", nullptr).found);
    EXPECT_EQ(StoredText(HKEY_CLASSES_ROOT, ".neo", nullptr), "OtherApp.Picture");

    StoreText(HKEY_CLASSES_ROOT, ".pi1", nullptr, "Atari Image");
    SaveSettings();
    EXPECT_FALSE(ReadStored(HKEY_CLASSES_ROOT, ".pi1", nullptr).found);
    EXPECT_EQ(StoredText(HKEY_CLASSES_ROOT, ".tny", nullptr), "Atari Image");
}

TEST_F(Settings, ReadOrCreateWithoutItsScratchBufferTouchesNothing)
{
    HKEY key = OpenOrCreateKey(HKEY_CURRENT_USER, kPixmoorKey, 0, nullptr);
    ASSERT_NE(key, nullptr);
    int32_t field = 1234;
    // No block of nearly 4 GB can be had in a 32-bit process.
    ReadOrCreateRegValue(key, "Huge", REG_BINARY, &field, 0xFFFFFFF0u);
    RegCloseKey(key);
    EXPECT_EQ(field, 1234);
    EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, kPixmoorKey, "Huge").found);
}

TEST_F(Settings, KeyThatCannotBeOpenedLeavesTheDefaults)
{
    int32_t field = 77;
    ReadOrCreateRegValue(nullptr, "Anything", REG_DWORD, &field, 4);
    EXPECT_EQ(field, 77);
    EXPECT_NE(WriteRegValue(nullptr, "Anything", REG_DWORD, &field, 4), ERROR_SUCCESS);
}

TEST_F(Settings, OpenOrCreateKeySetsTheDefaultValueOnlyWhenAsked)
{
    HKEY key = OpenOrCreateKey(HKEY_CURRENT_USER, "Software\\A\\B\\C", 1, "text");
    ASSERT_NE(key, nullptr);
    RegCloseKey(key);
    ExpectValue(HKEY_CURRENT_USER, "Software\\A\\B\\C", nullptr, REG_SZ, TextBytes("text"));
    key = OpenOrCreateKey(HKEY_CURRENT_USER, "Software\\A\\B\\C", 0, "other");
    RegCloseKey(key);
    ExpectValue(HKEY_CURRENT_USER, "Software\\A\\B\\C", nullptr, REG_SZ, TextBytes("text"));
}

TEST(OpenCommand, QuotesTheProgramAndThePlaceholder)
{
    char command[OPEN_COMMAND_CHARS + 1];
    ASSERT_EQ(BuildOpenCommand(command, sizeof command), 1);
    EXPECT_EQ(std::string(command), OpenCommand());
    char small[12];
    EXPECT_EQ(BuildOpenCommand(small, sizeof small), 0) << "a command that does not fit is refused";
}
