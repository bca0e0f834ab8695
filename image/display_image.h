// The one shown picture: its DIB header, colour table and pixel memory, and
// the conversions of Atari ST data that every decoder shares (colour words,
// bit-planes, big-endian words), the window fit and the release of a picture.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/byte_reader.h"
#include "image/win_types.h"

// Which ticker owns the animation timer.
enum AnimationKind {
    ANIMATION_NONE = 0,
    ANIMATION_NEO_CYCLE = 1,
    ANIMATION_NEO_ANIMATION = 2,
    ANIMATION_ART_CYCLE = 3,
    ANIMATION_TINY_CYCLE = 4,
    ANIMATION_CYBER_SEQUENCE = 5,
    ANIMATION_SPRITE_BANK = 6,
};

// The whole input file in one heap block; data is null while no decoder
// holds it.
struct FileBuffer {
    uint8_t* data;
    uint32_t length;
};

// Geometry of the ST screens, by bit-planes.
enum {
    ST_SCREEN_BYTES = 32000,
    ST_LINE_BYTES = 160,
    ST_HIGH_LINE_BYTES = 80,
    ST_PALETTE_COLOURS = 16,
};

struct DisplayImage {
    // header and palette together form the BITMAPINFO of every draw call,
    // so palette must follow header directly.
    BITMAPINFOHEADER header;
    RGBQUAD palette[256];
    HBITMAP bitmap;
    uint8_t* bits;
    FileBuffer fileBuffer;
    int32_t hasBitmap;
    int32_t stPlanes;
    int32_t dataOffset;
    int32_t packing;
    AnimationKind animationKind;

    int32_t isMediumRes;
    unsigned animationTimer;
    int32_t animationFrame;
};

extern DisplayImage displayImage;

// The colours a still picture of the file shows, where they are not the
// ones the window opens with: an Art Director picture starts its palette
// sequence from palette 0 but marks another as the one it was saved with.
// count 0: a still shows the display palette as it is. UnloadImage clears
// it; a decoder that knows other colours sets it.
struct StillColours {
    int count;
    RGBQUAD palette[256];
};
extern StillColours stillColours;
// Puts the still's colours into the display palette, for a front end that
// writes one picture of the file and plays nothing after it (the
// converter's still pictures, the thumbnails).
void ShowStillColours();

// The levels ST colour words are shown at. The window's: each 3-bit gun
// times 36 (0..252), bits 3, 7 and 11-15 ignored. The hardware's, the
// colours the machine put out at the full 0..255 range: a 3-bit level v
// gives v * 255 / 7 rounded, and in a picture that uses the STE's fourth
// bit of a gun (bit 3, 7 or 11) in any of its palettes, every gun is read
// as the STE's 4-bit level n (bit 3 its lowest bit) and gives n * 17.
// The window, the export and the thumbnails use the window's levels; the
// converter sets the hardware's when asked.
enum ColourScale { COLOURS_WINDOW = 0, COLOURS_HARDWARE = 1 };
enum { STE_FOURTH_BITS = 0x0888 };
void SetColourScale(ColourScale scale);
ColourScale CurrentColourScale();
// The loader forgets the STE mark before each decode; a decoder notes
// every palette of the file (count colour words that words reads) before
// it sets a colour from them. ReadStPalette notes its own 16 words, or the
// 4 a medium-resolution picture shows.
void ForgetSteColours();
void NoteStColourWords(ByteReader words, size_t count);
// 1 when a noted colour word used a fourth bit since the mark was forgotten.
int PictureUsesSteColours();
// The level of one gun (the low 4 bits of gun) at the current scale.
uint8_t StGunLevel(unsigned gun);
// The level of a VDI intensity 0-1000 (above counts as 1000): times 252
// (window) or 255 (hardware), divided by 1000 and cut toward zero.
uint8_t VdiIntensityLevel(unsigned intensity);

// Writes palette[index] from an ST colour word 0x0RGB at the current scale.
void SetStPaletteEntry(int16_t index, uint16_t colourWord);
// Sets palette entries 0-15 from the 16 ST colour words that words reads
// (words past its end read as 0), noting them first: all 16, or for a
// display image of 2 planes (called after it is begun) the 4 it shows.
void ReadStPalette(ByteReader* words);

// The plane conversions read the screen through a reader and write at most
// room bytes at bits, so they never read past the file or write past the
// picture whatever they are handed. Screen bytes past the reader's end
// count as 0 and set its overrun flag. Each reads 32000 bytes and returns 1
// when the whole screen was there and its pixels fitted in room, else 0.
//
// Low resolution: groups of four big-endian plane words become 32000 bytes
// of 4-bit pixels, left pixel in the high nibble.
int PlanesToChunkyLow(uint8_t* bits, size_t room, ByteReader* screen);
// Medium resolution: groups of two plane words become 64000 bytes of 4-bit
// pixels with colour numbers 0..3.
int PlanesToChunkyMedium(uint8_t* bits, size_t room, ByteReader* screen);

// Low resolution lines of any width and number: screenBytes bytes of
// four-plane groups (whole groups only) become as many bytes of 4-bit
// pixels, row after row as the lines lie. Returns as above.
int LowPlanesToChunky(uint8_t* bits, size_t room, ByteReader* screen, size_t screenBytes);

uint16_t SwapBytes16(uint16_t value);
uint32_t SwapBytes32(uint32_t value);

// Sizes the main window so that its client area shows width x height at the
// current zoom above the status bar (height may be negative, as in the header).
void FitWindowToImage(int32_t width, int32_t height);

// Stops the running animation and releases the shown picture's DIB section,
// timer and kept data. animationKind is left for the next decoder to set.
void UnloadImage();

// Decoder steps shared by every format, in the order a decoder takes them.
//
// The opening: sets animationKind to none (a decoder that starts an
// animation sets it later) and returns 1 when file holds at least size
// bytes. For a shorter file it returns 0, and the decoder leaves at once:
// it shows nothing and the window stays empty.
int BeginDecode(const ByteReader* file, size_t size);
// Sets hasBitmap, stPlanes, dataOffset and packing (0), fills the header for
// width x height pixels (the DIB is top-down) and creates the DIB section.
// Returns 1 with displayImage.bits ready to fill. Returns 0 when no pixel
// memory could be had: the file buffer is then released, the status bar says
// so, and the decoder must return without writing pixels.
int BeginDisplayImage(int32_t width, int32_t height, int bitCount, int stPlanes, int dataOffset);
// The bit-planes of an ST resolution code: 0 low (4), 1 medium (2), any
// other value high (1).
int StPlanesOfResolution(int resolution);
// BeginDisplayImage with the geometry of an ST screen of planes bit-planes:
// 4 gives 320 x 200 and 2 gives 640 x 200 at 4 bits per pixel, 1 gives
// 640 x 400 at 1 bit. Returns as BeginDisplayImage.
int BeginStScreenImage(int planes, int dataOffset);
// Fills the display image's pixels from the 32000-byte ST screen that
// screen reads: 4 planes through PlanesToChunkyLow, 2 through
// PlanesToChunkyMedium, 1 copied as it is (the high-resolution screen is
// byte for byte a 1-bit DIB). Writes only inside the pixel memory the
// header describes. Returns 1 when the whole screen was there.
int StScreenToPixels(ByteReader* screen, int planes);
// Fits the window to the header and repaints it at once.
void ShowDisplayImage();
// Frees the file buffer and leaves it null.
void ReleaseFileBuffer();

// Number of bytes of pixel memory the current header describes.
size_t DisplayImageSize();
