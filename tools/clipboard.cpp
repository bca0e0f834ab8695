// Copy to the clipboard: a bitmap compatible with the main window's device
// context, made from the display image's header, colour table and pixels.
#include "tools/clipboard.h"

#include <windows.h>

#include "app/app_state.h"
#include "image/display_image.h"
#include "image/platform.h"

static const char kCopyFailed[] = "Could not copy data to Clipboard.";

// A device-dependent copy of the display image, or null.
static HBITMAP MakeScreenBitmap()
{
    if (!displayImage.bits) return nullptr;
    HDC dc = GetDC(appState.mainWindow);
    if (!dc) return nullptr;
    HBITMAP bitmap = CreateDIBitmap(dc, &displayImage.header, CBM_INIT, displayImage.bits,
                                    (const BITMAPINFO*)&displayImage.header, DIB_RGB_COLORS);
    ReleaseDC(appState.mainWindow, dc);
    return bitmap;
}

// Hands bitmap to the clipboard. Returns 1 when the clipboard took it; on
// 0 the bitmap is still ours.
static int HandToClipboard(HBITMAP bitmap)
{
    if (!OpenClipboard(appState.mainWindow)) return 0;
    int taken = EmptyClipboard() && SetClipboardData(CF_BITMAP, bitmap) != nullptr;
    CloseClipboard();
    return taken;
}

int CopyToClipboard()
{
    HBITMAP bitmap = MakeScreenBitmap();
    if (bitmap && HandToClipboard(bitmap)) return 1;
    // A bitmap the clipboard did not take has no other owner.
    if (bitmap) DeleteObject(bitmap);
    SetStatusText(kCopyFailed);
    return 0;
}
