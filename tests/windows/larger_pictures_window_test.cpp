// In the real main window: a Degas layout taller than a screen and an
// overscan one are shown whole, and a picture whose palette uses the STE's
// fourth bit is painted in the window's colours (each 3-bit level times
// 36, the fourth bit left out).
#include "tests/windows/window_test_support.h"

#include "app/app_state.h"
#include "image/display_image.h"

namespace {

int Bands(int x, int y) { return (x / 20 + y / 25 * 3) % 16; }

Bytes LargeDegas(int width, int lines, const uint16_t palette[16])
{
    Bytes out;
    PutWordBE(out, 0);
    for (int i = 0; i < 16; i++) PutWordBE(out, palette[i]);
    return Concat(out, MakeLowLines(width, lines, Bands));
}

}  // namespace

TEST(LargerPicturesWindow, TallAndWidePicturesFillTheirClientAreaInTheWindowsColours)
{
    ResetView();
    uint16_t ste[16];
    for (int i = 0; i < 16; i++) ste[i] = (uint16_t)(0x0888 | (i & 7) << 8 | (7 - (i & 7)) << 4 | (i / 2));
    struct Case {
        const char* name;
        int width, lines;
    } cases[] = {{"tall.pi1", 320, 240}, {"OVERSCAN.PI1", 416, 276}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(OpenPicture(WriteTempFile(c.name, LargeDegas(c.width, c.lines, ste))), 1);
        SIZE client = ClientSize();
        EXPECT_EQ(client.cx, c.width);
        EXPECT_EQ(client.cy, c.lines + StatusBarHeight());
        SetForegroundWindow(appState.mainWindow);
        RedrawWindow(appState.mainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = GetDC(appState.mainWindow);
        const POINT points[] = {{0, 0}, {c.width - 1, 0}, {150, 120}, {0, c.lines - 1}, {c.width - 1, c.lines - 1}};
        for (const POINT& p : points) {
            int i = Bands(p.x, p.y);
            COLORREF want = RGB((i & 7) * 36, (7 - (i & 7)) * 36, (i / 2) * 36);
            EXPECT_EQ(GetPixel(dc, p.x, p.y), want) << p.x << "," << p.y;
        }
        ReleaseDC(appState.mainWindow, dc);
    }
}

namespace {

// Squares of 50 pixels in black and white, which tell any part of the
// picture from any other 50 pixels away.
int PosterBit(int x, int y) { return ((x / 50) * 7 + (y / 50) * 3) % 5 < 2; }

// A one-plane GEM Image of width x height, each line one literal run.
Bytes PosterGemImage(int width, int height)
{
    Bytes b;
    const int header[8] = {1, 8, 1, 2, 85, 85, width, height};
    for (int word : header) PutWordBE(b, (uint16_t)word);
    int lineBytes = (width + 7) / 8;
    for (int y = 0; y < height; y++) {
        b.push_back(0x80);
        b.push_back((uint8_t)lineBytes);
        for (int i = 0; i < lineBytes; i++) {
            uint8_t byte = 0;
            for (int bit = 0; bit < 8; bit++)
                if (i * 8 + bit < width && PosterBit(i * 8 + bit, y)) byte |= 0x80 >> bit;
            b.push_back(byte);
        }
    }
    return b;
}

RECT WorkAreaOfWindow()
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    GetMonitorInfoA(MonitorFromWindow(appState.mainWindow, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

int HasStyle(DWORD bits) { return (GetWindowLongA(appState.mainWindow, GWL_STYLE) & bits) == bits; }

int ScrollPos(int bar)
{
    SCROLLINFO info = {sizeof info, SIF_POS | SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    GetScrollInfo(appState.mainWindow, bar, &info);
    return info.nPos;
}

void PressScanKey(UINT virtualKey, int scanCode)
{
    SendMessageA(appState.mainWindow, WM_KEYDOWN, virtualKey, (LPARAM)(1 | scanCode << 16));
    PumpMessages();
}

// Counts the points of the client area, picture area only, that do not
// show the poster's pixel at the view's offset.
int PosterPointsWrong(int offsetX, int offsetY, int viewWidth, int viewHeight)
{
    RedrawWindow(appState.mainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = GetDC(appState.mainWindow);
    int wrong = 0;
    const POINT points[] = {{0, 0}, {viewWidth - 1, 0}, {25, 75}, {0, viewHeight - 1}, {viewWidth - 1, viewHeight - 1},
                            {viewWidth / 2, viewHeight / 2}};
    for (const POINT& p : points) {
        COLORREF want = PaletteColour(PosterBit(p.x + offsetX, p.y + offsetY) ? 1 : 0);
        if (GetPixel(dc, p.x, p.y) != want) {
            ADD_FAILURE() << "at " << p.x << "," << p.y << " of the view at " << offsetX << "," << offsetY;
            wrong++;
        }
    }
    ReleaseDC(appState.mainWindow, dc);
    return wrong;
}

}  // namespace

TEST(LargerPicturesWindow, APictureLargerThanTheScreenScrollsInsideTheWorkArea)
{
    ResetView();
    const int width = 1900, height = 2200;
    ASSERT_EQ(OpenPicture(WriteTempFile("poster.img", PosterGemImage(width, height))), 1);
    SetForegroundWindow(appState.mainWindow);
    RECT work = WorkAreaOfWindow(), outer, status;
    GetWindowRect(appState.mainWindow, &outer);
    GetWindowRect(appState.statusBar, &status);
    // The whole window, its menu and its status bar on the screen.
    EXPECT_GE(outer.left, work.left);
    EXPECT_GE(outer.top, work.top);
    EXPECT_LE(outer.right, work.right);
    EXPECT_LE(outer.bottom, work.bottom);
    EXPECT_EQ(outer.right - outer.left, work.right - work.left);
    EXPECT_EQ(outer.bottom - outer.top, work.bottom - work.top);
    EXPECT_LE(status.bottom, work.bottom);
    EXPECT_GT(status.bottom - status.top, 0);
    MENUBARINFO menu = {};
    menu.cbSize = sizeof menu;
    ASSERT_TRUE(GetMenuBarInfo(appState.mainWindow, OBJID_MENU, 0, &menu));
    EXPECT_EQ(menu.rcBar.bottom - menu.rcBar.top, GetSystemMetrics(SM_CYMENU)) << "the menu on one row";
    EXPECT_TRUE(HasStyle(WS_HSCROLL | WS_VSCROLL));

    SIZE client = ClientSize();
    int viewWidth = client.cx, viewHeight = client.cy - StatusBarHeight();
    ASSERT_GT(viewWidth, 1000);
    ASSERT_GT(viewHeight, 800);
    EXPECT_EQ(PosterPointsWrong(0, 0, viewWidth, viewHeight), 0);

    // Arrow keys by scan code, the wheel (a notch towards the user scrolls
    // down; with Shift, right), and the scroll bars' own requests.
    PressScanKey(VK_RIGHT, 77);
    PressScanKey(VK_RIGHT, 77);
    PressScanKey(VK_DOWN, 80);
    EXPECT_EQ(ScrollPos(SB_HORZ), 80);
    EXPECT_EQ(ScrollPos(SB_VERT), 40);
    EXPECT_EQ(PosterPointsWrong(80, 40, viewWidth, viewHeight), 0);
    PressScanKey(VK_LEFT, 75);
    PressScanKey(VK_UP, 72);
    PressScanKey(VK_UP, 72);
    EXPECT_EQ(ScrollPos(SB_HORZ), 40);
    EXPECT_EQ(ScrollPos(SB_VERT), 0) << "the view stops at the top";
    SendMessageA(appState.mainWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-WHEEL_DELTA), 0);
    EXPECT_EQ(ScrollPos(SB_VERT), 120);
    SendMessageA(appState.mainWindow, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, (WORD)(short)-WHEEL_DELTA), 0);
    EXPECT_EQ(ScrollPos(SB_HORZ), 160);
    SendMessageA(appState.mainWindow, WM_VSCROLL, SB_BOTTOM, 0);
    SendMessageA(appState.mainWindow, WM_HSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(ScrollPos(SB_VERT), height - viewHeight);
    EXPECT_EQ(ScrollPos(SB_HORZ), width - viewWidth);
    EXPECT_EQ(PosterPointsWrong(width - viewWidth, height - viewHeight, viewWidth, viewHeight), 0)
        << "the last line and column at the view's edges";
    SendMessageA(appState.mainWindow, WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_LT(ScrollPos(SB_VERT), height - viewHeight);

    // A picture of the ST after it: the window of its own size again,
    // without scroll bars, and the arrows do nothing.
    ASSERT_EQ(OpenPicture(WriteTempFile("after.pi1", LowPicture())), 1);
    client = ClientSize();
    EXPECT_EQ(client.cx, 320);
    EXPECT_EQ(client.cy, 200 + StatusBarHeight());
    EXPECT_FALSE(HasStyle(WS_HSCROLL));
    EXPECT_FALSE(HasStyle(WS_VSCROLL));
    PressScanKey(VK_RIGHT, 77);
    EXPECT_EQ(ScrollPos(SB_HORZ), 0);
}

TEST(LargerPicturesWindow, APictureWiderThanTheScreenScrollsOnlyAcross)
{
    ResetView();
    ASSERT_EQ(OpenPicture(WriteTempFile("wide.img", PosterGemImage(2400, 300))), 1);
    RECT work = WorkAreaOfWindow(), outer;
    GetWindowRect(appState.mainWindow, &outer);
    EXPECT_EQ(outer.right - outer.left, work.right - work.left);
    EXPECT_TRUE(HasStyle(WS_HSCROLL));
    EXPECT_FALSE(HasStyle(WS_VSCROLL));
    // The client area holds the whole height above the status bar.
    EXPECT_EQ(ClientSize().cy, 300 + StatusBarHeight());
    ASSERT_EQ(OpenPicture(WriteTempFile("after.pi1", LowPicture())), 1);
    EXPECT_EQ(ClientSize().cx, 320);
    EXPECT_FALSE(HasStyle(WS_HSCROLL));
}
