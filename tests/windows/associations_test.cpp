// The "Set File Associations" dialog (715) and the first-run question, on
// the real main window, with the registry redirected to an empty store.
#include <windows.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/main_window.h"
#include "res/resource.h"
#include "settings/file_types.h"
#include "settings/settings.h"
#include "tests/windows/registry_sandbox.h"
#include "tests/windows/window_test_support.h"

namespace {

const char kDialogTitle[] = "Set File Associations";

BOOL CALLBACK CollectDialogs(HWND window, LPARAM list)
{
    char title[64] = "";
    GetWindowTextA(window, title, sizeof title);
    if (IsWindowVisible(window) && strcmp(title, kDialogTitle) == 0) ((std::vector<HWND>*)list)->push_back(window);
    return TRUE;
}

std::vector<HWND> Dialogs()
{
    std::vector<HWND> dialogs;
    EnumThreadWindows(GetCurrentThreadId(), CollectDialogs, (LPARAM)&dialogs);
    return dialogs;
}

void CloseAll()
{
    for (HWND dialog : Dialogs()) DestroyWindow(dialog);
    PumpMessages();
}

// Opens one dialog through command 310 and returns it.
HWND OpenThroughCommand()
{
    std::vector<HWND> before = Dialogs();
    SendMessageA(appState.mainWindow, WM_COMMAND, IDM_FILE_ASSOCIATIONS, 0);
    PumpMessages();
    std::vector<HWND> after = Dialogs();
    if (after.size() != before.size() + 1) return nullptr;
    for (HWND dialog : after)
        if (std::find(before.begin(), before.end(), dialog) == before.end()) return dialog;
    return nullptr;
}

std::string Text(HWND window)
{
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

void Click(HWND dialog, int id)
{
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    PumpMessages();
}

int Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// The rows' checkbox ids top to bottom, as the template places them.
const int kCheckboxes[] = {730, 731, 732, 733, 735, 736, 737, 738, 739, 740, 741,
                           742, 743, 744, 745, 746, 747, 748, 749, 750, 734};
const char* const kResourceTexts[] = {
    "Filetype ASB", "Filetype ANI", "Filetype ART", "Filetype DOO", "Filetype MUR", "Filetype PC1", "Filetype PC2",
    "Filetype PC3", "Filetype PI1", "Filetype PI2", "Filetype PI3", "Filetype NEO", "Filetype SEQ", "Filetype SPC",
    "Filetype SPS", "Filetype SPU", "Filetype TN1", "Filetype TN2", "Filetype TN3", "Filetype TNY", "Filetype MAC"};

std::vector<int32_t> Flags()
{
    std::vector<int32_t> flags;
    for (int i = 0; i < BUILT_IN_FILE_TYPES; i++) flags.push_back(fileTypeTable[i].registerFlag);
    return flags;
}

// Answers the first-run question from a thread timer the way a person
// would, by clicking a button of the box; notes what the box showed.
struct QuestionAnswer {
    int button;  // IDYES or IDNO
    std::string caption = "", text = "";
    HWND owner = nullptr;
    int hasYesAndNo = 0;
    int waited = 0;
};
QuestionAnswer* question;

BOOL CALLBACK FindQuestion(HWND window, LPARAM found)
{
    char title[64] = "";
    GetWindowTextA(window, title, sizeof title);
    if (!IsWindowVisible(window) || strcmp(title, "Set File Associations?") != 0) return TRUE;
    *(HWND*)found = window;
    return FALSE;
}

void CALLBACK AnswerQuestion(HWND, UINT, UINT_PTR, DWORD)
{
    if (!question) return;
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindQuestion, (LPARAM)&box);
    if (!box) {
        // No question within 3 s: nothing to answer; the test then fails.
        ++question->waited;
        return;
    }
    question->caption = Text(box);
    question->text = Text(GetDlgItem(box, 0xFFFF));
    question->owner = GetWindow(box, GW_OWNER);
    question->hasYesAndNo = GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO) && !GetDlgItem(box, IDCANCEL);
    SendMessageA(GetDlgItem(box, question->button), BM_CLICK, 0, 0);
}

void AnswerFirstRunQuestion(QuestionAnswer* reply)
{
    question = reply;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerQuestion);
    OfferFileAssociations();
    KillTimer(nullptr, timer);
    question = nullptr;
    PumpMessages();
}

class Associations : public RegistrySandbox {
protected:
    void SetUp() override
    {
        RegistrySandbox::SetUp();
        CloseAll();
        LoadStartSettings();
    }
    void TearDown() override
    {
        CloseAll();
        RegistrySandbox::TearDown();
    }
};

}  // namespace

