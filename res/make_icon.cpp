// Draws icon 710, a 32 x 32 pixel moor under an ST sky, and writes it as a
// 16-colour .ico file. Run: make_icon res/pixmoor.ico
#include <stdint.h>
#include <stdio.h>
#include <vector>

// ST colour words of the icon's palette.
static const uint16_t kPalette[16] = {0x000, 0x777, 0x237, 0x457, 0x675, 0x770, 0x740, 0x252,
                                      0x141, 0x030, 0x525, 0x313, 0x555, 0x222, 0x700, 0x456};

static int Pixel(int x, int y)
{
    if (x == 0 || y == 0 || x == 31 || y == 31) return 0;  // frame
    int sunX = x - 22, sunY = y - 8;
    if (sunX * sunX + sunY * sunY <= 16) return sunX * sunX + sunY * sunY <= 4 ? 5 : 6;
    int hill = 18 + ((x - 10) * (x - 10)) / 24;  // far hill
    int near = 23 + ((x - 24) * (x - 24)) / 40;  // near slope
    if (y >= near) return ((x + y) % 5 == 0) ? 10 : ((x * 3 + y) % 7 == 0 ? 11 : 8);
    if (y >= hill) return ((x * 7 + y * 3) % 9 == 0) ? 10 : 7;
    if (y > 14) return 4;
    if (y > 10) return 3;
    return 2;
}

static void Put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

static void Put32(std::vector<uint8_t>& out, unsigned v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_icon out.ico\n");
        return 2;
    }
    const int size = 32, xorBytes = size * size / 2, andBytes = size * 4;
    const int imageBytes = 40 + 16 * 4 + xorBytes + andBytes;
    std::vector<uint8_t> out;
    Put16(out, 0), Put16(out, 1), Put16(out, 1);  // icon directory, one image
    out.push_back(size), out.push_back(size), out.push_back(16), out.push_back(0);
    Put16(out, 1), Put16(out, 4), Put32(out, imageBytes), Put32(out, 22);
    Put32(out, 40), Put32(out, size), Put32(out, size * 2);  // height counts the AND mask
    Put16(out, 1), Put16(out, 4);
    for (int i = 0; i < 6; i++) Put32(out, 0);
    for (uint16_t c : kPalette) {
        out.push_back((c & 7) * 36), out.push_back(((c >> 4) & 7) * 36), out.push_back(((c >> 8) & 7) * 36);
        out.push_back(0);
    }
    for (int y = size - 1; y >= 0; y--)  // bottom-up rows
        for (int x = 0; x < size; x += 2) out.push_back((uint8_t)(Pixel(x, y) << 4 | Pixel(x + 1, y)));
    for (int i = 0; i < andBytes; i++) out.push_back(0);  // fully opaque
    FILE* f = fopen(argv[1], "wb");
    if (!f || fwrite(out.data(), 1, out.size(), f) != out.size()) return 1;
    return fclose(f) == 0 ? 0 : 1;
}
