#include "tests/reliability/reliability_support.h"

#include <ctype.h>
#include <psapi.h>
#include <string.h>

#include <algorithm>

#include "app/app_state.h"
#include "app/main_window.h"
#include "image/display_image.h"
#include "formats/format_table.h"
#include "app/load_image_file.h"
#include "formats/planar_rows.h"
#include "res/resource.h"
#include "tests/windows/window_test_support.h"

std::string CorpusFolder()
{
    // The build names the folder as the build machine sees it; Wine shows
    // that machine's root as drive Z:.
    std::string folder = PIXMOOR_CORPUS_DIR;
    if (!folder.empty() && folder[0] == '/') folder = "Z:" + folder;
    std::replace(folder.begin(), folder.end(), '/', '\\');
    DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "";
    return folder;
}

static void ListFiles(const std::string& folder, int depth, std::vector<std::string>* files)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string path = folder + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListFiles(path, depth + 1, files);
        } else if (depth > 0) {
            files->push_back(path);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> files;
    std::string folder = CorpusFolder();
    if (!folder.empty()) ListFiles(folder, 0, &files);
    std::sort(files.begin(), files.end());
    return files;
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

static std::string Stem(const std::string& name)
{
    std::string stem = name.substr(0, name.find_last_of('.'));
    for (char& c : stem) c = (char)tolower((unsigned char)c);
    return stem;
}

std::vector<std::string> CompanionFiles(const std::string& path)
{
    std::vector<std::string> companions;
    size_t slash = path.find_last_of('\\');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = BaseName(path), stem = Stem(name);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return companions;
    do {
        std::string other = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && other != name && Stem(other) == stem)
            companions.push_back(folder + "\\" + other);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(companions.begin(), companions.end());
    return companions;
}

std::string FormatsOfFiles(const std::vector<std::string>& files)
{
    int counts[FORMAT_COUNT + 1] = {};
    for (const std::string& path : files) {
        Bytes bytes = ReadFileBytes(path);
        std::string lower = path;
        for (char& c : lower) c = (char)tolower((unsigned char)c);
        LoadChoice choice = ChooseLoadRule(lower.c_str(), bytes.data(), (uint32_t)bytes.size());
        counts[choice.format ? choice.format - kFormats : FORMAT_COUNT]++;
    }
    std::string text;
    for (int row = 0; row <= FORMAT_COUNT; row++) {
        if (!counts[row]) continue;
        if (!text.empty()) text += ", ";
        text += (row < FORMAT_COUNT ? kFormats[row].name : "refused") + std::string(" ") + std::to_string(counts[row]);
    }
    return text;
}

void HandlePendingMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void TickAnimation(int count)
{
    for (int i = 0; i < count && displayImage.animationTimer; i++) {
        PostMessageA(appState.mainWindow, WM_TIMER, displayImage.animationTimer, 0);
        HandlePendingMessages();
    }
}

int WaitForTimerTick(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        if (PeekMessageA(&message, appState.mainWindow, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            DispatchMessageA(&message);
            HandlePendingMessages();
            return 1;
        }
        HandlePendingMessages();
        DWORD waited = GetTickCount() - start;
        if (waited >= timeoutMs) return 0;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - waited, QS_TIMER | QS_POSTMESSAGE);
    }
}

int KillArmedTimer(unsigned id)
{
    return id && KillTimer(appState.mainWindow, id);
}

int LoadPictureOnly(const std::string& path)
{
    std::string text = path;
    int ok = LoadImageFile(&text[0]);
    if (ok) EnablePictureMenuItems();
    return ok;
}

int LoadPicture(const std::string& path)
{
    int ok = LoadPictureOnly(path);
    HandlePendingMessages();
    return ok;
}

static int BandPixel(int x, int)
{
    return x / 20;
}

Bytes CyclingNeoPicture()
{
    static const uint16_t palette[16] = {0x000, 0x700, 0x070, 0x007, 0x770, 0x077, 0x707, 0x777,
                                         0x111, 0x300, 0x030, 0x003, 0x531, 0x246, 0x642, 0x555};
    Bytes out(128, 0);
    for (int i = 0; i < 16; i++) out[4 + 2 * i] = (uint8_t)(palette[i] >> 8), out[5 + 2 * i] = (uint8_t)palette[i];
    out[48] = 0x80, out[49] = 0x17;  // limits: entries 1 to 7
    out[50] = 0x80, out[51] = 0x01;  // cycling on, one step of 20 ms
    Bytes screen = MakeStScreen(4, BandPixel);
    out.insert(out.end(), screen.begin(), screen.end());
    return out;
}

size_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS*)&counters, sizeof counters)) return 0;
    return counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
}