TEST_F(Associations, TemplateIsDialog715AsDesigned)
{
    DialogTemplate box = ReadDialogTemplate(IDD_FILE_ASSOCIATIONS);
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.style, (DWORD)(WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
    EXPECT_EQ(box.controls, 27);
    EXPECT_EQ(box.x, 68);
    EXPECT_EQ(box.y, 31);
    EXPECT_EQ(box.cx, 268);
    EXPECT_EQ(box.cy, 335);
    EXPECT_EQ(box.caption, L"Set File Associations");
    EXPECT_EQ(box.pointSize, 8);
    EXPECT_EQ(box.font, L"Helv");
}

TEST_F(Associations, ControlsSitWhereTheTemplatePutsThemWithTheirTexts)
{
    appState.autoRegister = 1;
    fileTypeTable[RowOf(".neo")].registerFlag = 1;
    fileTypeTable[RowOf(".mac")].registerFlag = 1;
    HWND dialog = OpenThroughCommand();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), appState.mainWindow);
    HWND focus = GetFocus();
    EXPECT_TRUE(focus == dialog || IsChild(dialog, focus)) << "the dialog has the keyboard focus";

    struct Control {
        int id;
        DWORD kind;  // button style in the low four bits
        std::string text;
        int x, y, width, height;
        int checked;
    };
    std::vector<Control> controls = {
        {IDC_FILE_TYPES_GROUP, BS_GROUPBOX, "File Types", 7, 7, 255, 255, 0},
        {IDC_AUTO_REGISTER, BS_AUTOCHECKBOX, "Automatically Register Filetypes on startup", 7, 270, 251, 10, 1},
        {IDC_SELECT_ALL, BS_PUSHBUTTON, "Select All", 29, 288, 100, 14, 0},
        {IDC_SELECT_NONE, BS_PUSHBUTTON, "Select None", 29, 308, 100, 14, 0},
        {IDC_ASSOC_CANCEL, BS_PUSHBUTTON, "Cancel", 144, 288, 100, 14, 0},
        {IDC_ASSOC_OK, BS_DEFPUSHBUTTON, "OK", 144, 308, 100, 14, 0},
    };
    const char* const labels[] = {
        "*.ASB - Atari Animaster Sprite Bank",
        "*.ANI - Atari Neochrome Animation",
        "*.ART - Atari Art Director Image",
        "*.DOO - Atari Doodle Image",
        "*.MUR - Atari C.O.L.R. Object Editor Mural Image",
        "*.PC1 - Atari Degas Elite Compressed Low Resolution Image",
        "*.PC2 - Atari Degas Elite Compressed Medium Resolution Image",
        "*.PC3 - Atari Degas Elite Compressed High Resolution Image",
        "*.PI1 - Atari Degas/Degas Elite Low Resolution Image",
        "*.PI2 - Atari Degas/Degas Elite Medium Resolution Image",
        "*.PI3 - Atari Degas/Degas Elite High Resolution Image",
        "*.NEO - Atari Neochrome Image",
        "*.SEQ - Atari Cyber Paint Animation",
        "*.SPC - Atari Spectrum 512 Compressed Image",
        "*.SPS - Atari Spectrum 512 Smooshed Image",
        "*.SPU - Atari Spectrum 512 Uncompressed Image",
        "*.TN1 - Atari Tiny Low Resolution Image",
        "*.TN2 - Atari Tiny Medium Resolution Image",
        "*.TN3 - Atari Tiny High Resolution Image",
        "*.TNY - Atari Tiny Image",
        "*.MAC - MacIntosh MacPaint Image",
    };
    for (int k = 0; k < 21; k++)
        controls.push_back({kCheckboxes[k], BS_AUTOCHECKBOX, labels[k], 15, 22 + 11 * k, 230, 10,
                            kCheckboxes[k] == IDC_FILETYPE_NEO || kCheckboxes[k] == IDC_FILETYPE_MAC});
    EXPECT_EQ(strlen(labels[6]), 60u) << "the longest label";
    for (const Control& c : controls) {
        SCOPED_TRACE(c.id);
        HWND control = GetDlgItem(dialog, c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(GetWindowLongA(control, GWL_STYLE) & 0x0F, (LONG)c.kind);
        EXPECT_EQ(Text(control), c.text);
        RECT place = {c.x, c.y, c.width, c.height};
        MapDialogRect(dialog, &place);
        RECT got;
        GetWindowRect(control, &got);
        MapWindowPoints(nullptr, dialog, (POINT*)&got, 2);
        EXPECT_EQ(got.left, place.left);
        EXPECT_EQ(got.top, place.top);
        EXPECT_EQ(got.right - got.left, place.right);
        EXPECT_EQ(got.bottom - got.top, place.bottom);
        EXPECT_EQ(Checked(dialog, c.id), c.checked);
    }
}

