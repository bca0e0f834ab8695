// The page's way into the portable core: the same loader, decoders and
// tickers as the window, on the host window seam, compiled to WebAssembly.
// The page writes the files it was given into the module's file system (in
// one folder per opening, so that a mural finds its palette and an
// animation its background picture as beside it on disk), opens one by
// path, moves the seam's virtual clock along the browser's clock and reads
// the picture back as RGBA pixels for its canvas. The core keeps one
// picture in its global records; the page is one thread, so nothing here
// runs at the same time as anything else.
#include <emscripten/emscripten.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/picture.h"
#include "render/playback.h"
#include "formats/format_table.h"
#include "formats/loader.h"
#include "formats/paletteless.h"
#include "image/animation.h"
#include "image/display_image.h"
#include "image/file_reader.h"
#include "image/platform_host.h"

enum {
    // Timers fired in one call of PixmoorWebAdvance at most: a tab that was
    // hidden for a while catches up by this much and then starts afresh, as
    // a window's late timers fire once rather than once per period missed.
    MOST_FIRINGS_PER_ADVANCE = 240,
};

struct WebState {
    std::string shownPath;   // the file of the picture on screen, empty: none
    std::string format;      // its format's name
    int frames;              // states of its loop (1 for a still)
    std::string note;        // a decoder's message at load (a missing companion)
    std::string status;      // the line the page shows
    std::vector<uint8_t> rgba;  // the last rendering
    int width;
    int height;
};

static WebState web;

// Loads path on a clock at 0. Returns 1 when a picture is shown.
static int LoadOnFreshClock(const std::string& path)
{
    ResetWindowlessCore();
    LoadResult result = LoadPicture(path.c_str(), nullptr, 0, DefaultLoadOptions());
    return result.outcome == OUTCOME_SHOWN || result.outcome == OUTCOME_CUT_SHORT;
}

// Moves the seam's clock back to 0 with the timers the load just set, each
// as far from its firing as it was: the picture's time starts at its load.
static void StartHostClockAtZero()
{
    for (HostTimer& timer : hostWindow.timers)
        if (timer.id != 0) timer.dueMs -= hostWindow.nowMs;
    hostWindow.nowMs = 0;
}

static std::string BareName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

static void DescribeShownPicture()
{
    const BITMAPINFOHEADER& h = displayImage.header;
    Picture picture;
    int colours = RenderDisplayImage(PictureScale{1, 1}, &picture) ? DistinctColours(picture) : 0;
    char text[512];
    snprintf(text, sizeof text, "%s: %s, %d \xC3\x97 %d, %d colour%s, %d frame%s", BareName(web.shownPath).c_str(),
             web.format.c_str(), (int)h.biWidth, (int)(h.biHeight < 0 ? -h.biHeight : h.biHeight), colours,
             colours == 1 ? "" : "s", web.frames, web.frames == 1 ? "" : "s");
    web.status = text;
    if (!web.note.empty()) web.status += ". " + web.note;
}

// A mural shows a grey ramp when its palette file is not beside it; the
// window says nothing then, the page says why the colours are grey.
static std::string MissingMuralPalette(const std::string& path, const FormatRow* format)
{
    if (format != &kFormats[FORMAT_MURAL]) return "";
    std::vector<char> palettePath(path.size() + sizeof ".pal");
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (MuralPalettePath(path.c_str(), palettePath.data(), palettePath.size()) &&
        ReadWholeFileAnyCase(palettePath.data(), &bytes, &size)) {
        free(bytes);
        return "";
    }
    return "Palette file (.pal) not among the opened files. Using black and white and a grey ramp.";
}

