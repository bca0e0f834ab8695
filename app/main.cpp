// The entry point: split the command line, start up, create the main window
// and its status bar, run the message loop, save the settings at exit.
#include <windows.h>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "res/resource.h"
#include "settings/settings.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    SplitCommandLine(GetCommandLineA());
    appState.instance = instance;
    if (!InitApplication()) return 0;
    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_ACCELERATORS));
    if (!CreateMainWindow()) return 0;
    CreateStatusBar(appState.mainWindow, "Ready", 1);
    ShowWindow(appState.mainWindow, SW_SHOW);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // Accelerators act while the keyboard focus is on the main window.
        if (!TranslateAcceleratorA(message.hwnd, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    DestroyAcceleratorTable(accelerators);
    FreeCommandLine();
    SaveSettings();
    return (int)message.wParam;
}