TEST_F(Associations, SelectAllThenCancelChangesNothing)
{
    std::vector<int32_t> flags = Flags();
    for (int closing : {IDC_ASSOC_CANCEL, 0}) {
        HWND dialog = OpenThroughCommand();
        ASSERT_NE(dialog, nullptr);
        Click(dialog, IDC_SELECT_ALL);
        for (int id : kCheckboxes) EXPECT_TRUE(Checked(dialog, id)) << id;
        EXPECT_FALSE(Checked(dialog, IDC_AUTO_REGISTER)) << "Select All leaves it alone";
        Click(dialog, IDC_AUTO_REGISTER);
        if (closing)
            Click(dialog, closing);
        else
            SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);  // the close box
        PumpMessages();
        EXPECT_FALSE(IsWindow(dialog)) << "closing destroys it";
        EXPECT_EQ(Flags(), flags);
        EXPECT_EQ(appState.autoRegister, 0);
        for (int i = 0; i < BUILT_IN_FILE_TYPES; i++)
            EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, fileTypeTable[i].extension)) << fileTypeTable[i].extension;
    }
}

TEST_F(Associations, OkAppliesEveryRowToTheClassesAtOnce)
{
    StoreText(HKEY_CLASSES_ROOT, ".neo", nullptr, "Atari Image");       // ours, to be removed
    StoreText(HKEY_CLASSES_ROOT, ".spu", nullptr, "OtherApp.Picture");  // another program's, stays
    HWND dialog = OpenThroughCommand();
    ASSERT_NE(dialog, nullptr);
    Click(dialog, IDC_FILETYPE_PI1);
    Click(dialog, IDC_FILETYPE_MAC);
    Click(dialog, IDC_AUTO_REGISTER);
    Click(dialog, IDC_ASSOC_OK);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(appState.autoRegister, 1);
    for (int i = 0; i < BUILT_IN_FILE_TYPES; i++) {
        const char* extension = fileTypeTable[i].extension;
        int chosen = strcmp(extension, ".pi1") == 0 || strcmp(extension, ".mac") == 0;
        EXPECT_EQ(fileTypeTable[i].registerFlag, chosen) << extension;
    }
    StoredValue pi1 = ReadStored(HKEY_CLASSES_ROOT, ".pi1", nullptr);
    ASSERT_TRUE(pi1.found);
    EXPECT_EQ(pi1.type, (DWORD)REG_SZ);
    ASSERT_EQ(pi1.bytes.size(), 32u) << "the whole class-name field";
    EXPECT_STREQ((const char*)pi1.bytes.data(), "Atari Image");
    EXPECT_EQ(StoredText(HKEY_CLASSES_ROOT, ".mac", nullptr), "MacIntosh Image");
    EXPECT_FALSE(ReadStored(HKEY_CLASSES_ROOT, ".neo", nullptr).found);
    EXPECT_EQ(StoredText(HKEY_CLASSES_ROOT, ".spu", nullptr), "OtherApp.Picture");
    // The user's store changes only at exit.
    EXPECT_EQ(StoredDword(HKEY_CURRENT_USER, FileTypeKey(".pi1"), "Register"), 0);
    EXPECT_EQ(StoredDword(HKEY_CURRENT_USER, kFiletypesKey, "AutoRegister"), 0);

    // A second OK with the same choices writes the same again; Select None
    // and OK then dissociates every type of this program.
    dialog = OpenThroughCommand();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Checked(dialog, IDC_FILETYPE_PI1));
    EXPECT_TRUE(Checked(dialog, IDC_AUTO_REGISTER));
    Click(dialog, IDC_ASSOC_OK);
    EXPECT_EQ(StoredText(HKEY_CLASSES_ROOT, ".pi1", nullptr), "Atari Image");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".pi2"));
    dialog = OpenThroughCommand();
    ASSERT_NE(dialog, nullptr);
    Click(dialog, IDC_SELECT_NONE);
    for (int id : kCheckboxes) EXPECT_FALSE(Checked(dialog, id)) << id;
    Click(dialog, IDC_ASSOC_OK);
    EXPECT_FALSE(ReadStored(HKEY_CLASSES_ROOT, ".pi1", nullptr).found);
    EXPECT_FALSE(ReadStored(HKEY_CLASSES_ROOT, ".mac", nullptr).found);
    EXPECT_EQ(StoredText(HKEY_CLASSES_ROOT, ".spu", nullptr), "OtherApp.Picture");
}

