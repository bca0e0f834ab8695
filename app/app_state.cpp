// The one AppState, its defaults and the few fields the portable core reads.
#include "app/app_state.h"

#include <string.h>

#include "image/core_state.h"
#include "image/display_image.h"
#include "res/version.h"

AppState appState;

void SetDefaultSettings()
{
    strcpy(appState.versionText, PIXMOOR_VERSION_TEXT);
    appState.windowX = 9;
    appState.windowY = 29;
    appState.windowWidth = 326;
    appState.windowHeight = 264;
    appState.zoom = 1;
    appState.magic = 24892;
    appState.runCount = 0;
    appState.autoRegister = 0;
    appState.aspectCorrection = 1;
    displayImage.isMediumRes = 0;
}

// The window's handles, for the Win32 side of the seam (image/core_state.h).
HWND CoreMainWindow()
{
    return appState.mainWindow;
}

HWND CoreStatusBar()
{
    return appState.statusBar;
}
