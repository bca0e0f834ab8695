// WM_PAINT of the main window: draws the display image with one
// StretchDIBits at the current zoom, at double height for a medium-
// resolution picture under aspect correction.
#include <windows.h>

#include "image/core_state.h"
#include "image/display_image.h"
#include "image/paint.h"

void PaintMainWindow()
{
    HWND window = CoreMainWindow();
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const RECT& r = paint.rcPaint;
    int updateEmpty = r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
    if (!updateEmpty && displayImage.bits) {
        const BITMAPINFOHEADER& h = displayImage.header;
        int zoom = CoreZoom() == 2 ? 2 : 1;
        int sourceHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        int height = sourceHeight * zoom;
        if (CoreAspectCorrection() && displayImage.isMediumRes) height *= 2;
        StretchDIBits(dc, 0, 0, h.biWidth * zoom, height, 0, 0, h.biWidth, sourceHeight, displayImage.bits,
                      (const BITMAPINFO*)&displayImage.header, DIB_RGB_COLORS, SRCCOPY);
    }
    EndPaint(window, &paint);
}
