#include "tests/windows/window_test_support.h"

#include <commctrl.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "image/display_image.h"
#include "app/load_image_file.h"
#include "image/platform.h"
#include "res/resource.h"

static HACCEL testAccelerators;
UINT startAspectState, startDoubleSizeState;
std::string startStatusText;
RECT startOuter;
int startFirstPaintDone;
static std::string tempRoot;

void PumpMessages()
{
    MSG message;
    for (int round = 0; round < 3; round++) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) continue;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(10);
    }
}

std::string TempFolder()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = tempRoot + "\\" + (info ? std::string(info->test_suite_name()) + "." + info->name() : "x");
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

std::string WriteTempFile(const std::string& name, const Bytes& bytes)
{
    std::string path = TempFolder() + "\\" + name;
    EXPECT_TRUE(WriteFileBytes(path, bytes)) << path;
    return path;
}

int OpenPicture(const std::string& path)
{
    std::string text = path;
    int ok = LoadImageFile(&text[0]);
    if (ok) EnablePictureMenuItems();
    PumpMessages();
    return ok;
}

SIZE ClientSize()
{
    RECT r;
    GetClientRect(appState.mainWindow, &r);
    SIZE size = {r.right, r.bottom};
    return size;
}

int StatusBarHeight()
{
    RECT r;
    GetWindowRect(appState.statusBar, &r);
    return r.bottom - r.top;
}

COLORREF PaletteColour(int index)
{
    const RGBQUAD& q = displayImage.palette[index];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

std::string StatusText()
{
    char text[256] = "";
    SendMessageA(appState.statusBar, SB_GETTEXTA, 0, (LPARAM)text);
    return text;
}

UINT MenuState(int commandId)
{
    return GetMenuState(GetMenu(appState.mainWindow), commandId, MF_BYCOMMAND);
}

int PressAccelerator(UINT virtualKey, int control)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = control ? 0x80 : 0;
    keys[VK_LCONTROL] = keys[VK_CONTROL];
    keys[VK_SHIFT] = keys[VK_MENU] = 0;
    SetKeyboardState(keys);
    MSG message = {};
    message.hwnd = appState.mainWindow;
    message.message = WM_KEYDOWN;
    message.wParam = virtualKey;
    message.lParam = 1 | (MapVirtualKeyA(virtualKey, 0) << 16);
    int translated = TranslateAcceleratorA(appState.mainWindow, testAccelerators, &message) != 0;
    keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
    SetKeyboardState(keys);
    PumpMessages();
    return translated;
}

void ResetView()
{
    appState.zoom = 1;
    appState.aspectCorrection = 1;
    CheckMenuItem(GetMenu(appState.mainWindow), IDM_DOUBLE_SIZE, MF_BYCOMMAND | MF_UNCHECKED);
    CheckMenuItem(GetMenu(appState.mainWindow), IDM_ASPECT, MF_BYCOMMAND | MF_CHECKED);
}

static int LowPixel(int x, int y) { return ((x / 20) + (y / 25) * 3) % 16; }
static int MediumPixel(int x, int y) { return ((x / 40) + y) % 4; }
static int HighPixel(int x, int y) { return ((x / 8) ^ (y / 8)) & 1; }

Bytes LowPicture() { return MakeDegasFile(0, kTestPalette, LowPixel); }
Bytes MediumPicture() { return MakeDegasFile(1, kTestPalette, MediumPixel); }
Bytes HighPicture() { return MakeDegasFile(2, kTestPalette, HighPixel); }

void StoreRunCount(DWORD count)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Thornvale\\Pixmoor", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "RunCount", 0, REG_DWORD, (const BYTE*)&count, sizeof count);
    RegCloseKey(key);
}

// Starts the application as the entry point does, up to the message loop,
// and lets the first paint happen with no file on the command line.
static int StartApplication()
{
    // A run before this one: the first-run question would hold the first
    // paint in its modal box.
    StoreRunCount(1);
    SplitCommandLine("Pixmoor.exe");
    appState.instance = GetModuleHandleA(nullptr);
    if (!InitApplication()) {
        fprintf(stderr, "InitApplication failed: %lu\n", GetLastError());
        return 0;
    }
    testAccelerators = LoadAcceleratorsA(appState.instance, MAKEINTRESOURCEA(IDR_ACCELERATORS));
    if (!CreateMainWindow()) {
        fprintf(stderr, "CreateMainWindow failed: %lu\n", GetLastError());
        return 0;
    }
    CreateStatusBar(appState.mainWindow, "Ready", 1);
    ShowWindow(appState.mainWindow, SW_SHOW);
    UpdateWindow(appState.mainWindow);
    PumpMessages();
    startAspectState = MenuState(IDM_ASPECT);
    startDoubleSizeState = MenuState(IDM_DOUBLE_SIZE);
    startStatusText = StatusText();
    GetWindowRect(appState.mainWindow, &startOuter);
    startFirstPaintDone = appState.firstPaintDone;
    if (!testAccelerators) fprintf(stderr, "no accelerator table\n");
    return testAccelerators != nullptr;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    tempRoot = std::string(temp) + "pixmoor_tests_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(tempRoot.c_str(), nullptr);
    if (!StartApplication()) {
        fprintf(stderr, "could not start the main window\n");
        return 1;
    }
    int result = RUN_ALL_TESTS();
    std::string command = "rmdir /s /q \"" + tempRoot + "\"";
    system(command.c_str());
    return result;
}

DialogTemplate ReadDialogTemplate(int id)
{
    DialogTemplate result = {};
    HRSRC found = FindResourceA(appState.instance, MAKEINTRESOURCEA(id), (LPCSTR)RT_DIALOG);
    const BYTE* bytes = found ? (const BYTE*)LockResource(LoadResource(appState.instance, found)) : nullptr;
    if (!bytes) return result;
    DLGTEMPLATE header;
    memcpy(&header, bytes, sizeof header);
    result.found = 1;
    result.style = header.style;
    result.controls = header.cdit;
    result.x = header.x, result.y = header.y, result.cx = header.cx, result.cy = header.cy;
    // After the 18-byte header: the menu and the class (each an ordinal
    // 0xFFFF n or a text), the caption, then with DS_SETFONT the font's
    // point size and name.
    const WCHAR* p = (const WCHAR*)(bytes + 18);
    for (int text = 0; text < 2; text++) p = *p == 0xFFFF ? p + 2 : p + wcslen(p) + 1;
    result.caption = p;
    p += wcslen(p) + 1;
    if (header.style & DS_SETFONT) {
        result.pointSize = *p;
        result.font = p + 1;
    }
    return result;
}
