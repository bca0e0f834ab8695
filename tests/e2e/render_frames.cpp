// render_frames: what the window shows of an animated file, frame by frame,
// rendered by the native core for the end-to-end tests and for looking at
// real files by eye.
//   render_frames FILE OUTDIR COUNT
// loads FILE with the program's loader, writes the picture as shown to
// OUTDIR/frame_000.ppm, then fires the running animation timer COUNT - 1
// times, writing frame_001.ppm and so on after each tick. Exits 1 when the
// file is refused or a file cannot be written.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "image/animation.h"
#include "image/display_image.h"
#include "image/loader.h"
#include "image/platform_host.h"

static int ShownPixel(const uint8_t* row, int x, int bitCount)
{
    if (bitCount == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
    return (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
}

// Writes the display image through its palette as a binary PPM. Returns 1
// on success.
static int WriteShownPpm(const std::string& path)
{
    const BITMAPINFOHEADER& h = displayImage.header;
    int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (!displayImage.bits || width <= 0) return 0;
    size_t rowBytes = (((size_t)width * h.biBitCount + 31) / 32) * 4;
    std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    for (int y = 0; y < height; y++) {
        const uint8_t* row = displayImage.bits + rowBytes * y;
        for (int x = 0; x < width; x++) {
            if (h.biBitCount == 24) {
                out.insert(out.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
                continue;
            }
            const RGBQUAD& q = displayImage.palette[ShownPixel(row, x, h.biBitCount)];
            out.insert(out.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
        }
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    int ok = fwrite(out.data(), 1, out.size(), f) == out.size();
    return fclose(f) == 0 && ok;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: render_frames FILE OUTDIR COUNT\n");
        return 2;
    }
    ResetHostWindow();
    SetDefaultSettings();
    appState.cyclingAllowed = 1;
    int count = atoi(argv[3]);
    std::string path = argv[1];
    if (!LoadImageFile(&path[0])) {
        fprintf(stderr, "render_frames: %s is refused\n", argv[1]);
        return 1;
    }
    for (int frame = 0; frame < count; frame++) {
        if (frame > 0 && !RouteAnimationTimer(displayImage.animationTimer)) break;
        char name[32];
        snprintf(name, sizeof name, "/frame_%03d.ppm", frame);
        if (!WriteShownPpm(argv[2] + std::string(name))) {
            fprintf(stderr, "render_frames: cannot write %s%s\n", argv[2], name);
            return 1;
        }
    }
    UnloadImage();
    return 0;
}
