// The menu commands on the real main window: the view toggles with their
// check marks and window sizes, Exit, the file dialogs of Open and Export,
// the filter conversion and the menu help texts.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <string.h>

#include <vector>

#include "app/app_state.h"
#include "app/choose_file.h"
#include "image/display_image.h"
#include "res/resource.h"
#include "tests/windows/window_test_support.h"

namespace {

void Command(int id)
{
    SendMessageA(appState.mainWindow, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    PumpMessages();
}

long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (long)data.nFileSizeLow;
}

// Answers the common file dialog of this thread from a thread timer, as a
// person would: notes its title and file types, then types each text into
// the name field in turn and presses OK (a folder's path moves the dialog
// into that folder), or cancels when there is nothing to type. A dialog
// still up 3 s after the last text is cancelled and counts as stuck, so no
// test can hang on it.
struct DialogAnswer {
    std::string title;               // the dialog's title it waits for
    std::vector<std::string> typed;  // typed into the name field in turn; none: Cancel
    std::string seenTitle = "";
    std::vector<std::string> types = {};
    size_t step = 0;
    int waited = 0;
    int stuck = 0;
};
DialogAnswer* answer;

BOOL CALLBACK FindFileDialog(HWND window, LPARAM found)
{
    char className[32] = "", title[128] = "";
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    if (strcmp(className, "#32770") != 0 || !IsWindowVisible(window) || strcmp(title, "About Pixmoor") == 0) return TRUE;
    *(HWND*)found = window;
    return FALSE;
}

void CALLBACK AnswerFileDialog(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = nullptr;
    if (answer) EnumThreadWindows(GetCurrentThreadId(), FindFileDialog, (LPARAM)&dialog);
    if (!dialog) return;
    if (answer->seenTitle.empty()) {
        char title[128] = "";
        GetWindowTextA(dialog, title, sizeof title);
        answer->seenTitle = title;
        HWND types = GetDlgItem(dialog, cmb1);
        int count = (int)SendMessageA(types, CB_GETCOUNT, 0, 0);
        for (int i = 0; i < count; i++) {
            char text[128] = "";
            SendMessageA(types, CB_GETLBTEXT, i, (LPARAM)text);
            answer->types.push_back(text);
        }
    }
    int right = answer->seenTitle == answer->title;
    if (right && answer->step < answer->typed.size()) {
        const std::string& text = answer->typed[answer->step++];
        SendMessageA(dialog, CDM_SETCONTROLTEXT, edt1, (LPARAM)text.c_str());
        SetDlgItemTextA(dialog, cmb13, text.c_str());
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        return;
    }
    if (!right || answer->typed.empty() || ++answer->waited > 60) {
        answer->stuck = right && !answer->typed.empty();
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

// Runs a command that shows a file dialog and answers it.
void CommandWithDialog(int id, DialogAnswer* reply)
{
    answer = reply;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerFileDialog);
    Command(id);
    KillTimer(nullptr, timer);
    answer = nullptr;
}

std::string CurrentDirectory()
{
    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    return folder;
}

}  // namespace

TEST(Commands, DoubleSizeTogglesZoomCheckMarkAndWindow)
{
    ResetView();
    ASSERT_EQ(OpenPicture(WriteTempFile("low.pi1", LowPicture())), 1);
    struct Step {
        int zoom, checked, width, height;
    };
    const Step steps[] = {{2, 1, 640, 400}, {1, 0, 320, 200}, {2, 1, 640, 400}, {1, 0, 320, 200}};
    for (const Step& s : steps) {
        Command(IDM_DOUBLE_SIZE);
        EXPECT_EQ(appState.zoom, s.zoom);
        EXPECT_EQ((MenuState(IDM_DOUBLE_SIZE) & MF_CHECKED) != 0, s.checked != 0);
        EXPECT_EQ(ClientSize().cx, s.width);
        EXPECT_EQ(ClientSize().cy, s.height + StatusBarHeight());
    }
    ResetView();
}

TEST(Commands, AspectTogglesCorrectionCheckMarkAndWindow)
{
    ResetView();
    ASSERT_EQ(OpenPicture(WriteTempFile("medium.pi2", MediumPicture())), 1);
    struct Step {
        int command, zoom, aspect, width, height;
    };
    const Step steps[] = {
        {IDM_ASPECT, 1, 0, 640, 200},
        {IDM_DOUBLE_SIZE, 2, 0, 1280, 400},
        {IDM_ASPECT, 2, 1, 1280, 800},
        {IDM_DOUBLE_SIZE, 1, 1, 640, 400},
    };
    for (const Step& s : steps) {
        Command(s.command);
        EXPECT_EQ(appState.zoom, s.zoom);
        EXPECT_EQ(appState.aspectCorrection, s.aspect);
        EXPECT_EQ((MenuState(IDM_ASPECT) & MF_CHECKED) != 0, s.aspect != 0);
        EXPECT_EQ(ClientSize().cx, s.width) << "after command " << s.command;
        EXPECT_EQ(ClientSize().cy, s.height + StatusBarHeight()) << "after command " << s.command;
    }

    // For a picture that is not medium resolution the toggle changes nothing visible.
    ASSERT_EQ(OpenPicture(WriteTempFile("low.pi1", LowPicture())), 1);
    SIZE before = ClientSize();
    Command(IDM_ASPECT);
    EXPECT_EQ(appState.aspectCorrection, 0);
    EXPECT_EQ(ClientSize().cx, before.cx);
    EXPECT_EQ(ClientSize().cy, before.cy);
    ResetView();
}

TEST(Commands, ExitClosesTheWindowItCameFrom)
{
    // A second window of the class stands in for the main one.
    HWND other = CreateWindowExA(0, "KelmoraWndClass", "Other", WS_OVERLAPPED | WS_CAPTION, 40, 50, 300, 200, nullptr,
                                 nullptr, appState.instance, nullptr);
    ASSERT_NE(other, nullptr);
    SendMessageA(other, WM_COMMAND, IDM_EXIT, 0);
    EXPECT_TRUE(IsWindow(other)) << "posted, not sent";
    PumpMessages();
    EXPECT_FALSE(IsWindow(other));
    EXPECT_TRUE(IsWindow(appState.mainWindow));
}

TEST(Commands, UnknownIdsChangeNothing)
{
    ResetView();
    SIZE before = ClientSize();
    for (int id : {0, 1, 211, 405, 4001, 9999}) Command(id);
    EXPECT_EQ(appState.zoom, 1);
    EXPECT_EQ(appState.aspectCorrection, 1);
    EXPECT_EQ(ClientSize().cx, before.cx);
    EXPECT_EQ(ClientSize().cy, before.cy);
}

TEST(Commands, OpenLoadsTheFileChosenInTheOpenDialog)
{
    ResetView();
    std::string picture = WriteTempFile("chosen.pi2", MediumPicture());
    DialogAnswer reply = {"Open Image File", {TempFolder(), "chosen.pi2"}};
    CommandWithDialog(IDM_OPEN, &reply);
    EXPECT_EQ(reply.seenTitle, "Open Image File");
    EXPECT_FALSE(reply.stuck);
    const std::vector<std::string> types = {"All files", "Art Director", "C.O.L.R. Object Editor Mural",
                                            "Degas/Degas Elite", "Doodle", "MacPaint", "NeoChrome", "Spectrum 512",
                                            "GFA Artist", "Tiny", "GEM Image", "IFF ILBM", "STAD", "CrackArt",
                                            "Imagic", "PhotoChrome", "MultiPalette", "QuantumPaint", "Paintworks", "ComputerEyes",
                                            "Spectrum 512 extended", "EggPaint", "COKE", "GodPaint", "IndyPaint"};
    // The formats after these do not fit in the dialog's 512 bytes of
    // filter text: they are left out whole, and "All files" shows them.
    EXPECT_EQ(reply.types, types);
    EXPECT_STREQ(appState.currentPath, picture.c_str());
    EXPECT_EQ(displayImage.isMediumRes, 1);
    EXPECT_EQ(CurrentDirectory(), TempFolder()) << "the current directory follows the chosen file";
    EXPECT_FALSE(MenuState(IDM_EXPORT_BMP) & MF_GRAYED);

    // Cancelled: the picture stays.
    DialogAnswer cancel = {"Open Image File", {}};
    CommandWithDialog(IDM_OPEN, &cancel);
    EXPECT_EQ(cancel.seenTitle, "Open Image File");
    EXPECT_STREQ(appState.currentPath, picture.c_str());
}

TEST(Commands, ExportWritesANewFileNamedInTheSaveDialog)
{
    ResetView();
    ASSERT_EQ(OpenPicture(WriteTempFile("low.pi1", LowPicture())), 1);
    std::string name = TempFolder() + "\\new picture.bmp";
    ASSERT_EQ(FileSize(name), -1) << "does not exist yet";
    DialogAnswer reply = {"Save Image File", {name}};
    CommandWithDialog(IDM_EXPORT_BMP, &reply);
    EXPECT_EQ(reply.seenTitle, "Save Image File");
    EXPECT_FALSE(reply.stuck);
    EXPECT_EQ(reply.types, (std::vector<std::string>{"All files", "Windows Bitmap"}));
    EXPECT_EQ(FileSize(name), 32118);

    // Cancelled: nothing is written.
    DeleteFileA(name.c_str());
    DialogAnswer cancel = {"Save Image File", {}};
    CommandWithDialog(IDM_EXPORT_BMP, &cancel);
    EXPECT_EQ(cancel.seenTitle, "Save Image File");
    EXPECT_EQ(FileSize(name), -1);
}

TEST(ChooseFile, ConvertsCommaSeparatedFilters)
{
    struct Case {
        const char* filter;
        size_t size;
        std::string want;  // the list with its terminators
        int whole;
    };
    const std::string exportList("All files\0*.*\0Windows Bitmap\0*.bmp\0\0", 36);
    const Case cases[] = {
        {kBmpFileFilter, FILE_FILTER_BYTES, exportList, 1},
        {kBmpFileFilter, 36, exportList, 1},  // exactly fits with both terminators
        {kBmpFileFilter, 35, std::string("All files\0*.*\0\0", 15), 0},  // the second pair is dropped whole
        {kBmpFileFilter, 14, std::string("\0\0", 2), 0},
        {"A,*.a", 8, std::string("A\0*.a\0\0", 7), 1},
    };
    for (const Case& c : cases) {
        char scratch[FILE_FILTER_BYTES + 16];
        memset(scratch, 0x7E, sizeof scratch);
        EXPECT_EQ(ConvertFileFilter(c.filter, scratch, c.size), c.whole) << c.filter << " in " << c.size;
        EXPECT_EQ(std::string(scratch, c.want.size()), c.want) << c.filter << " in " << c.size;
        for (size_t i = c.size; i < sizeof scratch; i++) ASSERT_EQ(scratch[i], 0x7E) << "wrote past the scratch at " << i;
    }

    // The open filter fits; a much longer one is cut inside the scratch.
    char scratch[FILE_FILTER_BYTES + 16];
    EXPECT_EQ(ConvertFileFilter(kImageFileFilter, scratch, FILE_FILTER_BYTES), 1);
    std::string longFilter;
    for (int i = 0; i < 60; i++) longFilter += "Pictures " + std::to_string(i) + ",*.p" + std::to_string(i) + ",";
    memset(scratch, 0x7E, sizeof scratch);
    EXPECT_EQ(ConvertFileFilter(longFilter.c_str(), scratch, FILE_FILTER_BYTES), 0);
    for (size_t i = FILE_FILTER_BYTES; i < sizeof scratch; i++) ASSERT_EQ(scratch[i], 0x7E);
    // Whole pairs only: the list ends with a pattern and two terminators.
    size_t end = 0, pieces = 0;
    std::string last;
    while (scratch[end]) {
        last = scratch + end;
        end += last.size() + 1;
        pieces++;
    }
    EXPECT_EQ(pieces % 2, 0u);
    EXPECT_GT(pieces, 20u);
    EXPECT_LT(end, (size_t)FILE_FILTER_BYTES);
    EXPECT_EQ(last, "*.p" + std::to_string(pieces / 2 - 1));
}

// The menu help texts, by string id, as the program must show them.
struct HelpText {
    UINT id;
    const char* text;
};
const HelpText kMenuHelpTexts[] = {
    {210, "Open an image file"},
    {220, "Save an image file as a BMP image"},
    {235, "Copy the current image to the Clipboard"},
    {300, "Quits this application"},
    {310, "Set file associations"},
    {320, "Test speed - display all images in a directory"},
    {330, "Slide show - display all images in a directory"},
    {340, "Convert all images in a directory into BMP files"},
    {495, "Visit the homepage"},
    {500, "About the Pixmoor"},
    {405, "Toggle double-size image view"},
    {406, "Correct Aspect Ratio of Medium-Res images"},
    {4001, "File operations"},
    {4002, "Options and settings"},
    {4003, "Multi-file operations"},
    {4004, "Help and information about the program"},
};

const char* MenuHelpText(UINT id)
{
    for (const HelpText& h : kMenuHelpTexts)
        if (h.id == id) return h.text;
    ADD_FAILURE() << "no help text " << id;
    return "";
}

TEST(MenuHelp, TheStringTableHoldsEveryText)
{
    for (const HelpText& h : kMenuHelpTexts) {
        char text[256] = "";
        LoadStringA(appState.instance, h.id, text, sizeof text);
        EXPECT_STREQ(text, h.text) << h.id;
    }
}

TEST(MenuHelp, ShowsTheTextOfEachItemAndMenu)
{
    HMENU menu = GetMenu(appState.mainWindow);
    HMENU system = GetSystemMenu(appState.mainWindow, FALSE);
    struct Case {
        UINT item, flags;
        HMENU menu;
        const char* text;
    };
    const Case cases[] = {
        {IDM_OPEN, MF_STRING, GetSubMenu(menu, 0), MenuHelpText(210)},
        {IDM_EXPORT_BMP, MF_GRAYED, GetSubMenu(menu, 0), MenuHelpText(220)},
        {IDM_COPY, MF_STRING, GetSubMenu(menu, 0), MenuHelpText(235)},
        {IDM_EXIT, MF_STRING, GetSubMenu(menu, 0), MenuHelpText(300)},
        // The two view items show the texts 405 and 406.
        {IDM_DOUBLE_SIZE, MF_CHECKED, GetSubMenu(menu, 1), MenuHelpText(405)},
        {IDM_ASPECT, MF_STRING, GetSubMenu(menu, 1), MenuHelpText(406)},
        {IDM_FILE_ASSOCIATIONS, MF_STRING, GetSubMenu(menu, 1), MenuHelpText(310)},
        {IDM_SPEED_TEST, MF_STRING, GetSubMenu(menu, 2), MenuHelpText(320)},
        {IDM_SLIDESHOW, MF_STRING, GetSubMenu(menu, 2), MenuHelpText(330)},
        {IDM_BATCH_CONVERSION, MF_STRING, GetSubMenu(menu, 2), MenuHelpText(340)},
        {IDM_HOME_PAGE, MF_STRING, GetSubMenu(menu, 3), MenuHelpText(495)},
        {IDM_ABOUT, MF_STRING, GetSubMenu(menu, 3), MenuHelpText(500)},
        // Pulled-down menus go by position.
        {0, MF_POPUP | MF_HILITE, menu, MenuHelpText(4001)},
        {1, MF_POPUP, menu, MenuHelpText(4002)},
        {2, MF_POPUP, menu, MenuHelpText(4003)},
        {3, MF_POPUP | MF_HELP, menu, MenuHelpText(4004)},
        // Separators, the system menu and the closing of the menu clear the bar.
        {0, MF_SEPARATOR, GetSubMenu(menu, 0), ""},
        {0, MF_POPUP | MF_SYSMENU, system, ""},
        {SC_CLOSE, MF_SYSMENU, system, ""},
        {SC_MOVE, MF_SYSMENU | MF_HILITE, system, ""},
        {0, 0xFFFF, nullptr, ""},
        {4001, MF_STRING, menu, MenuHelpText(4001)},  // an item id is looked up as it is
    };
    for (const Case& c : cases) {
        SendMessageA(appState.statusBar, SB_SETTEXTA, 0, (LPARAM) "before");
        EXPECT_EQ(SendMessageA(appState.mainWindow, WM_MENUSELECT, MAKEWPARAM(c.item, c.flags), (LPARAM)c.menu), 0);
        EXPECT_EQ(StatusText(), c.text) << "item " << c.item << " flags " << c.flags;
    }
}
