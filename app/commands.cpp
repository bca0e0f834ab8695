// The menu commands and the menu help texts of the status bar.
#include "app/commands.h"

#include <shellapi.h>

#include "app/about_box.h"
#include "app/app_state.h"
#include "app/choose_file.h"
#include "app/main_window.h"
#include "image/display_image.h"
#include "app/load_image_file.h"
#include "image/platform.h"
#include "res/resource.h"
#include "settings/file_types.h"
#include "render/bmp_writer.h"
#include "tools/clipboard.h"
#include "tools/process_directory.h"
#include "tools/slideshow.h"

#ifndef PIXMOOR_HOME_PAGE
#define PIXMOOR_HOME_PAGE "https://pixmoor.example.org/"
#endif

static void StopSlideshow()
{
    RunSlideshow(SLIDESHOW_STOP);
}

static void OpenPictureFile()
{
    char name[FILE_NAME_CHARS];
    ChooseFile(name, sizeof name, "Open Image File", kImageFileFilter);
    if (name[0] && LoadImageFile(name)) EnablePictureMenuItems();
}

static void ExportBmpFile()
{
    char name[FILE_NAME_CHARS];
    ChooseFile(name, sizeof name, "Save Image File", kBmpFileFilter);
    if (name[0]) WriteBmpFile(name);
}

// Every command opens a further modeless dialog.
static void ShowFileAssociationsDialog(HWND)
{
    OpenFileAssociationsDialog();
}

static void ToggleDoubleSize()
{
    if (appState.zoom == 1) {
        appState.zoom = 2;
        PlatformCheckMenuItem(IDM_DOUBLE_SIZE, 1);
    } else {
        appState.zoom = appState.zoom - 1;
        PlatformCheckMenuItem(IDM_DOUBLE_SIZE, 0);
    }
    ShareViewWithCore();
    FitWindowToImage(displayImage.header.biWidth, displayImage.header.biHeight);
}

static void ToggleAspectCorrection()
{
    if (appState.aspectCorrection == 0) {
        appState.aspectCorrection = 1;
        PlatformCheckMenuItem(IDM_ASPECT, 1);
    } else {
        appState.aspectCorrection = appState.aspectCorrection - 1;
        PlatformCheckMenuItem(IDM_ASPECT, 0);
    }
    ShareViewWithCore();
    FitWindowToImage(displayImage.header.biWidth, displayImage.header.biHeight);
}

static void OpenHomePage(HWND window)
{
    ShellExecuteA(window, "open", PIXMOOR_HOME_PAGE, nullptr, nullptr, SW_SHOWNORMAL);
}

// Copy, Exit, the two view toggles and Home Page leave a running slideshow
// alone; the slideshow command ends a running one itself.
void OnCommand(HWND window, int commandId)
{
    switch (commandId) {
    case IDM_OPEN: StopSlideshow(); OpenPictureFile(); break;
    case IDM_EXPORT_BMP: StopSlideshow(); ExportBmpFile(); break;
    case IDM_COPY: CopyToClipboard(); break;
    case IDM_EXIT: PostMessageA(window, WM_CLOSE, 0, 0); break;
    case IDM_FILE_ASSOCIATIONS: StopSlideshow(); ShowFileAssociationsDialog(window); break;
    case IDM_SPEED_TEST: StopSlideshow(); ProcessDirectory(PROCESS_SPEED_TEST); break;
    case IDM_SLIDESHOW: RunSlideshow(SLIDESHOW_START); break;
    case IDM_BATCH_CONVERSION: StopSlideshow(); ProcessDirectory(PROCESS_BATCH_CONVERSION); break;
    case IDM_DOUBLE_SIZE: ToggleDoubleSize(); break;
    case IDM_ASPECT: ToggleAspectCorrection(); break;
    case IDM_HOME_PAGE: OpenHomePage(window); break;
    case IDM_ABOUT: StopSlideshow(); ShowAboutBox(window); break;
    default: break;
    }
}

// Menu items whose help text is kept under an id of its own (the string
// table's 405 and 406).
static const struct {
    UINT item;
    UINT text;
} kItemHelpTexts[] = {
    {IDM_DOUBLE_SIZE, IDS_DOUBLE_SIZE_HELP},
    {IDM_ASPECT, IDS_ASPECT_HELP},
};

// The string id of a plain menu item's help text: its own id, or the one
// kItemHelpTexts gives it.
static UINT ItemHelpText(UINT item)
{
    for (const auto& row : kItemHelpTexts)
        if (row.item == item) return row.text;
    return item;
}

// A pulled-down menu is named by its position (File 0 ... Help 3) and its
// text is 4001 on; items by their command id. Separators, system-menu
// entries and the closing of the menu (item 0) have no text and clear the
// status bar.
void ShowMenuHelp(WPARAM wParam)
{
    UINT item = LOWORD(wParam);
    UINT flags = HIWORD(wParam);
    char text[256] = "";
    UINT id = (flags & MF_POPUP) && !(flags & MF_SYSMENU) ? item + IDS_MENU_FILE : ItemHelpText(item);
    if (id != 0) LoadStringA(appState.instance, id, text, sizeof text);
    SetStatusText(text);
}
