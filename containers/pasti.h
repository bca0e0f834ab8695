// Pasti (.stx) floppy images, which keep what a floppy controller read of
// each track: a 16-byte file header ("RSY\0", version, tool, track count,
// revision), then one record per track read, each a 16-byte header (record
// size, fuzzy mask size, sector count, flags, track length, cylinder and
// side), its sector descriptors (data offset, ID field, controller status),
// the fuzzy mask, an optional raw track image and the sector data. All
// numbers are little-endian. Only the ordinary sectors are taken out, for
// the file system on them; track images, timing and fuzzy masks are not
// needed for that and are left as they are.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "containers/sector_image.h"

struct PastiHeader {
    int version, tool, revision;
    int trackRecords;  // as the header counts them
    // The disk's geometry: from its boot sector when that is sound, else
    // from the records.
    int cylinders, sides, sectorsPerTrack;
};

// Builds the plain sector image of a Pasti file: for each cylinder, side
// and sector of the geometry, the 512 bytes of the sector the ST would
// read there. A sector no record holds, or whose data lie outside its
// record, is left unheld; a damaged record is named and the records after
// it are found again where the chain of record sizes picks up. Sectors of
// copy protection (CRC errors, fuzzy bits, several of one number, other
// sizes) are taken as the descriptions of the format say and named in
// *problems, once each kind, with the sectors listed. Returns 1, or 0 with
// *problems[0] when the file is not a Pasti image.
int UnpackPasti(const uint8_t* data, size_t size, PastiHeader* header, SectorImage* image,
                std::vector<std::string>* problems);
