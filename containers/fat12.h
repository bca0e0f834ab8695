// FAT12 floppy disks as TOS writes them. The boot sector's parameter block
// (little-endian words at byte 11) gives the geometry: bytes per sector,
// sectors per cluster, reserved sectors, the number of FATs and their
// size, the root directory's entries and the disk's sector count. Files
// are chains of clusters through the FAT's 12-bit entries (0xFF8 and above
// end a chain); directories are arrays of 32-byte entries, the root one at
// a fixed place after the FATs, the others in cluster chains of their own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "containers/sector_image.h"

struct FatGeometry {
    uint32_t bytesPerSector, sectorsPerCluster, reservedSectors, fatCount, rootEntries, totalSectors,
        sectorsPerFat, sectorsPerTrack, sides;
    uint32_t fatStart, rootStart, dataStart;  // byte offsets
    uint32_t clusterBytes, clusterCount;      // data clusters, numbered from 2
};

struct FatFile {
    std::string path;  // below the disk's root, '/' between folders, the names as stored
                       // (a PC's long name where one stands before the 8.3 entry)
    uint32_t size;
    uint32_t firstCluster;
    std::string problem;  // set: the file is not read, and why (its chain crosses a folder's)
};

struct FatVolume {
    SectorImage image;
    FatGeometry geometry;
    std::vector<FatFile> files;         // in directory order, a folder's files after the folder's own entry
    std::vector<std::string> problems;  // what is damaged, each naming the place
};

// Reads the boot sector's geometry and checks it against the image.
// Returns 1, or 0 with *problem.
int ReadFatGeometry(const SectorImage& image, FatGeometry* geometry, std::string* problem);

// Opens the disk in image (moved into volume) and lists every file of its
// folders. A folder whose chain loops or leaves the image, runs into
// another folder's clusters (cross-linked), a cut image or an unreadable
// directory sector is named in volume->problems and the rest is listed; a
// file whose chain runs into a folder's clusters gets its problem. At most
// 16384 files and folders are listed (a problem names the bound). Returns 1, or 0 with problems[0] when the boot sector gives no
// FAT12 geometry.
int OpenFatVolume(SectorImage* image, FatVolume* volume);

// Reads file's bytes by its cluster chain. Returns 1, or 0 with *problem
// when the chain ends early, loops, leaves the disk, or reaches a sector
// the image does not hold.
int ReadFatFile(const FatVolume& volume, const FatFile& file, std::vector<uint8_t>* out, std::string* problem);
