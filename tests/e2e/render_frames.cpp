// render_frames: the frames the portable core shows for a file, written as
// binary PPM pictures, so that the end-to-end tests can compare what
// Pixmoor.exe paints with what the core renders, frame for frame.
//   render_frames FILE PREFIX COUNT [bmp]
// loads FILE with the program's loader (its companion files are found as
// the program finds them), writes the picture as shown to PREFIX_000.ppm,
// then for each further frame runs the shown animation's ticker once and
// writes PREFIX_001.ppm and on. With "bmp" the frames are exported as
// PREFIX_000.bmp and on by the program's own .bmp writer instead, for
// looking at decodes by eye. Exits 1 when the file is not shown.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/app_state.h"
#include "formats/format_table.h"
#include "image/display_image.h"
#include "app/load_image_file.h"
#include "image/platform_host.h"
#include "render/bmp_writer.h"

// The shown picture as a PPM file, each pixel through the palette (or
// straight from the pixel for 24 bits). Returns 1 on success.
static int WritePpm(const std::string& path)
{
    const BITMAPINFOHEADER& h = displayImage.header;
    int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    size_t rowBytes = (((size_t)width * h.biBitCount + 31) / 32) * 4;
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return 0;
    fprintf(out, "P6\n%d %d\n255\n", width, height);
    for (int y = 0; y < height; y++) {
        const uint8_t* row = displayImage.bits + rowBytes * y;
        for (int x = 0; x < width; x++) {
            uint8_t rgb[3];
            if (h.biBitCount == 24) {
                rgb[0] = row[3 * x + 2], rgb[1] = row[3 * x + 1], rgb[2] = row[3 * x];
            } else {
                int index = h.biBitCount == 4 ? (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4) : (row[x / 8] >> (7 - x % 8)) & 1;
                const RGBQUAD& q = displayImage.palette[index];
                rgb[0] = q.rgbRed, rgb[1] = q.rgbGreen, rgb[2] = q.rgbBlue;
            }
            fwrite(rgb, 1, 3, out);
        }
    }
    return fclose(out) == 0;
}

int main(int argc, char** argv)
{
    int bmp = argc == 5 && strcmp(argv[4], "bmp") == 0;
    if (argc != 4 && !bmp) {
        fprintf(stderr, "usage: render_frames FILE PREFIX COUNT [bmp]\n");
        return 2;
    }
    ResetHostWindow();
    SetDefaultSettings();
    appState.cyclingAllowed = 1;
    std::string path = argv[1];
    if (!LoadImageFile(&path[0]) || !displayImage.bits) {
        fprintf(stderr, "render_frames: %s is not shown\n", argv[1]);
        return 1;
    }
    int count = atoi(argv[3]);
    const FormatRow* format = FormatForKind(displayImage.animationKind);
    for (int frame = 0; frame < count; frame++) {
        if (frame > 0 && format && format->tick) format->tick(0);
        char name[32];
        snprintf(name, sizeof name, "_%03d.%s", frame, bmp ? "bmp" : "ppm");
        std::string out = argv[2] + std::string(name);
        if (!(bmp ? WriteBmpFile(out.c_str()) : WritePpm(out))) {
            fprintf(stderr, "render_frames: cannot write %s%s\n", argv[2], name);
            return 1;
        }
    }
    UnloadImage();
    return 0;
}
