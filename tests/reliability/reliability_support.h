// What the soak and the fault sweep share: the real files of the corpus
// folder, loads without the pauses of the ordinary tests' message pump, a
// cycling picture to load before each damaged file, and a snapshot of what
// the window shows.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/fixtures/st_files.h"

// The corpus folder as this process names it, or empty when it is absent.
std::string CorpusFolder();
// Every file in the corpus folder's sub-folders (the folder's own files are
// its notes), sorted by path so that every run sees the same order.
std::vector<std::string> CorpusFiles();
// The part of a path after its last backslash.
std::string BaseName(const std::string& path);
// The other files of path's folder with the same name before the extension
// (a mural's palette, an animation's background, a sprite bank's mask), in
// any letter case.
std::vector<std::string> CompanionFiles(const std::string& path);

// How many of files the loader's rules give to each format row, by the
// row's name ("refused" for the rest), in the rows' order.
std::string FormatsOfFiles(const std::vector<std::string>& files);

// Handles every message already waiting, without sleeping.
void HandlePendingMessages();
// Posts count WM_TIMER messages for the running animation's timer and
// handles them, as the ticks of a running animation would arrive.
void TickAnimation(int count);
// Waits up to timeoutMs for the next WM_TIMER of the main window and
// handles it with everything else waiting. Returns 1 when one came.
int WaitForTimerTick(DWORD timeoutMs);
// Kills the main window's timer id; 1 when it was armed. It tells that a
// cycle still runs on its real timer without waiting for the timer's tick.
int KillArmedTimer(unsigned id);
// Loads a file as the Open command does, handling no message: a running
// cycle cannot tick between a look at the window before and one after.
// Returns the loader's result.
int LoadPictureOnly(const std::string& path);
// LoadPictureOnly, then the messages that follow, without waiting.
int LoadPicture(const std::string& path);

// A NeoChrome picture of 16 colour bands whose entries 1-7 cycle every 20 ms.
Bytes CyclingNeoPicture();

// The process's private memory in bytes. Wine leaves PrivateUsage 0 and
// reports the resident anonymous memory as PagefileUsage; that is used then.
size_t PrivateBytes();
// GDI objects of the process as the system counts them (0 where it does
// not, as under Wine).
DWORD GdiObjects();

// What the window shows: the display image's header, palette and pixels,
// its DIB section, its animation, and the client area's size.
struct ShownPicture {
    BITMAPINFOHEADER header;
    RGBQUAD palette[256];
    std::vector<uint8_t> pixels;
    HBITMAP bitmap;
    int animationKind;
    unsigned animationTimer;
    int isMediumRes;
    UINT aspectState;
    SIZE client;
};
ShownPicture CaptureShownPicture();
// Empty when same, else the first difference found, named.
std::string CompareShownPictures(const ShownPicture& before, const ShownPicture& after, int comparePalette);

// Empty when the window shows a whole picture: a DIB section with pixel
// memory, a header of a size and depth the display image can hold, and a
// client area of that size at the current zoom above the status bar.
std::string CheckShowsPicture();

// A small seeded generator (splitmix64), the same on every machine.
struct SweepRandom {
    uint64_t state;
};
uint64_t NextRandom(SweepRandom* random);
// A number in [0, bound), bound > 0.
uint64_t RandomBelow(SweepRandom* random, uint64_t bound);