extern "C" {

// Sets up the core's records as the window starts them, colour cycling on.
EMSCRIPTEN_KEEPALIVE void PixmoorWebStart()
{
    StartWindowlessCore();
    web = WebState();
    web.status = "Ready";
}

// Opens the file at path. Returns 1 when it is shown, with its cycle or
// animation at its start on a clock at 0; 0 when it was refused, which
// leaves the shown picture and its clock as they were; -1 when its decoder
// found no picture, after which the file shown before is loaded again (its
// animation from the start, on a clock at 0). The status line says which.
EMSCRIPTEN_KEEPALIVE int PixmoorWebOpen(const char* path)
{
    std::string name = path ? path : "";
    LoadResult result = LoadPicture(name.c_str(), nullptr, 0, DefaultLoadOptions());
    // The loader's own text where it gives one.
    int hasReason = result.reason && result.reason[0];
    if (!result.decoderCalled) {
        web.status = hasReason ? std::string(result.reason) : BareName(name) + ": not a picture Pixmoor shows";
        return 0;
    }
    if (result.outcome != OUTCOME_SHOWN && result.outcome != OUTCOME_CUT_SHORT) {
        web.status = hasReason ? std::string(result.reason) : BareName(name) + ": the decoder found no picture in it";
        if (!web.shownPath.empty() && !LoadOnFreshClock(web.shownPath)) web.shownPath.clear();
        return -1;
    }
    StartHostClockAtZero();
    web.note = result.reason ? std::string(result.reason) : "";
    const FormatRow* format = result.format;
    web.format = format ? format->name : "?";
    std::string palette = MissingMuralPalette(name, format);
    if (!palette.empty()) web.note = palette;
    web.shownPath = name;
    web.frames = 1;
    uint64_t due;
    if (NextHostTimerDue(&due)) {
        // The loop's length, as the converter finds it; the search runs the
        // animation on, so the file is loaded once more to start it afresh.
        PlaybackLimits limits = {0, 0};
        PlaybackLoop loop;
        FindPlaybackLoop(limits, &loop);
        web.frames = loop.frames;
        LoadOnFreshClock(name);
    }
    DescribeShownPicture();
    return 1;
}

// The names of the files the page opens, comma-separated (".pi1,.pi2,..."),
// for the file input's accept list: every extension of the formats'
// descriptors.
EMSCRIPTEN_KEEPALIVE const char* PixmoorWebAcceptedNames()
{
    static char names[4096];
    if (!names[0]) FormatExtensionList(names, sizeof names);
    return names;
}

// The status line: what is shown, or why the last file was not.
EMSCRIPTEN_KEEPALIVE const char* PixmoorWebStatus()
{
    return web.status.c_str();
}

// Fires, in the order the window's timers fire, every timer of the shown
// picture that falls due up to virtual time untilMs. Returns the number
// fired; -1 when more were due than one call fires, after which the page
// starts its clock again from the seam's time.
EMSCRIPTEN_KEEPALIVE int PixmoorWebAdvance(double untilMs)
{
    int fired = 0;
    uint64_t due;
    while (NextHostTimerDue(&due) && (double)due <= untilMs) {
        if (fired >= MOST_FIRINGS_PER_ADVANCE) return -1;
        fired += FireDueHostTimers();
    }
    return fired;
}

// When the next timer of the shown picture falls due on the virtual clock,
// or -1 when none runs: the page steps a paused animation to it.
EMSCRIPTEN_KEEPALIVE double PixmoorWebNextDue()
{
    uint64_t due;
    return NextHostTimerDue(&due) ? (double)due : -1;
}

// The seam's virtual clock, in milliseconds since the shown picture loaded.
EMSCRIPTEN_KEEPALIVE double PixmoorWebNow()
{
    return (double)hostWindow.nowMs;
}

// Renders the shown picture as the window paints it at zoom (1 or 2), with
// medium-resolution pictures at double height when aspect is non-zero.
// Returns the RGBA pixels (PixmoorWebWidth × PixmoorWebHeight), or null
// when no picture is shown.
EMSCRIPTEN_KEEPALIVE uint8_t* PixmoorWebRender(int zoom, int aspect)
{
    Picture picture;
    if (!displayImage.bits || !RenderDisplayImage(ScaleForDisplay(zoom == 2 ? 2 : 1, aspect), &picture)) return nullptr;
    web.width = picture.width;
    web.height = picture.height;
    size_t count = (size_t)picture.width * picture.height;
    web.rgba.resize(4 * count);
    uint8_t* out = web.rgba.data();
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++, out += 4) {
            PictureRgb(picture, x, y, out);
            out[3] = 255;
        }
    return web.rgba.data();
}

EMSCRIPTEN_KEEPALIVE int PixmoorWebWidth()
{
    return web.width;
}

EMSCRIPTEN_KEEPALIVE int PixmoorWebHeight()
{
    return web.height;
}

// 1 when the shown picture is in medium resolution (the aspect option acts).
EMSCRIPTEN_KEEPALIVE int PixmoorWebIsMediumRes()
{
    return displayImage.bits && displayImage.isMediumRes == 1;
}

// Bytes of the module's heap in use, for watching that nothing is lost.
EMSCRIPTEN_KEEPALIVE unsigned PixmoorWebHeapInUse()
{
    struct mallinfo info = mallinfo();
    return (unsigned)info.uordblks;
}

}  // extern "C"
