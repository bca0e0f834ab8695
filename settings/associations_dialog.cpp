// The "Set File Associations" dialog (715) and the first-run question that
// offers it. The dialog is modeless and any number may be open: each reads
// the table when it opens and applies every row at once on OK.
#include <windows.h>
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "app/app_state.h"
#include "res/resource.h"
#include "settings/file_types.h"

enum { LABEL_BYTES = 128, LABEL_EXTENSION_CAPITALS = 6 };

// "*EXT - description": the extension in capitals. A label longer than 127
// characters (a long description stored by hand) is cut at 127.
static void FormatLabel(char* label, size_t size, const FileTypeEntry& entry)
{
    char extension[EXTENSION_BYTES];
    memcpy(extension, entry.extension, sizeof extension);
    extension[sizeof extension - 1] = 0;
    for (int i = 0; i < LABEL_EXTENSION_CAPITALS && extension[i]; i++)
        extension[i] = (char)toupper((unsigned char)extension[i]);
    snprintf(label, size, "*%s - %s", extension, entry.description);
}

static void OnInitDialog(HWND dialog)
{
    CheckDlgButton(dialog, IDC_AUTO_REGISTER, appState.autoRegister ? BST_CHECKED : BST_UNCHECKED);
    int rows = FileTypePassRows();
    for (int i = 0; i < rows; i++) {
        const FileTypeEntry& entry = fileTypeTable[i];
        char label[LABEL_BYTES];
        FormatLabel(label, sizeof label, entry);
        SetDlgItemTextA(dialog, entry.checkboxId, label);
        CheckDlgButton(dialog, entry.checkboxId, entry.registerFlag ? BST_CHECKED : BST_UNCHECKED);
    }
    SetFocus(dialog);
}

static void CheckEveryRow(HWND dialog, UINT state)
{
    int rows = FileTypePassRows();
    for (int i = 0; i < rows; i++) CheckDlgButton(dialog, fileTypeTable[i].checkboxId, state);
}

// Applies every row's checkbox at once: HKEY_CLASSES_ROOT changes now, the
// flags reach HKEY_CURRENT_USER at exit.
static void ApplyChoices(HWND dialog)
{
    appState.autoRegister = IsDlgButtonChecked(dialog, IDC_AUTO_REGISTER) == BST_CHECKED ? 1 : 0;
    int rows = FileTypePassRows();
    for (int i = 0; i < rows; i++) {
        FileTypeEntry& entry = fileTypeTable[i];
        if (IsDlgButtonChecked(dialog, entry.checkboxId) == BST_CHECKED) {
            entry.registerFlag = 1;
            RegisterFileType(i);
        } else {
            entry.registerFlag = 0;
            UnregisterFileType(i);
        }
    }
}

static void OnDialogCommand(HWND dialog, int id)
{
    switch (id) {
    case IDC_SELECT_ALL: CheckEveryRow(dialog, BST_CHECKED); break;
    case IDC_SELECT_NONE: CheckEveryRow(dialog, BST_UNCHECKED); break;
    case IDC_ASSOC_OK: ApplyChoices(dialog); DestroyWindow(dialog); break;
    case IDC_ASSOC_CANCEL: DestroyWindow(dialog); break;
    default: break;
    }
}

INT_PTR CALLBACK FileAssociationsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: OnInitDialog(dialog); return 0;
    case WM_COMMAND: OnDialogCommand(dialog, LOWORD(wParam)); return 0;
    case WM_CLOSE: DestroyWindow(dialog); return 0;
    default: return 0;
    }
}

HWND OpenFileAssociationsDialog()
{
    return CreateDialogParamA(appState.instance, MAKEINTRESOURCEA(IDD_FILE_ASSOCIATIONS), appState.mainWindow,
                              FileAssociationsDlgProc, 0);
}

void OfferFileAssociations()
{
    int answer = MessageBoxA(appState.mainWindow,
                             "This is the first time you run this program.\nWould you like to set File Associations?",
                             "Set File Associations?", MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES) OpenFileAssociationsDialog();
}
