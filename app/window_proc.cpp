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

enum { SCAN_ESC = 1, SCAN_HOME = 71, SCAN_PAGE_UP = 73, SCAN_PAGE_DOWN = 81 };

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
    default:
        break;
    }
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
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}
