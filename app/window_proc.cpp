// The main window procedure: one case per message, each handing over to a
// handler; keys go by scan code and timers by id.
#include <windows.h>
#include <shellapi.h>

#include "app/app_state.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "image/animation.h"
#include "image/display_image.h"
#include "app/load_image_file.h"
#include "image/paint.h"
#include "res/resource.h"
#include "settings/settings.h"
#include "tools/browse_directory.h"
#include "tools/slideshow.h"

enum {
    SCAN_ESC = 1,
    SCAN_HOME = 71,
    SCAN_UP = 72,
    SCAN_PAGE_UP = 73,
    SCAN_LEFT = 75,
    SCAN_RIGHT = 77,
    SCAN_DOWN = 80,
    SCAN_PAGE_DOWN = 81
};

// One step of the arrow keys and of the scroll bars' arrows, in pixels of
// the shown picture; a notch of the mouse wheel is three of them.
enum { SCROLL_LINE = 40, WHEEL_LINES = 3 };

static void OnSize(WPARAM wParam, LPARAM lParam)
{
    // The status window places itself at the bottom of its parent.
    SendMessageA(appState.statusBar, WM_SIZE, wParam, lParam);
    LayoutStatusBar(appState.statusBar, 1);
}

// Stores the outer rectangle for the next start. A minimised window stores
// its restored placement, not the icon's rectangle off the screen.
static LRESULT OnClose(HWND window)
{
    RECT outer;
    if (GetStoredWindowRect(window, &outer)) {
        appState.windowX = outer.left;
        appState.windowY = outer.top;
        appState.windowWidth = outer.right - outer.left;
        appState.windowHeight = outer.bottom - outer.top;
    }
    return DefWindowProcA(window, WM_CLOSE, 0, 0);
}

// Only the scan code counts, so the keypad's 7, 9 and 3 act as Home, Page Up
// and Page Down whatever the state of Num Lock.
static void OnKeyDown(LPARAM lParam)
{
    switch ((lParam >> 16) & 0x7F) {
    case SCAN_ESC:
        RunSlideshow(SLIDESHOW_STOP);
        break;
    case SCAN_HOME:
        RunSlideshow(SLIDESHOW_STOP);
        if (displayImage.hasBitmap == 1) BrowseDirectory(0);
        break;
    case SCAN_PAGE_UP:
        RunSlideshow(SLIDESHOW_STOP);
        if (displayImage.hasBitmap == 1) BrowseDirectory(-1);
        break;
    case SCAN_PAGE_DOWN:
        // A running slideshow goes on.
        if (displayImage.hasBitmap == 1) BrowseDirectory(1);
        break;
    // The arrows move the view over a picture larger than the window and
    // do nothing when it fits.
    case SCAN_UP: ScrollPictureTo(SB_VERT, ScrollPosition(SB_VERT) - SCROLL_LINE); break;
    case SCAN_DOWN: ScrollPictureTo(SB_VERT, ScrollPosition(SB_VERT) + SCROLL_LINE); break;
    case SCAN_LEFT: ScrollPictureTo(SB_HORZ, ScrollPosition(SB_HORZ) - SCROLL_LINE); break;
    case SCAN_RIGHT: ScrollPictureTo(SB_HORZ, ScrollPosition(SB_HORZ) + SCROLL_LINE); break;
    default:
        break;
    }
}

// A click or drag on a scroll bar of a picture larger than the window.
static void OnScroll(int bar, int request)
{
    SCROLLINFO info = {sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(appState.mainWindow, bar, &info)) return;
    int page = (int)info.nPage > SCROLL_LINE ? (int)info.nPage - SCROLL_LINE : SCROLL_LINE;
    switch (request) {
    case SB_LINEUP: ScrollPictureTo(bar, info.nPos - SCROLL_LINE); break;
    case SB_LINEDOWN: ScrollPictureTo(bar, info.nPos + SCROLL_LINE); break;
    case SB_PAGEUP: ScrollPictureTo(bar, info.nPos - page); break;
    case SB_PAGEDOWN: ScrollPictureTo(bar, info.nPos + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollPictureTo(bar, info.nTrackPos); break;
    case SB_TOP: ScrollPictureTo(bar, 0); break;
    case SB_BOTTOM: ScrollPictureTo(bar, info.nMax); break;
    default: break;
    }
}

// The wheel moves the view up and down, or left and right with Shift held;
// a tilting wheel moves it left and right. A picture that fits stays.
static void OnMouseWheel(int tilt, WPARAM wParam)
{
    int pixels = (short)HIWORD(wParam) * WHEEL_LINES * SCROLL_LINE / WHEEL_DELTA;
    int bar = tilt || (LOWORD(wParam) & MK_SHIFT) ? SB_HORZ : SB_VERT;
    // Turned away from the user the wheel scrolls up (or left); tilted to
    // the right it scrolls right.
    if (!tilt) pixels = -pixels;
    ScrollPictureTo(bar, ScrollPosition(bar) + pixels);
}

static void OnPaint()
{
    if (!appState.firstPaintDone)
        FirstPaint();
    else
        PaintMainWindow();
}

static void OnTimer(WPARAM id)
{
    if (id == IDT_SLIDESHOW)
        RunSlideshow(SLIDESHOW_TICK);
    else
        RouteAnimationTimer((unsigned)id);
}

// Opens the first dropped file; the others are ignored.
static void OnDropFiles(HDROP drop)
{
    char name[MAX_PATH] = "";
    // A longer name would come back cut short, naming some other file.
    UINT needed = DragQueryFileA(drop, 0, nullptr, 0);
    UINT length = needed < sizeof name ? DragQueryFileA(drop, 0, name, sizeof name) : 0;
    DragFinish(drop);
    if (length > 0 && LoadImageFile(name)) EnablePictureMenuItems();
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_MOVE: NoteWindowPlacement(window); return 0;
    case WM_SIZE: OnSize(wParam, lParam); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_CLOSE: return OnClose(window);
    case WM_KEYDOWN: OnKeyDown(lParam); return 0;
    case WM_KEYUP: return 0;
    case WM_COMMAND: OnCommand(window, LOWORD(wParam)); return 0;
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_MENUSELECT: ShowMenuHelp(wParam); return 0;
    case WM_DROPFILES: OnDropFiles((HDROP)wParam); return 0;
    case WM_HSCROLL: OnScroll(SB_HORZ, LOWORD(wParam)); return 0;
    case WM_VSCROLL: OnScroll(SB_VERT, LOWORD(wParam)); return 0;
    case WM_MOUSEWHEEL: OnMouseWheel(0, wParam); return 0;
    case WM_MOUSEHWHEEL: OnMouseWheel(1, wParam); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}
