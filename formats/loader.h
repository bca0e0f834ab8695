// The one door for every picture: reads the whole file, picks a decoder by
// the file's name, size and first bytes, releases the shown picture and
// hands the file to the decoder. Every front end loads through LoadPicture
// and learns from its result what became of the file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/display_image.h"
#include "image/file_reader.h"
#include "image/load_outcome.h"

struct FormatRow;

// Packed files are unpacked before the rules see them, and a packer's
// signature is only known once the file is read: any file up to this size
// may be a packed picture.
enum { LARGEST_PACKED_FILE = 4 * 1024 * 1024 };

// The loader's choice for a file: the rule that picked a decoder.
struct LoadChoice {
    int rule;                // number of the deciding rule
    int picksDecoder;        // 1: the rule chose its format's decoder
    const FormatRow* format;  // null: the file is refused
    int formatArg;
    const char* statusText;  // shown when the file is refused, or null
    int signatureFailed;     // 1: refused by the deciding rule's signature test
};

// Walks the rule table for the lowercased path lowerPath and the whole file
// bytes[0..size). A rule whose format is not built in, or whose file the
// format's check refuses, refuses the file like no rule at all.
LoadChoice ChooseLoadRule(const char* lowerPath, const uint8_t* bytes, uint32_t size);

// The choice for bytes that a packed file unpacked to: as ChooseLoadRule,
// but bytes the rules refuse are tried again without a few trailing bytes
// (the packers round up), and a Degas picture is taken whatever its name.
// *usedSize is the size the decoder is to be given.
LoadChoice ChooseUnpackedLoadRule(const char* lowerPath, const uint8_t* bytes, uint32_t size, uint32_t* usedSize);

// 1 when some rule may take a file of size bytes named lowerPath: the rules
// walked on size and name alone, every signature taken as met, and the
// chosen format bounded by its largestFile (0: by the rule's own size test).
// Any file up to LARGEST_PACKED_FILE may be packed and so passes. With 0,
// *rule (when not null) names the rule that refused it.
int RulesMayTakeSize(const char* lowerPath, uint64_t size, int* rule);

// How a front end wants its pictures loaded.
struct LoadOptions {
    int32_t zoom;              // 1 or 2: the window is fitted to the picture at this zoom
    int32_t aspectCorrection;  // non-zero: medium-resolution pictures at double height
    int32_t cyclingAllowed;    // 0: NeoChrome and Art Director colour cycles do not start
    ColourScale colours;       // the levels ST colour words are shown at
    // Where the file (when no bytes are given) and its companions (a
    // mural's palette, an animation's background) are read besides the
    // file system: the files inside a disk image or an archive. Null: the
    // file system alone, in the file's own folder.
    WholeFileSource companions;
    // Called with the file's bytes as read (or handed in), before they are
    // unpacked or decoded: for a front end that loads them again. Null:
    // not called.
    void (*fileRead)(const uint8_t* bytes, uint32_t size, void* context);
    void* fileReadContext;
};

// Zoom 1, aspect correction on, cycles allowed, the window's colours and
// the file system alone: the window's start-up view.
LoadOptions DefaultLoadOptions();

// Why a file was not handed to a decoder, for a front end that says more.
enum LoadRefusal {
    REFUSAL_NONE,      // a decoder was called
    REFUSAL_RULES,     // read whole, and choice says which rule refused it
    REFUSAL_SIZE,      // no rule takes its size and name: never read
    REFUSAL_NOT_READ,  // could not be opened or read: readStatus, error
};

struct LoadResult {
    LoadOutcome outcome;
    // The reason, when the core gives one: a rule's or a packer's refusal,
    // a decoder's warning or failure. Null: nothing to say. It stays valid
    // until the next load.
    const char* reason;
    const FormatRow* format;  // the format whose decoder was called, or null
    // 1: the shown picture was released and the decoder called, whatever
    // it made of the file; 0: the shown picture stays as it was.
    int decoderCalled;
    LoadRefusal refusal;
    FileReadStatus readStatus;
    int error;      // the system's error number of a failed open or read, or 0
    uint64_t size;  // the file's size, once it was opened
    LoadChoice choice;
};

// Loads the file name names, as the front end gave it: any length, never
// changed. The rules test it in small letters; the file and its companions
// are opened by it as it stands. data: the file's bytes, a heap block
// (malloc) of size bytes that the load takes over and frees or hands on to
// the decoder; null: the file is read (from options.companions first), and
// only once some rule may take its size. The options become the core's
// record (image/core_state.h) and stay until the next load or reset.
LoadResult LoadPicture(const char* name, uint8_t* data, uint32_t size, const LoadOptions& options);

// The hand-over once a rule has chosen format: releases the shown picture,
// lends data (a heap block of size bytes, now owned here) to the decoder as
// the file buffer, frees it afterwards unless the format keeps it, and
// enables the aspect item for a medium-resolution picture. Returns the
// decode's outcome with *reason its text (or null).
LoadOutcome DecodeWithFormat(const FormatRow* format, int arg, uint8_t* data, uint32_t size, const char** reason);
