// The shown picture on the clipboard.
#pragma once

// Puts the display image as it is now (its own size, current colours and
// pixels) on the clipboard as a device-dependent bitmap (CF_BITMAP), which
// the clipboard then owns. Returns 1 on success; on failure the status bar
// says "Could not copy data to Clipboard." and no bitmap is left behind.
int CopyToClipboard();
