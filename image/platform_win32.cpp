// The window seam on Win32: the real DIB section, window, timer, menu and
// status-bar calls on the main window.
#include <windows.h>
#include <commctrl.h>

#include "image/core_state.h"
#include "image/display_image.h"
#include "image/platform.h"

static int liveDibSections;

int PlatformCreateDibSection()
{
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, (const BITMAPINFO*)&displayImage.header, DIB_RGB_COLORS, &bits,
                                      nullptr, 0);
    // A bitmap without pixel memory is of no use and would be lost.
    if (bitmap && !bits) {
        DeleteObject(bitmap);
        bitmap = nullptr;
    }
    displayImage.bitmap = bitmap;
    displayImage.bits = bitmap ? (uint8_t*)bits : nullptr;
    if (bitmap) liveDibSections++;
    return bitmap != nullptr;
}

void PlatformDeleteDibSection()
{
    if (DeleteObject(displayImage.bitmap)) liveDibSections--;
}

int PlatformLiveDibSections()
{
    return liveDibSections;
}

static int Height(const RECT& r)
{
    return r.bottom - r.top;
}

static int Width(const RECT& r)
{
    return r.right - r.left;
}

void PlatformGetWindowFrame(WindowFrame* frame)
{
    RECT outer = {0, 0, 0, 0}, client = {0, 0, 0, 0}, status = {0, 0, 0, 0};
    GetWindowRect(CoreMainWindow(), &outer);
    GetClientRect(CoreMainWindow(), &client);
    if (CoreStatusBar()) GetWindowRect(CoreStatusBar(), &status);
    frame->outerWidth = Width(outer);
    frame->outerHeight = Height(outer);
    frame->clientWidth = Width(client);
    frame->clientHeight = Height(client);
    frame->statusHeight = Height(status);
}

void PlatformSetWindowSize(int outerWidth, int outerHeight)
{
    // A window already of that size is left alone: a resize costs the
    // window manager a round trip (milliseconds under Wine), and a directory
    // of pictures of one resolution would pay it for every file. The
    // decoders repaint the client area themselves.
    RECT outer;
    if (GetWindowRect(CoreMainWindow(), &outer) && Width(outer) == outerWidth && Height(outer) == outerHeight) return;
    SetWindowPos(CoreMainWindow(), nullptr, 0, 0, outerWidth, outerHeight, SWP_NOMOVE | SWP_NOZORDER);
}

void PlatformRedrawNow()
{
    RedrawWindow(CoreMainWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

unsigned PlatformSetTimer(unsigned id, unsigned periodMs)
{
    return (unsigned)SetTimer(CoreMainWindow(), id, periodMs, nullptr);
}

void PlatformKillTimer(unsigned id)
{
    KillTimer(CoreMainWindow(), id);
}

void PlatformEnableMenuItem(int commandId, int enabled)
{
    EnableMenuItem(GetMenu(CoreMainWindow()), commandId, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void PlatformCheckMenuItem(int commandId, int checked)
{
    CheckMenuItem(GetMenu(CoreMainWindow()), commandId, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void SetStatusText(const char* text)
{
    SendMessageA(CoreStatusBar(), SB_SETTEXTA, 0, (LPARAM)text);
}
