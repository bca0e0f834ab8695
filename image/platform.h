// The seam between the portable core and the window. The core (loader,
// decoders, tickers, conversions) reaches the screen only through these
// functions. platform_win32.cpp implements them with the real Win32 calls;
// platform_host.cpp implements them in plain memory for the native build,
// where tests read back what was asked for.
#pragma once

// Sizes of the main window as they are now, in pixels.
struct WindowFrame {
    int outerWidth;
    int outerHeight;
    int clientWidth;
    int clientHeight;
    int statusHeight;  // outer height of the status window, 0 without one
};

// Creates the DIB section for displayImage.header and palette and stores it
// in displayImage.bitmap and displayImage.bits. Returns 1 on success, 0 when
// no pixel memory could be had (bitmap and bits are then null).
int PlatformCreateDibSection();
// Deletes displayImage.bitmap (the pixel memory goes with it).
void PlatformDeleteDibSection();
// DIB sections made by PlatformCreateDibSection and not yet deleted: the
// window's own count of its GDI bitmaps, for checks that none is lost.
int PlatformLiveDibSections();

void PlatformGetWindowFrame(WindowFrame* frame);
// Changes the outer size of the main window; its position stays.
void PlatformSetWindowSize(int outerWidth, int outerHeight);
// Invalidates the whole client area and repaints it before returning.
void PlatformRedrawNow();

// Starts or re-arms window timer id with the given period; returns the id
// the system gave it (0 on failure).
unsigned PlatformSetTimer(unsigned id, unsigned periodMs);
void PlatformKillTimer(unsigned id);

// Menu item states of the main window's menu, by command id.
void PlatformEnableMenuItem(int commandId, int enabled);
void PlatformCheckMenuItem(int commandId, int checked);

// Shows text in the status bar (part 0). The text stays until the next call.
void SetStatusText(const char* text);
