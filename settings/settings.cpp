// The settings store in the current user's registry. Every value follows
// one rule, read or create: a stored value replaces the default held in
// memory, a missing one is written at once with that default. Layout under
// HKEY_CURRENT_USER:
//   Software\Thornvale                     "Magic"
//   Software\Thornvale\Pixmoor             "RunCount" "WindowX" "WindowY"
//                                          "WindowWidth" "WindowHeight"
//                                          "ImageSize" "MedResAspect" "Version"
//   Software\Thornvale\Pixmoor\Filetypes   "AutoRegister", and one subkey per
//                                          file type (settings/file_types.cpp)
// DWORDs are the fields' four bytes, little-endian and signed.
#include "settings/settings.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "settings/file_types.h"
#include "settings/registry.h"

static const char kThornvaleKey[] = "Software\\Thornvale";
static const char kPixmoorKey[] = "Software\\Thornvale\\Pixmoor";
static const char kFiletypesKey[] = "Software\\Thornvale\\Pixmoor\\Filetypes";

// "Version" is stored as its twelve characters and the terminating zero.
enum { VERSION_VALUE_BYTES = 13 };

static void CloseKey(HKEY key)
{
    if (key) RegCloseKey(key);
}

// The settings of the "Pixmoor" key in the order they are read and written.
struct DwordSetting {
    const char* name;
    int32_t AppState::*field;
};
static const DwordSetting kPixmoorSettings[] = {
    {"RunCount", &AppState::runCount},     {"WindowX", &AppState::windowX},
    {"WindowY", &AppState::windowY},       {"WindowWidth", &AppState::windowWidth},
    {"WindowHeight", &AppState::windowHeight}, {"ImageSize", &AppState::zoom},
    {"MedResAspect", &AppState::aspectCorrection},
};

void LoadSettings()
{
    HKEY key = OpenOrCreateKey(HKEY_CURRENT_USER, kThornvaleKey, 0, nullptr);
    ReadOrCreateRegValue(key, "Magic", REG_DWORD, &appState.magic, 4);
    CloseKey(key);

    key = OpenOrCreateKey(HKEY_CURRENT_USER, kPixmoorKey, 0, nullptr);
    for (const DwordSetting& setting : kPixmoorSettings)
        ReadOrCreateRegValue(key, setting.name, REG_DWORD, &(appState.*setting.field), 4);
    // The version is written at every start and never read.
    WriteRegValue(key, "Version", REG_SZ, appState.versionText, VERSION_VALUE_BYTES);
    CloseKey(key);

    key = OpenOrCreateKey(HKEY_CURRENT_USER, kFiletypesKey, 0, nullptr);
    ReadOrCreateRegValue(key, "AutoRegister", REG_DWORD, &appState.autoRegister, 4);
    CloseKey(key);

    LoadFileTypeSettings();
}

void SaveSettings()
{
    HKEY key = OpenOrCreateKey(HKEY_CURRENT_USER, kPixmoorKey, 0, nullptr);
    for (const DwordSetting& setting : kPixmoorSettings)
        WriteRegValue(key, setting.name, REG_DWORD, &(appState.*setting.field), 4);
    CloseKey(key);

    key = OpenOrCreateKey(HKEY_CURRENT_USER, kFiletypesKey, 0, nullptr);
    WriteRegValue(key, "AutoRegister", REG_DWORD, &appState.autoRegister, 4);
    CloseKey(key);

    SaveFileTypeSettings();
}

static BOOL CALLBACK AddScreen(HMONITOR monitor, HDC, LPRECT, LPARAM list)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(monitor, &info)) return TRUE;
    ScreenRect screen = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
    auto* screens = (std::vector<ScreenRect>*)list;
    // The primary screen goes first.
    if (info.dwFlags & MONITORINFOF_PRIMARY)
        screens->insert(screens->begin(), screen);
    else
        screens->push_back(screen);
    return TRUE;
}

void ClampSettings(AppState* state)
{
    std::vector<ScreenRect> screens;
    EnumDisplayMonitors(nullptr, nullptr, AddScreen, (LPARAM)&screens);
    ClampSettingsToScreens(state, screens.data(), (int)screens.size());
}

// How far the restored rectangle GetWindowPlacement reports lies from the
// window's screen rectangle, measured while the window is neither minimised
// nor maximised (the two are then the same place). Windows reports it in
// workspace coordinates, which start at the corner of the monitor's work
// area, so a taskbar at the top or the left shifts it by the taskbar's
// size; Wine reports screen coordinates. Measuring covers both.
static struct {
    int known;
    LONG dx, dy;
} placementOffset;

void NoteWindowPlacement(HWND window)
{
    if (IsIconic(window) || IsZoomed(window)) return;
    RECT outer;
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (!GetWindowRect(window, &outer) || !GetWindowPlacement(window, &placement)) return;
    placementOffset.dx = outer.left - placement.rcNormalPosition.left;
    placementOffset.dy = outer.top - placement.rcNormalPosition.top;
    placementOffset.known = 1;
}

int GetStoredWindowRect(HWND window, RECT* outer)
{
    if (!GetWindowRect(window, outer)) return 0;
    if (!IsIconic(window)) return 1;
    // A minimised window stores its restored placement, not the icon's
    // rectangle, converted to screen coordinates.
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) return 1;
    RECT normal = placement.rcNormalPosition;
    if (placementOffset.known) {
        OffsetRect(&normal, placementOffset.dx, placementOffset.dy);
    } else {
        // Not measured yet: the documented rule, workspace coordinates of
        // the monitor the rectangle is on (screen ones for a tool window).
        MONITORINFO info = {};
        info.cbSize = sizeof info;
        HMONITOR monitor = MonitorFromRect(&normal, MONITOR_DEFAULTTOPRIMARY);
        if (!(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) && GetMonitorInfoA(monitor, &info))
            OffsetRect(&normal, info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top);
    }
    *outer = normal;
    return 1;
}
