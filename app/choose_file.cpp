// The file dialog wrapper. It asks for no flags: the name need not exist
// (Export names a new file) and the dialog moves the current directory to
// the chosen file's folder, which the directory functions rely on.
#include "app/choose_file.h"

#include <windows.h>
#include <commdlg.h>
#include <string.h>

#include "app/app_state.h"
#include "formats/format_table.h"

// The window's own filter text, then an entry for each format read beyond
// it, made from the format descriptors.
static const char kOwnImageFileFilter[] =
    "All files,*.*,Art Director,*.art,C.O.L.R. Object Editor Mural,*.mur,Degas/Degas Elite,*.pi?;*.pc?,"
    "Doodle,*.doo,MacPaint,*.mac,NeoChrome,*.neo;*.ani,Spectrum 512,*.spc;*.spu";

// Room for the whole filter and the two terminators ConvertFileFilter adds.
static char imageFileFilter[FILE_FILTER_BYTES - 1];

static const char* MakeImageFileFilter()
{
    size_t own = sizeof kOwnImageFileFilter - 1;
    memcpy(imageFileFilter, kOwnImageFileFilter, own + 1);
    char later[FILE_FILTER_BYTES];
    // Entries that do not fit are left out whole.
    FormatDialogEntries(later, sizeof imageFileFilter - own - 1);
    if (later[0]) {
        imageFileFilter[own] = ',';
        memcpy(imageFileFilter + own + 1, later, strlen(later) + 1);
    }
    return imageFileFilter;
}

const char* const kImageFileFilter = MakeImageFileFilter();
const char kBmpFileFilter[] = "All files,*.*,Windows Bitmap,*.bmp";

int ConvertFileFilter(const char* filter, char* scratch, size_t size)
{
    if (size < 2) {
        if (size == 1) scratch[0] = 0;
        return 0;
    }
    // Room for the texts and the list's two closing terminators.
    size_t room = size - 2;
    size_t length = strlen(filter);
    int whole = length <= room;
    if (!whole) {
        // Keep whole pairs only: the end of the last pattern that fits.
        size_t keep = 0;
        int piece = 0;
        for (size_t i = 0; i <= room; i++) {
            if (filter[i] != ',') continue;
            if (piece % 2 == 1) keep = i;
            piece++;
        }
        length = keep;
    }
    memcpy(scratch, filter, length);
    for (size_t i = 0; i < length; i++)
        if (scratch[i] == ',') scratch[i] = 0;
    scratch[length] = 0;
    scratch[length + 1] = 0;
    return whole;
}

void ChooseFile(char* out, int capacity, const char* title, const char* filter)
{
    if (!out || capacity <= 0) return;
    out[0] = 0;
    char filters[FILE_FILTER_BYTES];
    ConvertFileFilter(filter, filters, sizeof filters);

    OPENFILENAMEA dialog;
    memset(&dialog, 0, sizeof dialog);
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = GetActiveWindow();
    dialog.hInstance = appState.instance;
    dialog.lpstrFilter = filters;
    dialog.nFilterIndex = 0;  // the first pair
    dialog.lpstrFile = out;
    dialog.nMaxFile = (DWORD)capacity;
    dialog.lpstrTitle = title;
    dialog.lpstrDefExt = "*";
    dialog.Flags = 0;
    // A failed dialog (a name too long for out) leaves the needed size in
    // the first bytes of out, which must not pass for a name.
    if (!GetOpenFileNameA(&dialog)) out[0] = 0;
}
