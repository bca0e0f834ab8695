// The list of formats: one line each, the format's id (FORMAT_<id>) and its
// descriptor, defined at the end of the format's own file. Included by
// formats/format_table.h with PIXMOOR_FORMAT defined.
//
// ORDER: the order of the lists made from the descriptors (the open
// dialog's later entries, the MIME package, the thumbnail types): the
// window's own formats first, GFA Artist beside Art Director, whose name it
// shares, then the formats read beyond them as they came. The loader's
// later rules do not follow this order: they are tried in the order of
// their numbers (see GatherLaterRules in formats/loader.cpp). A new format
// goes at the end.
PIXMOOR_FORMAT(DEGAS, kDegasFormat)
PIXMOOR_FORMAT(DEGAS_ELITE, kDegasEliteFormat)
PIXMOOR_FORMAT(DEGAS_ELITE_PACKED, kDegasElitePackedFormat)
PIXMOOR_FORMAT(NEOCHROME, kNeoChromeFormat)
PIXMOOR_FORMAT(SPECTRUM_UNCOMPRESSED, kSpectrumUncompressedFormat)
PIXMOOR_FORMAT(SPECTRUM_COMPRESSED, kSpectrumCompressedFormat)
PIXMOOR_FORMAT(SPECTRUM_SMOOSHED, kSpectrumSmooshedFormat)
PIXMOOR_FORMAT(ART_DIRECTOR, kArtDirectorFormat)
PIXMOOR_FORMAT(GFA_ARTIST, kGfaArtistFormat)
PIXMOOR_FORMAT(TINY, kTinyFormat)
PIXMOOR_FORMAT(DOODLE, kDoodleFormat)
PIXMOOR_FORMAT(MURAL, kMuralFormat)
PIXMOOR_FORMAT(MACPAINT, kMacPaintFormat)
PIXMOOR_FORMAT(SPRITE_BANK, kSpriteBankFormat)
PIXMOOR_FORMAT(NEO_ANIMATION, kNeoAnimationFormat)
PIXMOOR_FORMAT(CYBER_SEQUENCE, kCyberSequenceFormat)
PIXMOOR_FORMAT(DEGAS_LARGE, kDegasLargeFormat)
PIXMOOR_FORMAT(GEM_IMAGE, kGemImageFormat)
PIXMOOR_FORMAT(IFF_ILBM, kIffIlbmFormat)
PIXMOOR_FORMAT(STAD, kStadFormat)
PIXMOOR_FORMAT(CRACKART, kCrackArtFormat)
PIXMOOR_FORMAT(IMAGIC, kImagicFormat)
PIXMOOR_FORMAT(PHOTOCHROME, kPhotoChromeFormat)
PIXMOOR_FORMAT(MULTIPALETTE, kMultiPaletteFormat)
PIXMOOR_FORMAT(QUANTUM_PAINT, kQuantumPaintFormat)
PIXMOOR_FORMAT(PAINTWORKS, kPaintworksFormat)
PIXMOOR_FORMAT(COMPUTEREYES, kComputerEyesFormat)
PIXMOOR_FORMAT(SPECTRUM_EXTENDED, kSpectrumExtendedFormat)
PIXMOOR_FORMAT(EGGPAINT, kEggPaintFormat)
PIXMOOR_FORMAT(COKE, kCokeFormat)
PIXMOOR_FORMAT(GODPAINT, kGodPaintFormat)
PIXMOOR_FORMAT(INDYPAINT, kIndyPaintFormat)
PIXMOOR_FORMAT(FALCON_SCREEN, kFalconScreenFormat)
PIXMOOR_FORMAT(ESM, kEsmFormat)
PIXMOOR_FORMAT(INSHAPE, kInShapeFormat)
PIXMOOR_FORMAT(KID_PAINTER, kKidPainterFormat)
PIXMOOR_FORMAT(PCI, kPciFormat)
PIXMOOR_FORMAT(PAINTPRO, kPaintProFormat)
PIXMOOR_FORMAT(MONO_PIC, kMonoPicFormat)
PIXMOOR_FORMAT(GRAPHICS_PROCESSOR, kGraphicsProcessorFormat)
PIXMOOR_FORMAT(PRISM_PAINT, kPrismPaintFormat)
PIXMOOR_FORMAT(PL4, kPl4Format)
