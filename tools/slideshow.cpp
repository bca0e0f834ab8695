// The directory slideshow, a small state machine on the timer IDT_SLIDESHOW.
// It runs exactly while appState.slideshowTimer is non-zero. Its search is
// kept in appState.slideshowSearch, standing on the entry shown last; each
// tick moves it on from there, whatever the keys have shown in between.
#include "tools/slideshow.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "app/app_state.h"
#include "app/main_window.h"
#include "image/platform.h"
#include "res/resource.h"
#include "tools/directory_search.h"

static void CloseSlideshowSearch()
{
    SlideshowSearch& search = appState.slideshowSearch;
    if (search.handle) FindClose((HANDLE)search.handle);
    search.handle = nullptr;
}

static void KeepEntry(const WIN32_FIND_DATAA& entry)
{
    SlideshowSearch& search = appState.slideshowSearch;
    strcpy(search.name, entry.cFileName);
    search.attributes = entry.dwFileAttributes;
}

// Opens the search on the current directory, standing on its first entry.
// Returns 1 on success.
static int OpenSlideshowSearch()
{
    SlideshowSearch& search = appState.slideshowSearch;
    WIN32_FIND_DATAA entry;
    if (!GetCurrentDirectoryA(sizeof search.folder, search.folder)) return 0;
    HANDLE handle = FindFirstFileA("*.*", &entry);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    search.handle = handle;
    KeepEntry(entry);
    return 1;
}

// Moves the search on by one entry. Returns 0 when the listing has ended.
static int AdvanceSlideshowSearch()
{
    WIN32_FIND_DATAA entry;
    if (!FindNextFileA((HANDLE)appState.slideshowSearch.handle, &entry)) return 0;
    KeepEntry(entry);
    return 1;
}

// Loads entries from the one the search stands on until one loads.
// Directories never load and are not handed to the loader. The entries are
// named relative to the slideshow's folder, which is made current again
// first: a picture opened by its full path meanwhile (a dropped file, then
// Page Down) moves the current directory. Returns 1 when a picture loaded,
// 0 when the listing ended first or the folder is gone.
static int ShowNextListedPicture()
{
    SlideshowSearch& search = appState.slideshowSearch;
    char before[MAX_PATH];
    DWORD known = GetCurrentDirectoryA(sizeof before, before);
    if (!SetCurrentDirectoryA(search.folder)) return 0;
    int tried = 0;
    do {
        if (search.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        tried = 1;
        if (LoadListedFile(search.name)) return 1;
    } while (AdvanceSlideshowSearch());
    // Only directories were left: currentPath has not moved, and the
    // browsing keys go on in the directory they were in.
    if (!tried && known && known < sizeof before) SetCurrentDirectoryA(before);
    return 0;
}

static void StopSlideshow()
{
    if (appState.slideshowTimer == 0) return;
    PlatformKillTimer((unsigned)appState.slideshowTimer);
    appState.slideshowTimer = 0;
    char text[128];
    snprintf(text, sizeof text, "Slideshow ended - displayed %i files.", (int)appState.slideshowCount);
    SetStatusText(text);
    CloseSlideshowSearch();
}

static void StartSlideshow()
{
    StopSlideshow();
    appState.slideshowCount = 0;
    appState.slideshowTimer = 0;
    if (!ChooseDirectory() || !OpenSlideshowSearch()) return;
    // A directory with nothing to show leaves the picture on screen and no text.
    if (!ShowNextListedPicture()) {
        CloseSlideshowSearch();
        return;
    }
    appState.slideshowCount = 1;
    SetStatusText("Starting slideshow. Press Esc to abort.");
    EnablePictureMenuItems();
    appState.slideshowTimer = PlatformSetTimer(IDT_SLIDESHOW, SLIDESHOW_PERIOD_MS);
    // Without a timer no slideshow runs, and nothing would close the search.
    if (appState.slideshowTimer == 0) CloseSlideshowSearch();
}

// The three seconds count from each load: the timer is set again after it.
static void TickSlideshow()
{
    // A tick that arrives when no slideshow runs (a message already queued
    // when it ended) has no search to move on.
    if (appState.slideshowTimer == 0 || !appState.slideshowSearch.handle) return;
    if (!AdvanceSlideshowSearch() || !ShowNextListedPicture()) {
        StopSlideshow();
        return;
    }
    appState.slideshowCount++;
    EnablePictureMenuItems();
    unsigned timer = PlatformSetTimer(IDT_SLIDESHOW, SLIDESHOW_PERIOD_MS);
    if (timer != 0) appState.slideshowTimer = timer;
}

void RunSlideshow(int mode)
{
    switch (mode) {
    case SLIDESHOW_START: StartSlideshow(); break;
    case SLIDESHOW_TICK: TickSlideshow(); break;
    case SLIDESHOW_STOP: StopSlideshow(); break;
    default: break;
    }
}
