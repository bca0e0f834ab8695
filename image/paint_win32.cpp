// WM_PAINT of the main window. The first call does the start-up work that
// needs the window on the screen (first-run question, aspect check mark,
// the file named on the command line) and paints nothing, so a second
// WM_PAINT follows; every later call draws the display image with one
// StretchDIBits at the current zoom.
#include <windows.h>

#include "app/app_state.h"
#include "app/main_window.h"
#include "image/paint.h"
#include "image/display_image.h"
#include "image/loader.h"
#include "image/platform.h"
#include "res/resource.h"
#include "settings/file_types.h"

static void FirstPaint()
{
    appState.firstPaintDone = 1;
    if (appState.runCount == 1) OfferFileAssociations();
    if (appState.aspectCorrection) PlatformCheckMenuItem(IDM_ASPECT, 1);
    // A double size restored from the settings shows its check mark too.
    if (appState.zoom == 2) PlatformCheckMenuItem(IDM_DOUBLE_SIZE, 1);
    if (appState.args[1] && LoadImageFile(appState.args[1])) EnablePictureMenuItems();
}

void PaintMainWindow()
{
    if (!appState.firstPaintDone) {
        FirstPaint();
        return;
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(appState.mainWindow, &paint);
    const RECT& r = paint.rcPaint;
    int updateEmpty = r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
    if (!updateEmpty && displayImage.bits) {
        const BITMAPINFOHEADER& h = displayImage.header;
        int zoom = appState.zoom == 2 ? 2 : 1;
        int height = (h.biHeight < 0 ? -h.biHeight : h.biHeight) * zoom;
        if (appState.aspectCorrection && displayImage.isMediumRes) height *= 2;
        StretchDIBits(dc, 0, 0, h.biWidth * zoom, height, 0, 0, h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight,
                      displayImage.bits, (const BITMAPINFO*)&displayImage.header, DIB_RGB_COLORS, SRCCOPY);
    }
    EndPaint(appState.mainWindow, &paint);
}
