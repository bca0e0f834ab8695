// Writes Pixmoor's own sample pictures: drawn patterns saved as Degas files
// of the three ST resolutions, an Art Director picture and a MacPaint
// picture, and for each the picture it must show as a binary PPM (ST colour
// levels times 36), for checks that do not trust the decoder.
// Run: make_samples OUTDIR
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

// A PPM of width x height whose pixel (x, y) is the ST colour word
// palette[pixel(x, y)].
static std::vector<uint8_t> PalettePpm(int width, int height, const uint16_t* palette, int (*pixel)(int x, int y))
{
    std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint16_t c = palette[pixel(x, y)];
            out.push_back((uint8_t)(((c >> 8) & 7) * 36));
            out.push_back((uint8_t)(((c >> 4) & 7) * 36));
            out.push_back((uint8_t)((c & 7) * 36));
        }
    return out;
}

// Art Director: the low-resolution drawing with 8 palettes, 0-3 the Degas
// sample's colours and 4-7 their complements, so that the picture changes
// colour every 0.4 s; the rest of the 32512 bytes is zeros, as Art Director
// leaves it. pixmoor.art.ppm shows palette 0, pixmoor.art.4.ppm palette 4.
static int WriteArtSample(const std::string& dir)
{
    const Sample& low = kSamples[0];
    uint16_t night[16];
    for (int i = 0; i < 16; i++) night[i] = (uint16_t)(0x777 - low.palette[i]);
    std::vector<uint8_t> file = StFile(low);
    file.erase(file.begin(), file.begin() + 34);  // the screen only
    for (int p = 0; p < 8; p++)
        for (int i = 0; i < 16; i++) PutWord(file, p < 4 ? low.palette[i] : night[i]);
    file.resize(32512, 0);
    std::string base = dir + "/pixmoor.art";
    return WriteFile(base, file) && WriteFile(base + ".ppm", PalettePpm(320, 200, low.palette, low.pixel)) &&
           WriteFile(base + ".4.ppm", PalettePpm(320, 200, night, low.pixel));
}

// MacPaint: a 576 x 720 drawing with a corner check, a diagonal, rings and
// a solid block, so that a shifted or sheared decode shows.
static int MacPixel(int x, int y)
{
    if (x < 24 && y < 24) return (x ^ y) & 1;
    if (x == y || x == 575 - y / 2) return 1;
    if (x >= 480 && y >= 640) return 1;
    int dx = x - 288, dy = y - 300;
    return (dx * dx + dy * dy) / 1500 % 4 == 0;
}

// PackBits over the whole picture, not row by row, so that runs cross the
// ends of rows: repeats of 2-128 bytes, literals of up to 128.
static std::vector<uint8_t> PackBits(const std::vector<uint8_t>& in)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < in.size()) {
        size_t run = 1;
        while (i + run < in.size() && run < 128 && in[i + run] == in[i]) run++;
        if (run >= 2) {
            out.push_back((uint8_t)(257 - run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        size_t start = i;
        while (i < in.size() && i - start < 128 && !(i + 1 < in.size() && in[i + 1] == in[i])) i++;
        if (i == start) i++;
        out.push_back((uint8_t)(i - start - 1));
        out.insert(out.end(), in.begin() + start, in.begin() + i);
    }
    return out;
}

// pixmoor.mac: the 512-byte MacPaint header (version 2, plain patterns) and
// the packed drawing; pixmoor_macbinary.mac the same behind a 128-byte
// MacBinary header; pixmoor.mac.ppm what both show (set bits black).
static int WriteMacPaintSample(const std::string& dir)
{
    std::vector<uint8_t> bits(72 * 720, 0);
    for (int y = 0; y < 720; y++)
        for (int x = 0; x < 576; x++)
            if (MacPixel(x, y)) bits[72 * y + x / 8] |= (uint8_t)(0x80 >> (x % 8));
    std::vector<uint8_t> file(512, 0);
    file[3] = 2;
    std::vector<uint8_t> packed = PackBits(bits);
    file.insert(file.end(), packed.begin(), packed.end());
    std::vector<uint8_t> wrapped(128, 0);
    const char name[] = "Pixmoor";
    wrapped[1] = sizeof name - 1;
    std::copy(name, name + sizeof name - 1, wrapped.begin() + 2);
    const char type[] = "PNTGMPNT";
    std::copy(type, type + 8, wrapped.begin() + 65);
    for (int i = 0; i < 4; i++) wrapped[83 + i] = (uint8_t)(file.size() >> (24 - 8 * i));  // data fork length
    wrapped.insert(wrapped.end(), file.begin(), file.end());
    const uint16_t twoColours[2] = {0x777, 0x000};
    return WriteFile(dir + "/pixmoor.mac", file) && WriteFile(dir + "/pixmoor_macbinary.mac", wrapped) &&
           WriteFile(dir + "/pixmoor.mac.ppm", PalettePpm(576, 720, twoColours, MacPixel));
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
    if (!WriteArtSample(dir) || !WriteMacPaintSample(dir)) {
        fprintf(stderr, "make_samples: cannot write the Art Director or MacPaint sample\n");
        return 1;
    }
    return 0;
}
