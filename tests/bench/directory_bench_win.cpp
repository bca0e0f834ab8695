// Speed of the directory functions under Windows (or Wine) on the real main
// window: the speed test and the batch conversion over a whole directory,
// exactly as the commands run them after the chooser, and the directory
// search alone, so that what is not loading, decoding and painting shows.
//   pixmoor_directory_bench.exe DIRECTORY [ROUNDS]
// Prints one line per measurement. The batch conversion writes its .bmp
// files beside the pictures and they are deleted after each round.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "image/display_image.h"
#include "image/file_reader.h"
#include "image/platform.h"
#include "tools/process_directory.h"

namespace {

double Seconds()
{
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

void PumpMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

std::string StatusText()
{
    char text[256] = "";
    SendMessageA(appState.statusBar, SB_GETTEXTA, 0, (LPARAM)text);
    return text;
}

// The entries of the current directory that are files, and the ones among
// them that end in ".bmp".
std::vector<std::string> ListFiles(const char* suffix)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("*.*", &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        size_t length = strlen(entry.cFileName), tail = strlen(suffix);
        if (length >= tail && lstrcmpiA(entry.cFileName + length - tail, suffix) == 0) names.push_back(entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return names;
}

int StartApplication()
{
    SplitCommandLine("Pixmoor.exe");
    appState.instance = GetModuleHandleA(nullptr);
    if (!InitApplication() || !CreateMainWindow()) return 0;
    CreateStatusBar(appState.mainWindow, "Ready", 1);
    ShowWindow(appState.mainWindow, SW_SHOW);
    UpdateWindow(appState.mainWindow);
    PumpMessages();
    return 1;
}

void Report(const char* what, size_t files, double seconds)
{
    printf("%-28s %6zu files %8.3f s %9.1f files/s %7.3f ms/file\n", what, files, seconds,
           seconds > 0 ? (double)files / seconds : 0.0, files ? 1000.0 * seconds / (double)files : 0.0);
}

// The parts of one load that touch Windows, each on its own, repeated: the
// file read through the C runtime, the DIB section of the picture shown
// last, its immediate repaint, and a change of the window's size there and
// back (a picture of another size than the one before).
void MeasureParts(const std::vector<std::string>& names)
{
    double start = Seconds();
    for (const std::string& name : names) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (ReadWholeFile(name.c_str(), &data, &size)) free(data);
    }
    Report("reading the files alone", names.size(), Seconds() - start);
    if (!displayImage.hasBitmap) return;
    const int repeats = 200;
    start = Seconds();
    for (int i = 0; i < repeats; i++) PlatformRedrawNow();
    Report("repaint alone", repeats, Seconds() - start);
    HBITMAP keptBitmap = displayImage.bitmap;
    uint8_t* keptBits = displayImage.bits;
    start = Seconds();
    for (int i = 0; i < repeats; i++) {
        if (!PlatformCreateDibSection()) break;
        PlatformDeleteDibSection();
    }
    Report("DIB section alone", repeats, Seconds() - start);
    displayImage.bitmap = keptBitmap;
    displayImage.bits = keptBits;
    WindowFrame frame;
    PlatformGetWindowFrame(&frame);
    start = Seconds();
    for (int i = 0; i < repeats / 2; i++) {
        PlatformSetWindowSize(frame.outerWidth + 320, frame.outerHeight + 200);
        PlatformSetWindowSize(frame.outerWidth, frame.outerHeight);
    }
    Report("window size change alone", repeats, Seconds() - start);
    PumpMessages();
}


}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s DIRECTORY [ROUNDS]\n", argv[0]);
        return 2;
    }
    int rounds = argc > 2 ? atoi(argv[2]) : 3;
    if (!SetCurrentDirectoryA(argv[1])) {
        fprintf(stderr, "cannot enter %s\n", argv[1]);
        return 1;
    }
    if (!StartApplication()) {
        fprintf(stderr, "could not start the main window\n");
        return 1;
    }
    for (const std::string& stale : ListFiles(".bmp")) DeleteFileA(stale.c_str());
    size_t files = ListFiles("").size();
    printf("directory %s: %zu files\n", argv[1], files);

    for (int round = 1; round <= rounds; round++) {
        double start = Seconds();
        size_t listed = ListFiles("").size();
        Report("directory search alone", listed, Seconds() - start);

        start = Seconds();
        ProcessCurrentDirectory(0);
        double elapsed = Seconds() - start;
        Report("speed test", files, elapsed);
        printf("  status bar: %s\n", StatusText().c_str());
        PumpMessages();

        start = Seconds();
        ProcessCurrentDirectory(1);
        elapsed = Seconds() - start;
        Report("batch conversion", files, elapsed);
        printf("  status bar: %s\n", StatusText().c_str());
        PumpMessages();
        for (const std::string& written : ListFiles(".bmp")) DeleteFileA(written.c_str());
        MeasureParts(ListFiles(""));
    }
    DestroyWindow(appState.mainWindow);
    return 0;
}
