// The About box. It is modeless and the message loop does no dialog
// processing, so OK and the close box are its only ways out; closing it
// destroys its window.
#include "app/about_box.h"

#include "app/app_state.h"
#include "res/resource.h"
#include "res/version.h"

const char kAboutTitle[] = "Pixmoor";
const char kAboutVersion[] = PIXMOOR_VERSION_TEXT;
const char kAboutDedication[] = "For everyone who painted on an ST";
const char kAboutOwner[] = "Copyright (c) Thornvale";

static void InitAboutBox(HWND dialog)
{
    SetDlgItemTextA(dialog, IDC_ABOUT_TITLE, kAboutTitle);
    SetDlgItemTextA(dialog, IDC_ABOUT_VERSION, kAboutVersion);
    SetDlgItemTextA(dialog, IDC_ABOUT_DEDICATION, kAboutDedication);
    SetDlgItemTextA(dialog, IDC_ABOUT_OWNER, kAboutOwner);
    SetFocus(dialog);
}

HWND ShowAboutBox(HWND owner)
{
    return CreateDialogParamA(appState.instance, MAKEINTRESOURCEA(IDD_ABOUT), owner, AboutDlgProc, 0);
}

// A modeless dialog ends with DestroyWindow; EndDialog would only hide it.
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: InitAboutBox(dialog); break;
    case WM_COMMAND: if (LOWORD(wParam) == IDC_ABOUT_OK) DestroyWindow(dialog); break;
    case WM_CLOSE: DestroyWindow(dialog); break;
    default: break;
    }
    return FALSE;
}
