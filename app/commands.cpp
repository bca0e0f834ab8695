// The menu commands. The view toggles resize the window to the picture;
// the other commands arrive with their features.
#include "app/commands.h"

#include "app/app_state.h"
#include "image/display_image.h"
#include "image/platform.h"
#include "res/resource.h"

static void ToggleDoubleSize()
{
    if (appState.zoom == 1) {
        appState.zoom = 2;
        PlatformCheckMenuItem(IDM_DOUBLE_SIZE, 1);
    } else {
        appState.zoom = appState.zoom - 1;
        PlatformCheckMenuItem(IDM_DOUBLE_SIZE, 0);
    }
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
    FitWindowToImage(displayImage.header.biWidth, displayImage.header.biHeight);
}

void OnCommand(HWND window, int commandId)
{
    switch (commandId) {
    case IDM_EXIT: PostMessageA(window, WM_CLOSE, 0, 0); break;
    case IDM_DOUBLE_SIZE: ToggleDoubleSize(); break;
    case IDM_ASPECT: ToggleAspectCorrection(); break;
    default: break;
    }
}

void ShowMenuHelp(WPARAM)
{
}
