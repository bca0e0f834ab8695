// The window seam on Win32: the real DIB section, window, timer, menu and
// status-bar calls on the main window.
#include <windows.h>
#include <commctrl.h>

#include "image/core_state.h"
#include "image/display_image.h"
#include "image/paint.h"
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
    // The scroll bars of a picture larger than the screen count as client
    // area: the frame is that of a window without them, and the fit of the
    // next picture decides whether it needs them.
    DWORD style = (DWORD)GetWindowLongA(CoreMainWindow(), GWL_STYLE);
    if (style & WS_VSCROLL) frame->clientWidth += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) frame->clientHeight += GetSystemMetrics(SM_CYHSCROLL);
}

// The work area of the monitor that holds most of the main window: the
// screen less the task bar.
static RECT WorkArea()
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromWindow(CoreMainWindow(), MONITOR_DEFAULTTONEAREST);
    if (monitor && GetMonitorInfoA(monitor, &info)) return info.rcWork;
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// Moves start so that length fits between low and high where it can.
static int KeepWithin(int start, int length, int low, int high)
{
    if (start + length > high) start = high - length;
    return start < low ? low : start;
}

void PlatformSetWindowSize(int outerWidth, int outerHeight)
{
    // A window larger than the work area is cut to it and moved into it,
    // so that its menu and status bar stay on the screen; the picture then
    // scrolls. A window that fits keeps its place.
    RECT work = WorkArea();
    RECT outer = {0, 0, 0, 0};
    GetWindowRect(CoreMainWindow(), &outer);
    UINT flags = SWP_NOMOVE | SWP_NOZORDER;
    int x = outer.left, y = outer.top;
    if (outerWidth > Width(work) || outerHeight > Height(work)) {
        // Room for the scroll bar across the one direction that is cut,
        // so that the other is still seen whole where the screen allows.
        if (outerWidth > Width(work)) outerHeight += GetSystemMetrics(SM_CYHSCROLL);
        if (outerHeight > Height(work)) outerWidth += GetSystemMetrics(SM_CXVSCROLL);
        if (outerWidth > Width(work)) outerWidth = Width(work);
        if (outerHeight > Height(work)) outerHeight = Height(work);
        x = KeepWithin(outer.left, outerWidth, work.left, work.right);
        y = KeepWithin(outer.top, outerHeight, work.top, work.bottom);
        if (x != outer.left || y != outer.top) flags &= ~SWP_NOMOVE;
    }
    // A window already of that size is left alone: a resize costs the
    // window manager a round trip (milliseconds under Wine), and a directory
    // of pictures of one resolution would pay it for every file. The
    // decoders repaint the client area themselves.
    if ((flags & SWP_NOMOVE) && Width(outer) == outerWidth && Height(outer) == outerHeight) {
        FitScrollBars();
        return;
    }
    SetWindowPos(CoreMainWindow(), nullptr, x, y, outerWidth, outerHeight, flags);
    FitScrollBars();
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
