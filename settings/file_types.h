// The table of supported file types, their records in the registry, their
// shell registration and the file associations dialog (715) with the
// first-run question that offers it.
#pragma once

#include <windows.h>
#include <stdint.h>

enum {
    FILE_TYPE_ROWS = 32,           // room in the table
    BUILT_IN_FILE_TYPES = 21,      // rows filled at start-up
    CLASS_NAME_BYTES = 32,         // "System"
    DESCRIPTION_BYTES = 128,       // "Description"
    EXTENSION_BYTES = 8,           // "Extention"
    FILE_TYPE_KEY_EXTENSION = 5,   // characters of the extension in the per-type key's name
    OPEN_COMMAND_CHARS = 259,      // longest open command written
};

struct FileTypeEntry {
    char className[CLASS_NAME_BYTES];
    char description[DESCRIPTION_BYTES];
    char extension[EXTENSION_BYTES];
    int32_t checkboxId;
    int32_t registerFlag;
};

// All zero at program start; rows 0-20 are filled by FillFileTypeTable. A row
// whose description is empty ends every pass over the table.
extern FileTypeEntry fileTypeTable[FILE_TYPE_ROWS];

// Copies the three texts into row (zeroed storage: the bytes after each
// text are zero) and sets the two numbers. Texts longer than their field
// are cut to fit with their zero.
void AddFileType(int row, int checkboxId, const char* extension, int registerFlag, const char* className,
                 const char* description);
// Fills rows 0-20 with the built-in file types.
void FillFileTypeTable();
// Number of rows every pass handles: row 0, then each next row while its
// description is not empty.
int FileTypePassRows();

// The per-type pass at the end of LoadSettings: read or create each row's
// record, rewrite its shell class, and with autoRegister set associate or
// dissociate it.
void LoadFileTypeSettings();
// The per-type pass at the end of SaveSettings: each row's "Register", and
// with autoRegister set its association again.
void SaveFileTypeSettings();
// Writes the shell class keys of row (class name, shell, open, command).
void RegisterShellClass(int row);
// Makes the row's class the default value of its extension's key under
// HKEY_CLASSES_ROOT.
void RegisterFileType(int row);
// Removes the default value of the row's extension key when it names the
// row's class, byte for byte; anything else there stays.
void UnregisterFileType(int row);
// The open command of the shell classes: the program's full path in quotes,
// a blank and "%1" in quotes. Returns 1 on success, 0 when the path is not
// known or the command would not fit OPEN_COMMAND_CHARS characters.
int BuildOpenCommand(char* command, size_t size);

// Opens a further "Set File Associations" dialog, modeless and owned by the
// main window. Returns the dialog, null when it could not be created.
HWND OpenFileAssociationsDialog();
// The procedure of dialog 715; 0 for every message.
INT_PTR CALLBACK FileAssociationsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The first-run question: asks whether to set the file associations and
// opens the dialog on Yes.
void OfferFileAssociations();
