// The About box: its template, its controls where the template puts them,
// the texts it shows, and any number of boxes each closing by itself.
#include <windows.h>
#include <string.h>

#include <vector>

#include "app/app_state.h"
#include "res/resource.h"
#include "tests/windows/window_test_support.h"

namespace {

BOOL CALLBACK CollectAboutBoxes(HWND window, LPARAM list)
{
    char title[64] = "";
    GetWindowTextA(window, title, sizeof title);
    if (IsWindowVisible(window) && strcmp(title, "About Pixmoor") == 0) ((std::vector<HWND>*)list)->push_back(window);
    return TRUE;
}

std::vector<HWND> AboutBoxes()
{
    std::vector<HWND> boxes;
    EnumThreadWindows(GetCurrentThreadId(), CollectAboutBoxes, (LPARAM)&boxes);
    return boxes;
}

void CloseAll(const std::vector<HWND>& boxes)
{
    for (HWND box : boxes)
        if (IsWindow(box)) DestroyWindow(box);
    PumpMessages();
}

std::string Text(HWND window)
{
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// A control's rectangle in its dialog's client coordinates.
RECT ControlRect(HWND dialog, HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, (POINT*)&r, 2);
    return r;
}

}  // namespace

TEST(AboutBox, Template400HasItsStylePlaceSizeCaptionAndFont)
{
    DialogTemplate box = ReadDialogTemplate(IDD_ABOUT);
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.style, (DWORD)(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_SETFONT));
    EXPECT_EQ(box.controls, 7);
    EXPECT_EQ(box.x, 20);
    EXPECT_EQ(box.y, 26);
    EXPECT_EQ(box.cx, 151);
    EXPECT_EQ(box.cy, 90);
    EXPECT_EQ(box.caption, L"About Pixmoor");
    EXPECT_EQ(box.pointSize, 8);
    EXPECT_EQ(box.font, L"Helv");
}

TEST(AboutBox, ControlsShowTheirTextsWhereTheTemplatePutsThem)
{
    std::vector<HWND> before = AboutBoxes();
    SendMessageA(appState.mainWindow, WM_COMMAND, IDM_ABOUT, 0);
    PumpMessages();
    std::vector<HWND> after = AboutBoxes();
    ASSERT_EQ(after.size(), before.size() + 1);
    HWND box = after.back();
    EXPECT_EQ(GetWindow(box, GW_OWNER), appState.mainWindow);
    HWND focus = GetFocus();
    EXPECT_TRUE(focus == box || IsChild(box, focus)) << "the box has the keyboard focus";

    struct Control {
        int id;
        const char* className;
        DWORD kind;  // SS_CENTER, SS_ICON or BS_DEFPUSHBUTTON in the low style bits
        const char* text;
        int x, y, width, height;
    };
    const Control controls[] = {
        {IDC_ABOUT_TITLE, "Static", SS_CENTER, "Pixmoor", 7, 12, 137, 9},
        {IDC_ABOUT_VERSION, "Static", SS_CENTER, "Version 0.27", 7, 23, 137, 9},
        {IDC_ABOUT_DEDICATION, "Static", SS_CENTER, "For everyone who painted on an ST", 7, 38, 137, 12},
        {IDC_ABOUT_OWNER, "Static", SS_CENTER, "Copyright (c) Thornvale", 7, 53, 137, 12},
        {IDC_ABOUT_OK, "Button", BS_DEFPUSHBUTTON, "OK", 55, 70, 40, 14},
        {IDC_ABOUT_ICON_RIGHT, "Static", SS_ICON, nullptr, 121, 65, 21, 20},
        {IDC_ABOUT_ICON_LEFT, "Static", SS_ICON, nullptr, 8, 65, 21, 20},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.id);
        HWND control = GetDlgItem(box, c.id);
        ASSERT_NE(control, nullptr);
        char className[32] = "";
        GetClassNameA(control, className, sizeof className);
        EXPECT_STREQ(className, c.className);
        EXPECT_EQ(GetWindowLongA(control, GWL_STYLE) & 0x1F, (LONG)c.kind);
        // The dialog manager converts position and size each on its own.
        RECT place = {c.x, c.y, c.width, c.height};
        MapDialogRect(box, &place);
        RECT got = ControlRect(box, control);
        EXPECT_EQ(got.left, place.left);
        EXPECT_EQ(got.top, place.top);
        if (c.text) {
            EXPECT_EQ(Text(control), c.text);
            // An icon control takes the icon's size; the others keep theirs.
            EXPECT_EQ(got.right - got.left, place.right);
            EXPECT_EQ(got.bottom - got.top, place.bottom);
        } else {
            EXPECT_NE(SendMessageA(control, STM_GETICON, 0, 0), 0) << "shows icon 710";
        }
    }

    // The dedication and owner lines fit their controls on one line.
    HFONT font = (HFONT)SendMessageA(box, WM_GETFONT, 0, 0);
    HDC dc = GetDC(box);
    HGDIOBJ old = SelectObject(dc, font);
    for (int id : {IDC_ABOUT_DEDICATION, IDC_ABOUT_OWNER}) {
        std::string text = Text(GetDlgItem(box, id));
        SIZE extent;
        GetTextExtentPoint32A(dc, text.c_str(), (int)text.size(), &extent);
        RECT r = ControlRect(box, GetDlgItem(box, id));
        EXPECT_LE(extent.cx, r.right - r.left) << text;
    }
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    CloseAll({box});
}

TEST(AboutBox, TwoBoxesAtOnceEachCloseByThemselves)
{
    std::vector<HWND> before = AboutBoxes();
    SendMessageA(appState.mainWindow, WM_COMMAND, IDM_ABOUT, 0);
    PressAccelerator(VK_F1, 0);
    std::vector<HWND> boxes = AboutBoxes();
    ASSERT_EQ(boxes.size(), before.size() + 2);
    HWND first = boxes[boxes.size() - 2], second = boxes.back();
    ASSERT_NE(first, second);

    // OK closes the first; the second stays.
    SendMessageA(first, WM_COMMAND, MAKEWPARAM(IDC_ABOUT_OK, BN_CLICKED), (LPARAM)GetDlgItem(first, IDC_ABOUT_OK));
    PumpMessages();
    EXPECT_FALSE(IsWindow(first)) << "closing destroys the window";
    EXPECT_TRUE(IsWindowVisible(second));
    // Other commands do not close it.
    SendMessageA(second, WM_COMMAND, IDCANCEL, 0);
    SendMessageA(second, WM_COMMAND, IDOK, 0);
    PumpMessages();
    EXPECT_TRUE(IsWindowVisible(second));
    // The close box.
    SendMessageA(second, WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpMessages();
    EXPECT_FALSE(IsWindow(second));
    EXPECT_TRUE(IsWindow(appState.mainWindow));
    EXPECT_EQ(AboutBoxes().size(), before.size());
    CloseAll(AboutBoxes());
}
