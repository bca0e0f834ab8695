// The table of formats, and the check that ties it to the animation kinds
// and their timer ids.
#include "formats/format_table.h"

#include "formats/art_director.h"
#include "formats/colour_pictures.h"
#include "formats/cyber_sequence.h"
#include "formats/formats.h"
#include "formats/neo_animation.h"
#include "formats/paint_formats.h"
#include "formats/paletteless.h"
#include "formats/spectrum.h"
#include "formats/sprite_bank.h"
#include "formats/degas.h"
#include "formats/degas_large.h"
#include "formats/gfa_artist.h"
#include "res/resource.h"

// ORDER: FormatId. name, kind, timer, decode, accepts, tick, keepsFile,
// largestFile, refusal.
// The extern declaration in the header gives this constexpr table external
// linkage, so the check below can read it at compile time.
constexpr FormatRow kFormats[FORMAT_COUNT] = {
    {"Degas", ANIMATION_NONE, 0, DecodeDegas, DegasResolutionKnown, nullptr, 0, 0},
    {"Degas Elite", ANIMATION_NONE, 0, DecodeDegasElite, DegasResolutionKnown, nullptr, 0, 0},
    {"Degas Elite (packed)", ANIMATION_NONE, 0, DecodeDegasElite, DegasElitePackedFits, nullptr, 0, 0},
    {"NeoChrome", ANIMATION_NEO_CYCLE, IDT_NEO_CYCLE, DecodeNeoChrome, nullptr, TickNeoColourCycle, 0, 0},
    {"Tiny", ANIMATION_TINY_CYCLE, IDT_TINY_CYCLE, DecodeTiny, TinyHeaderFits, TickTinyColourCycle, 0,
     TINY_LARGEST_FILE},
    {"Spectrum 512", ANIMATION_NONE, 0, DecodeSpectrumUncompressed, nullptr, nullptr, 0, 0},
    {"Spectrum 512 (compressed)", ANIMATION_NONE, 0, DecodeSpectrumPacked, SpectrumCompressedFits, nullptr, 0, 0},
    {"Spectrum 512 (smooshed)", ANIMATION_NONE, 0, DecodeSpectrumPacked, SpectrumSmooshedFits, nullptr, 0, 0},
    {"Art Director", ANIMATION_ART_CYCLE, IDT_ART_CYCLE, DecodeArtDirector, nullptr, TickArtPalette, 0, 0},
    {"Doodle", ANIMATION_NONE, 0, DecodeDoodle, nullptr, nullptr, 0, 0},
    {"C.O.L.R. mural", ANIMATION_NONE, 0, DecodeMural, nullptr, nullptr, 0, 0},
    {"MacPaint", ANIMATION_NONE, 0, DecodeMacPaint, MacPaintHeaderFits, nullptr, 0, 0},
    {"Animaster sprite bank", ANIMATION_SPRITE_BANK, IDT_SPRITE_BANK, DecodeSpriteBank, SpriteBankFits,
     TickSpriteBank, 1, 0},
    {"NeoChrome animation", ANIMATION_NEO_ANIMATION, IDT_NEO_ANIMATION, DecodeNeoAnimation, NeoAnimationFits,
     TickNeoAnimation, 0, 0},
    {"Cyber Paint sequence", ANIMATION_CYBER_SEQUENCE, IDT_CYBER_SEQUENCE, DecodeCyberSequence, CyberSequenceFits,
     TickCyberSequence, 0, 0},
    {"Degas (large)", ANIMATION_NONE, 0, DecodeDegasLarge, DegasLargeFits, nullptr, 0, DEGAS_LARGE_MOST_BYTES},
    {"GFA Artist", ANIMATION_NONE, 0, DecodeGfaArtist, nullptr, nullptr, 0, 0},
    // A GEM Image or an IFF picture of the largest size shown (16 million
    // pixels) at 32 or 8 planes, stored without runs.
    {"GEM Image", ANIMATION_NONE, 0, DecodeGemImage, nullptr, nullptr, 0, 65 * 1024 * 1024, GemImageRefusal},
    {"IFF ILBM", ANIMATION_NONE, 0, DecodeIffIlbm, nullptr, nullptr, 0, 17 * 1024 * 1024, IffIlbmRefusal},
    // A 32000-byte screen with every byte escaped costs three bytes each.
    {"STAD", ANIMATION_NONE, 0, DecodeStad, nullptr, nullptr, 0, 7 + 3 * 32000 + 1024, StadRefusal},
    {"CrackArt", ANIMATION_NONE, 0, DecodeCrackArt, nullptr, nullptr, 0, 38 + 2 * 32000 + 1024, CrackArtRefusal},
    {"Imagic", ANIMATION_NONE, 0, DecodeImagic, nullptr, nullptr, 0, IMAGIC_LARGEST_FILE, ImagicRefusal},
    {"PhotoChrome", ANIMATION_NONE, 0, DecodePhotoChrome, nullptr, nullptr, 0, PHOTOCHROME_LARGEST_FILE,
     PhotoChromeRefusal},
    {"MultiPalette", ANIMATION_NONE, 0, DecodeMultiPalette, nullptr, nullptr, 0, MULTIPALETTE_LARGEST_FILE,
     MultiPaletteRefusal},
    {"QuantumPaint", ANIMATION_NONE, 0, DecodeQuantumPaint, nullptr, nullptr, 0, QUANTUM_PAINT_LARGEST_FILE,
     QuantumPaintRefusal},
    {"Paintworks", ANIMATION_NONE, 0, DecodePaintworks, nullptr, nullptr, 0, PAINTWORKS_LARGEST_FILE,
     PaintworksRefusal},
    {"ComputerEyes", ANIMATION_NONE, 0, DecodeComputerEyes, nullptr, nullptr, 0, COMPUTEREYES_LARGEST_FILE,
     ComputerEyesRefusal},
    {"Spectrum 512 (extended)", ANIMATION_NONE, 0, DecodeSpectrumExtended, nullptr, nullptr, 0,
     SPECTRUM_EXTENDED_LARGEST_FILE, SpectrumExtendedRefusal},
};