TEST_F(Associations, SeveralDialogsAtOnceTheLastOkWins)
{
    HWND first = OpenThroughCommand();
    HWND second = OpenThroughCommand();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    Click(first, IDC_FILETYPE_TNY);
    EXPECT_FALSE(Checked(second, IDC_FILETYPE_TNY));
    Click(second, IDC_FILETYPE_ART);
    Click(first, IDC_ASSOC_OK);
    EXPECT_TRUE(IsWindowVisible(second));
    EXPECT_EQ(fileTypeTable[RowOf(".tny")].registerFlag, 1);
    Click(second, IDC_ASSOC_OK);
    EXPECT_EQ(fileTypeTable[RowOf(".tny")].registerFlag, 0);
    EXPECT_EQ(fileTypeTable[RowOf(".art")].registerFlag, 1);
    EXPECT_FALSE(ReadStored(HKEY_CLASSES_ROOT, ".tny", nullptr).found);
    EXPECT_EQ(StoredText(HKEY_CLASSES_ROOT, ".art", nullptr), "Atari Image");
}

TEST_F(Associations, EmptyDescriptionShowsAndAppliesOnlyTheRowsBefore)
{
    StoreText(HKEY_CURRENT_USER, FileTypeKey(".pc1"), "Description", "");
    LoadStartSettings();
    int stop = RowOf(".pc1");
    HWND dialog = OpenThroughCommand();
    ASSERT_NE(dialog, nullptr);
    Click(dialog, IDC_SELECT_ALL);
    for (int k = 0; k < 21; k++) {
        int row = -1;
        for (int i = 0; i < BUILT_IN_FILE_TYPES; i++)
            if (fileTypeTable[i].checkboxId == kCheckboxes[k]) row = i;
        ASSERT_GE(row, 0);
        HWND box = GetDlgItem(dialog, kCheckboxes[k]);
        EXPECT_EQ(Text(box) == kResourceTexts[k], row >= stop) << kCheckboxes[k];
        EXPECT_EQ(Checked(dialog, kCheckboxes[k]), row < stop) << kCheckboxes[k];
    }
    Click(dialog, IDC_ASSOC_OK);
    EXPECT_EQ(StoredText(HKEY_CLASSES_ROOT, ".pi3", nullptr), "Atari Image");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".pc1"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".mac"));
}

TEST_F(Associations, LongStoredDescriptionIsCutInTheLabel)
{
    StoreText(HKEY_CURRENT_USER, FileTypeKey(".asb"), "Description", std::string(127, 'd'));
    StoreText(HKEY_CURRENT_USER, FileTypeKey(".ani"), "Extention", ".abcdef");
    LoadStartSettings();
    HWND dialog = OpenThroughCommand();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(GetDlgItem(dialog, IDC_FILETYPE_ASB)), "*.ASB - " + std::string(119, 'd')) << "127 characters";
    // The first six characters of the extension in capitals.
    EXPECT_EQ(Text(GetDlgItem(dialog, IDC_FILETYPE_ANI)), "*.ABCDEf - Atari Neochrome Animation");
}

TEST_F(Associations, FirstRunQuestionAnsweredNoOpensNothing)
{
    QuestionAnswer reply = {IDNO};
    AnswerFirstRunQuestion(&reply);
    EXPECT_EQ(reply.caption, "Set File Associations?");
    EXPECT_EQ(reply.text, "This is the first time you run this program.\nWould you like to set File Associations?");
    EXPECT_EQ(reply.owner, appState.mainWindow);
    EXPECT_TRUE(reply.hasYesAndNo);
    EXPECT_TRUE(Dialogs().empty());
}

TEST_F(Associations, FirstRunQuestionAnsweredYesOpensTheDialog)
{
    QuestionAnswer reply = {IDYES};
    AnswerFirstRunQuestion(&reply);
    EXPECT_EQ(reply.caption, "Set File Associations?");
    std::vector<HWND> dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(GetWindow(dialogs[0], GW_OWNER), appState.mainWindow);
    EXPECT_EQ(Text(GetDlgItem(dialogs[0], IDC_FILETYPE_PI1)), "*.PI1 - Atari Degas/Degas Elite Low Resolution Image");
}
