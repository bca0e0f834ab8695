// WM_PAINT of the main window: draws the display image with one
// StretchDIBits at the current zoom, at double height for a medium-
// resolution picture under aspect correction. A picture larger than the
// screen is seen through the window's scroll bars: the paint moves it up
// and left by their positions.
#include <windows.h>

#include "image/core_state.h"
#include "image/display_image.h"
#include "image/paint.h"

void ShownPictureSize(int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (!displayImage.bits) return;
    const BITMAPINFOHEADER& h = displayImage.header;
    int zoom = CoreZoom() == 2 ? 2 : 1;
    int sourceHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    *width = h.biWidth * zoom;
    *height = sourceHeight * zoom;
    if (CoreAspectCorrection() && displayImage.isMediumRes) *height *= 2;
}

void PaintMainWindow()
{
    HWND window = CoreMainWindow();
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const RECT& r = paint.rcPaint;
    int updateEmpty = r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
    if (!updateEmpty && displayImage.bits) {
        const BITMAPINFOHEADER& h = displayImage.header;
        int width, height;
        ShownPictureSize(&width, &height);
        int sourceHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        StretchDIBits(dc, -ScrollPosition(SB_HORZ), -ScrollPosition(SB_VERT), width, height, 0, 0, h.biWidth,
                      sourceHeight, displayImage.bits, (const BITMAPINFO*)&displayImage.header, DIB_RGB_COLORS,
                      SRCCOPY);
    }
    EndPaint(window, &paint);
}

// The part of the client area above the status bar.
static SIZE ViewSize()
{
    RECT client = {0, 0, 0, 0}, status = {0, 0, 0, 0};
    GetClientRect(CoreMainWindow(), &client);
    if (CoreStatusBar()) GetWindowRect(CoreStatusBar(), &status);
    SIZE view = {client.right, client.bottom - (status.bottom - status.top)};
    if (view.cy < 0) view.cy = 0;
    return view;
}

void FitScrollBars()
{
    int width, height;
    ShownPictureSize(&width, &height);
    // The view as it would be without scroll bars; a bar that is needed
    // takes room from the other direction, which may then need its bar too.
    SIZE view = ViewSize();
    DWORD style = (DWORD)GetWindowLongA(CoreMainWindow(), GWL_STYLE);
    if (style & WS_VSCROLL) view.cx += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) view.cy += GetSystemMetrics(SM_CYHSCROLL);
    int across = 0, down = 0;
    for (int pass = 0; pass < 2; pass++) {
        if (!across && width > view.cx) {
            across = 1;
            view.cy -= GetSystemMetrics(SM_CYHSCROLL);
        }
        if (!down && height > view.cy) {
            down = 1;
            view.cx -= GetSystemMetrics(SM_CXVSCROLL);
        }
    }
    if (view.cx < 1) view.cx = 1;
    if (view.cy < 1) view.cy = 1;
    // A page larger than the range hides the bar.
    SCROLLINFO info = {sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    info.nMax = across ? width - 1 : 0;
    info.nPage = across ? (UINT)view.cx : 2;
    SetScrollInfo(CoreMainWindow(), SB_HORZ, &info, TRUE);
    info.nMax = down ? height - 1 : 0;
    info.nPage = down ? (UINT)view.cy : 2;
    SetScrollInfo(CoreMainWindow(), SB_VERT, &info, TRUE);
}

int ScrollPosition(int bar)
{
    DWORD style = (DWORD)GetWindowLongA(CoreMainWindow(), GWL_STYLE);
    if (!(style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL))) return 0;
    SCROLLINFO info = {sizeof info, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(CoreMainWindow(), bar, &info) ? info.nPos : 0;
}

int ScrollLimit(int bar)
{
    DWORD style = (DWORD)GetWindowLongA(CoreMainWindow(), GWL_STYLE);
    if (!(style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL))) return 0;
    SCROLLINFO info = {sizeof info, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(CoreMainWindow(), bar, &info)) return 0;
    int limit = info.nMax - info.nMin + 1 - (int)info.nPage;
    return limit > 0 ? limit : 0;
}

int ScrollPictureTo(int bar, int position)
{
    int limit = ScrollLimit(bar);
    if (position > limit) position = limit;
    if (position < 0) position = 0;
    if (position == ScrollPosition(bar)) return 0;
    SetScrollPos(CoreMainWindow(), bar, position, TRUE);
    SIZE view = ViewSize();
    RECT shown = {0, 0, view.cx, view.cy};
    InvalidateRect(CoreMainWindow(), &shown, FALSE);
    UpdateWindow(CoreMainWindow());
    return 1;
}