DWORD GdiObjects()
{
    return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
}

ShownPicture CaptureShownPicture()
{
    ShownPicture shown;
    shown.header = displayImage.header;
    memcpy(shown.palette, displayImage.palette, sizeof shown.palette);
    if (displayImage.bits) shown.pixels.assign(displayImage.bits, displayImage.bits + DisplayImageSize());
    shown.bitmap = displayImage.bitmap;
    shown.animationKind = displayImage.animationKind;
    shown.animationTimer = displayImage.animationTimer;
    shown.isMediumRes = displayImage.isMediumRes;
    shown.aspectState = MenuState(IDM_ASPECT) & MF_GRAYED;
    shown.client = ClientSize();
    return shown;
}

std::string CompareShownPictures(const ShownPicture& before, const ShownPicture& after, int comparePalette)
{
    if (memcmp(&before.header, &after.header, sizeof before.header) != 0) return "header";
    if (before.bitmap != after.bitmap) return "DIB section";
    if (before.pixels != after.pixels) return "pixels";
    if (comparePalette && memcmp(before.palette, after.palette, sizeof before.palette) != 0) return "palette";
    if (before.animationKind != after.animationKind) return "animation kind";
    if (before.animationTimer != after.animationTimer) return "animation timer";
    if (before.isMediumRes != after.isMediumRes) return "medium resolution flag";
    if (before.aspectState != after.aspectState) return "aspect item";
    if (before.client.cx != after.client.cx || before.client.cy != after.client.cy) return "window size";
    return "";
}

std::string CheckShowsPicture()
{
    const BITMAPINFOHEADER& h = displayImage.header;
    if (!displayImage.bitmap || !displayImage.bits) return "no DIB section";
    if (h.biWidth <= 0 || h.biHeight >= 0 || !PlanarSizeShowable(h.biWidth, -h.biHeight)) return "header size";
    if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 24) return "bit count";
    int zoom = appState.zoom == 2 ? 2 : 1;
    int height = -h.biHeight * zoom;
    if (appState.aspectCorrection && displayImage.isMediumRes) height *= 2;
    SIZE client = ClientSize();
    RECT outer;
    GetWindowRect(appState.mainWindow, &outer);
    // The frame of the window without its scroll bars, which only a picture
    // larger than the screen has.
    DWORD style = (DWORD)GetWindowLongA(appState.mainWindow, GWL_STYLE);
    LONG barWidth = (style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    LONG barHeight = (style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    LONG frameWidth = (outer.right - outer.left) - client.cx - barWidth;
    LONG frameHeight = (outer.bottom - outer.top) - client.cy - barHeight;
    LONG pictureWidth = h.biWidth * zoom, pictureHeight = height + StatusBarHeight();
    // A picture larger than the work area gets a window of the work area in
    // that direction, and scrolls; a scroll bar across one direction is
    // room added to the other, which is seen whole if the screen allows.
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(appState.mainWindow, MONITOR_DEFAULTTONEAREST), &monitor);
    LONG workWidth = monitor.rcWork.right - monitor.rcWork.left, workHeight = monitor.rcWork.bottom - monitor.rcWork.top;
    int cutAcross = pictureWidth + frameWidth > workWidth, cutDown = pictureHeight + frameHeight > workHeight;
    if (cutAcross && !cutDown && pictureHeight + frameHeight + GetSystemMetrics(SM_CYHSCROLL) > workHeight) cutDown = 1;
    if (cutDown && !cutAcross && pictureWidth + frameWidth + GetSystemMetrics(SM_CXVSCROLL) > workWidth) cutAcross = 1;
    LONG wantOuterWidth = cutAcross ? workWidth : pictureWidth + frameWidth + (cutDown ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    LONG wantOuterHeight = cutDown ? workHeight : pictureHeight + frameHeight + (cutAcross ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    // One narrower than the smallest tracking width gets that width.
    wantOuterWidth = std::max<LONG>(wantOuterWidth, GetSystemMetrics(SM_CXMINTRACK));
    int widthRight = outer.right - outer.left == wantOuterWidth;
    int heightRight = outer.bottom - outer.top == wantOuterHeight;
    if (!widthRight || !heightRight)
        return "client area " + std::to_string(client.cx) + " x " + std::to_string(client.cy) + " (window " +
               std::to_string(outer.right - outer.left) + " x " + std::to_string(outer.bottom - outer.top) +
               ") for a picture of " + std::to_string(h.biWidth) + " x " + std::to_string(-h.biHeight);
    return "";
}

uint64_t NextRandom(SweepRandom* random)
{
    uint64_t z = (random->state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t RandomBelow(SweepRandom* random, uint64_t bound)
{
    return NextRandom(random) % bound;
}
