// The speed test and the batch conversion. Both run to their end inside the
// command: no messages are handled meanwhile, so the window shows each
// picture only through the decoders' immediate repaints, and no timer fires.
#include "tools/process_directory.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/main_window.h"
#include "image/platform.h"
#include "render/bmp_writer.h"
#include "tools/directory_search.h"

enum { STATUS_TEXT_BYTES = 128 };

// What one run has done so far.
struct DirectoryRun {
    int mode;
    int count;          // pictures shown (speed test) or written (conversion)
    int notWritten;     // pictures shown that could not be written
    std::vector<std::string> written;  // .bmp names this run has written
};

// A .bmp this run wrote is listed like any other file, and may even carry a
// picture's extension inside its name (a.tny.bmp); it is never loaded, let
// alone converted again. Names are compared as the file system does, without
// regard to case. Only a name ending in ".bmp" can be one of them, so the
// list is looked at for those alone.
static int WrittenThisRun(const DirectoryRun& run, const char* name)
{
    size_t length = strlen(name);
    if (length < 4 || lstrcmpiA(name + length - 4, ".bmp") != 0) return 0;
    for (const std::string& written : run.written)
        if (lstrcmpiA(written.c_str(), name) == 0) return 1;
    return 0;
}

// Writes the picture just loaded (named by currentPath, a bare name) beside it.
static void ConvertShownPicture(DirectoryRun* run)
{
    char output[MAX_PATH + 8];
    if (BatchOutputName(appState.currentPath, output, sizeof output) && WriteBmpFile(output)) {
        run->count++;
        run->written.push_back(output);
    } else {
        run->notWritten++;
    }
}

static void ProcessEntry(DirectoryRun* run, const WIN32_FIND_DATAA& entry)
{
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
    if (run->mode == PROCESS_BATCH_CONVERSION && WrittenThisRun(*run, entry.cFileName)) return;
    if (!LoadListedFile(entry.cFileName)) return;
    EnablePictureMenuItems();
    if (run->mode == PROCESS_BATCH_CONVERSION)
        ConvertShownPicture(run);
    else
        run->count++;
}

static void ShowClosingText(const DirectoryRun& run, DWORD elapsedMs)
{
    char text[STATUS_TEXT_BYTES];
    if (run.mode == PROCESS_SPEED_TEST) {
        float seconds = (float)elapsedMs * 0.001f;
        snprintf(text, sizeof text, "Displayed %i files in %.2f seconds", run.count, (double)seconds);
    } else if (run.notWritten == 0) {
        snprintf(text, sizeof text, "Converted %i files.", run.count);
    } else {
        snprintf(text, sizeof text, "Converted %i files. %i could not be written.", run.count, run.notWritten);
    }
    SetStatusText(text);
}

// Loads every entry of the current directory. Called with cycling held off.
static void ProcessListing(int mode)
{
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("*.*", &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    SetStatusText(mode == PROCESS_BATCH_CONVERSION ? "Converting all images in directory..."
                                                   : "Loading and displaying all images in directory...");
    DirectoryRun run = {mode, 0, 0, {}};
    DWORD start = GetTickCount();
    do {
        ProcessEntry(&run, entry);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    // Unsigned: a tick count that wrapped during the run still gives the time.
    DWORD elapsed = GetTickCount() - start;
    ShowClosingText(run, elapsed);
}

void ProcessDirectory(int mode)
{
    appState.cyclingAllowed = 0;
    if (ChooseDirectory()) ProcessListing(mode);
    appState.cyclingAllowed = 1;
}

void ProcessCurrentDirectory(int mode)
{
    appState.cyclingAllowed = 0;
    ProcessListing(mode);
    appState.cyclingAllowed = 1;
}
