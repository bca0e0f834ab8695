// The menu commands and the menu help texts of the status bar.
#pragma once

#include <windows.h>

// WM_COMMAND: runs the command with the given id; other ids do nothing.
void OnCommand(HWND window, int commandId);
// WM_MENUSELECT: shows the help text of the selected item or menu.
void ShowMenuHelp(WPARAM wParam);
