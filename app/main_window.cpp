// Start-up of the application: the defaults and settings, the main window
// and its status bar, and the work of the first paint.
#include "app/main_window.h"

#include <commctrl.h>

#include "app/app_state.h"
#include "image/display_image.h"
#include "app/load_image_file.h"
#include "image/platform.h"
#include "res/resource.h"
#include "settings/file_types.h"
#include "settings/settings.h"

static const char kWindowClass[] = "KelmoraWndClass";

void LoadStartSettings()
{
    SetDefaultSettings();
    FillFileTypeTable();
    appState.cyclingAllowed = 1;
    LoadSettings();
    ClampSettings(&appState);
    appState.runCount = appState.runCount + 1;
    ShareViewWithCore();
}

int InitApplication()
{
    displayImage.fileBuffer.data = nullptr;
    displayImage.bitmap = nullptr;
    displayImage.hasBitmap = 0;
    LoadStartSettings();

    WNDCLASSA windowClass = {};
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = appState.instance;
    windowClass.hIcon = LoadIconA(appState.instance, MAKEINTRESOURCEA(IDI_PIXMOOR));
    windowClass.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassA(&windowClass) != 0;
}

HWND CreateMainWindow()
{
    // No sizing border and no maximize box: the program sizes the window to
    // each picture.
    DWORD style = WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    HWND window = CreateWindowExA(0, kWindowClass, "Pixmoor", style, appState.windowX, appState.windowY,
                                  appState.windowWidth, appState.windowHeight, nullptr, nullptr, appState.instance,
                                  nullptr);
    if (window) DragAcceptFiles(window, TRUE);
    appState.mainWindow = window;
    return window;
}

int CreateStatusBar(HWND parent, const char* text, int partCount)
{
    appState.statusBar = CreateStatusWindowA(WS_CHILD | WS_VISIBLE | WS_BORDER, text, parent, IDC_STATUSBAR);
    if (!appState.statusBar) return 0;
    LayoutStatusBar(parent, partCount);
    SetStatusText(text);
    return 1;
}

void LayoutStatusBar(HWND window, int partCount)
{
    enum { MAX_PARTS = 8 };
    if (partCount < 1) partCount = 1;
    if (partCount > MAX_PARTS) partCount = MAX_PARTS;
    RECT client = {0, 0, 0, 0};
    GetClientRect(window, &client);
    // Only one part is ever used: the last part's right edge is the client width.
    int edges[MAX_PARTS];
    for (int i = 0; i < partCount; i++) edges[i] = client.right * (i + 1) / partCount;
    SendMessageA(appState.statusBar, SB_SETPARTS, partCount, (LPARAM)edges);
}

void EnablePictureMenuItems()
{
    PlatformEnableMenuItem(IDM_DOUBLE_SIZE, 1);
    PlatformEnableMenuItem(IDM_COPY, 1);
    PlatformEnableMenuItem(IDM_EXPORT_BMP, 1);
}

void FirstPaint()
{
    appState.firstPaintDone = 1;
    if (appState.runCount == 1) OfferFileAssociations();
    if (appState.aspectCorrection) PlatformCheckMenuItem(IDM_ASPECT, 1);
    // A double size restored from the settings shows its check mark too.
    if (appState.zoom == 2) PlatformCheckMenuItem(IDM_DOUBLE_SIZE, 1);
    if (appState.args[1] && LoadImageFile(appState.args[1])) EnablePictureMenuItems();
}
