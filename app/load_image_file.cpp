// The window's loads: its view in, the status bar's text out.
#include "app/load_image_file.h"

#include <string.h>

#include "app/app_state.h"
#include "image/core_state.h"
#include "image/platform.h"

LoadOptions WindowLoadOptions()
{
    LoadOptions options = DefaultLoadOptions();
    options.zoom = appState.zoom;
    options.aspectCorrection = appState.aspectCorrection;
    options.cyclingAllowed = appState.cyclingAllowed;
    // The colours stay at the scale set: the window's own, which nothing
    // in the window changes.
    options.colours = CurrentColourScale();
    return options;
}

int ShowLoadResult(const LoadResult& result)
{
    if (result.reason) SetStatusText(result.reason);
    return result.decoderCalled;
}

void ShareViewWithCore()
{
    coreState.zoom = appState.zoom;
    coreState.aspectCorrection = appState.aspectCorrection;
}

int LoadImageFile(char* path)
{
    if (!path) return 0;
    size_t length = strlen(path);
    // A path that currentPath cannot hold whole is refused rather than cut
    // into the name of some other file.
    if (length >= sizeof appState.currentPath) return 0;
    memcpy(appState.currentPath, path, length + 1);
    for (char* c = path; *c; c++)
        if (*c >= 'A' && *c <= 'Z') *c = (char)(*c - 'A' + 'a');
    return ShowLoadResult(LoadPicture(appState.currentPath, nullptr, 0, WindowLoadOptions()));
}
