// Writes Pixmoor's own sample pictures: drawn patterns saved as Degas files
// of the three ST resolutions, and for each the picture it must show as a
// binary PPM (ST colour levels times 36), for checks that do not trust the
// decoder. Run: make_samples OUTDIR
#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>

struct Sample {
    const char* name;
    int resolution;  // 0 low, 1 medium, 2 high
    int width, height, planes;
    uint16_t palette[16];
    int (*pixel)(int x, int y);
};

// Bands of all 16 colours, a diagonal, single-pixel checks at the top left
// and a notch at the top right, so that swapped planes, bits, rows or
// nibbles all show.
static int LowPixel(int x, int y)
{
    if (x < 16 && y < 16) return ((x ^ y) & 1) ? 15 : 0;
    if (x >= 300 && y < 10) return 1 + (x % 3);
    if (x == y + 40) return 15;
    return ((x / 20) + (y / 25) * 3) % 16;
}

static int MediumPixel(int x, int y)
{
    if (x < 16 && y < 8) return (x + y) & 3;
    if (y == 100 || x == 320) return 3;
    return ((x / 40) + (y / 50)) % 4;
}

static int HighPixel(int x, int y)
{
    if (x < 32 && y < 32) return (x ^ y) & 1;
    int dx = x - 400, dy = y - 200;
    if (dx * dx + dy * dy < 120 * 120) return ((dx * dx + dy * dy) / 600) & 1;
    return (x / 64 + y / 40) & 1;
}

static const Sample kSamples[] = {
    {"pixmoor_low.pi1", 0, 320, 200, 4,
     {0x000, 0x700, 0x070, 0x007, 0x770, 0x077, 0x707, 0x777, 0x111, 0x300, 0x030, 0x003, 0x531, 0x246, 0x642, 0x555},
     LowPixel},
    {"pixmoor_medium.pi2", 1, 640, 200, 2, {0x007, 0x770, 0x700, 0x777}, MediumPixel},
    {"pixmoor_high.pi3", 2, 640, 400, 1, {0x777, 0x000}, HighPixel},
};

static void PutWord(std::vector<uint8_t>& out, unsigned word)
{
    out.push_back((uint8_t)(word >> 8));
    out.push_back((uint8_t)word);
}

// The picture as an ST screen: 16-pixel groups of big-endian plane words,
// or for one plane a plain bitmap, leftmost pixel in bit 7.
static std::vector<uint8_t> StFile(const Sample& s)
{
    std::vector<uint8_t> out;
    PutWord(out, s.resolution);
    for (uint16_t c : s.palette) PutWord(out, c);
    for (int y = 0; y < s.height; y++)
        for (int gx = 0; gx < s.width; gx += 16)
            for (int p = 0; p < s.planes; p++) {
                unsigned word = 0;
                for (int k = 0; k < 16; k++)
                    if ((s.pixel(gx + k, y) >> p) & 1) word |= 0x8000u >> k;
                PutWord(out, word);
            }
    return out;
}

static std::vector<uint8_t> ExpectedPpm(const Sample& s)
{
    std::string head = "P6\n" + std::to_string(s.width) + " " + std::to_string(s.height) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    for (int y = 0; y < s.height; y++)
        for (int x = 0; x < s.width; x++) {
            uint16_t c = s.palette[s.pixel(x, y)];
            out.push_back((uint8_t)(((c >> 8) & 7) * 36));
            out.push_back((uint8_t)(((c >> 4) & 7) * 36));
            out.push_back((uint8_t)((c & 7) * 36));
        }
    return out;
}

static int WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    int ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_samples OUTDIR\n");
        return 2;
    }
    std::string dir = argv[1];
    for (const Sample& s : kSamples) {
        std::string base = dir + "/" + s.name;
        if (!WriteFile(base, StFile(s)) || !WriteFile(base + ".ppm", ExpectedPpm(s))) {
            fprintf(stderr, "make_samples: cannot write %s\n", base.c_str());
            return 1;
        }
    }
    return 0;
}
