// Pictures that show more colours than one ST palette (PhotoChrome,
// MultiPalette, QuantumPaint, Spectrum 512 extended, ComputerEyes) and the
// Paintworks screens: their decoders, the loader's checks of their files,
// and the steps their decoders share.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/byte_reader.h"
#include "image/load_outcome.h"

// Decoders, as the format table names them.
LoadOutcome DecodePhotoChrome(ByteReader* file, int arg);
LoadOutcome DecodeMultiPalette(ByteReader* file, int arg);
LoadOutcome DecodeQuantumPaint(ByteReader* file, int arg);
// arg 1: the file is a page (.pg0-.pg2), used when the header does not say.
LoadOutcome DecodePaintworks(ByteReader* file, int page);
LoadOutcome DecodeComputerEyes(ByteReader* file, int arg);
LoadOutcome DecodeSpectrumExtended(ByteReader* file, int arg);

// The loader's checks, made before the shown picture goes: null when the
// header is whole and its sizes fit the file and a picture, else the reason
// the status bar gives for refusing the file.
const char* PhotoChromeRefusal(const uint8_t* bytes, uint32_t size);
const char* MultiPaletteRefusal(const uint8_t* bytes, uint32_t size);
const char* QuantumPaintRefusal(const uint8_t* bytes, uint32_t size);
const char* PaintworksRefusal(const uint8_t* bytes, uint32_t size);
const char* ComputerEyesRefusal(const uint8_t* bytes, uint32_t size);
const char* SpectrumExtendedRefusal(const uint8_t* bytes, uint32_t size);

// The largest files the decoders use.
enum {
    PHOTOCHROME_LARGEST_FILE = 256 * 1024,
    MULTIPALETTE_LARGEST_FILE = 512 * 1024,
    QUANTUM_PAINT_LARGEST_FILE = 128 * 1024,
    PAINTWORKS_LARGEST_FILE = 128 * 1024,
    COMPUTEREYES_LARGEST_FILE = 256022,
    SPECTRUM_EXTENDED_LARGEST_FILE = 2 * 1024 * 1024,
};

// Shared steps.
//
// The 16 colour numbers of one low-resolution line of 20 groups of four
// plane words (160 bytes of a screen the caller holds), left pixel first.
void LowLineToColours(const uint8_t* line, uint8_t* colours);
// An ST colour word as blue, green, red at the current colour scale (the
// window's: each 3-bit gun times 36). A decoder notes all of a picture's
// colour words (NoteColourWords) before it converts any.
struct BgrColour {
    uint8_t blue, green, red;
};
BgrColour StWordToBgr(uint16_t word);
// StWordToBgr for count words at once.
void StWordsToBgr(const uint16_t* words, size_t count, BgrColour* out);
// The same with each colour in one word: blue in bits 0-7, green in 8-15,
// red in 16-23.
void StWordsToPackedBgr(const uint16_t* words, size_t count, uint32_t* out);
// The tables that turn a colour word into that form at the current scale,
// for decoders that convert words one at a time.
struct PackedBgrTable {
    uint32_t low[256];  // blue and green, from the word's low byte
    uint32_t red[16];
};
void MakePackedBgrTable(PackedBgrTable* table);
inline uint32_t PackedBgr(const PackedBgrTable& table, unsigned word)
{
    return table.low[word & 255] | table.red[(word >> 8) & 15];
}
// LowLineToColours for a line stored plane by plane: its 40 bytes of plane
// p lie at plane0 + p * planeBytes.
void PlaneLineToColours(const uint8_t* plane0, size_t planeBytes, uint8_t* colours);
void NoteColourWords(const uint16_t* words, size_t count);
// NoteColourWords for the big-endian colour words of count bytes.
void NoteColourBytes(const uint8_t* bytes, size_t count);
// The mean of two colours: what the eye sees when a picture alternates
// between them every frame.
BgrColour MixColours(BgrColour a, BgrColour b);