// Every animation kind has exactly one row, and its timer is the kind's own
// id: IDT_NEO_CYCLE for kind 1 up to IDT_SPRITE_BANK for kind 6. Still
// formats have no timer.
constexpr bool TimersMatchKinds()
{
    for (int kind = ANIMATION_NEO_CYCLE; kind <= ANIMATION_SPRITE_BANK; kind++) {
        int rows = 0;
        for (const FormatRow& row : kFormats)
            if (row.kind == kind) {
                rows++;
                if (row.timerId != (unsigned)(IDT_NEO_CYCLE + kind - 1)) return false;
            }
        if (rows != 1) return false;
    }
    for (const FormatRow& row : kFormats)
        if (row.kind == ANIMATION_NONE && (row.timerId != 0 || row.tick)) return false;
    return IDT_SPRITE_BANK - IDT_NEO_CYCLE == ANIMATION_SPRITE_BANK - ANIMATION_NEO_CYCLE;
}
// A row left out would be all zeros: every row has its name.
constexpr bool EveryRowNamed()
{
    for (const FormatRow& row : kFormats)
        if (!row.name) return false;
    return true;
}
static_assert(EveryRowNamed(), "one row per FormatId");
static_assert(TimersMatchKinds(), "the format table's timers follow the animation kinds");


const FormatRow* FormatForTimer(unsigned id)
{
    if (id == 0) return nullptr;
    for (const FormatRow& row : kFormats)
        if (row.timerId == id) return &row;
    return nullptr;
}

const FormatRow* FormatForKind(AnimationKind kind)
{
    if (kind == ANIMATION_NONE) return nullptr;
    for (const FormatRow& row : kFormats)
        if (row.kind == kind) return &row;
    return nullptr;
}
