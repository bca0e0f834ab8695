// Floppy images and archives as folders of the converter's walk. A .st or
// .msa disk image is read by the FAT12 and MSA readers of containers/, a
// .zip, .lzh or .lha archive through libarchive; a file inside is named by
// the container's path, '/', and its path inside ("disk.msa/ART/PIC.PI1"),
// and every read of such a path (the loader's, a decoder's for a companion
// file) is served from the container in memory. A second file of a path
// already taken (an archive may hold two entries of one name) is named
// apart with a number, "PIC (2).PI1", and read with its own bytes. An
// archive or image inside a container is opened too, one level deep; one
// inside that fails, named as what it is.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// What one file inside may unpack to, and all the files of one archive
// together: far above any picture, packed or not, or floppy image.
enum : uint64_t {
    CONTAINER_FILE_CAP = 32ull << 20,
    CONTAINER_TOTAL_CAP = 512ull << 20,
};
// The largest disk image file read (a 2.88 MB floppy is 2949120 bytes).
enum : uint64_t { DISK_IMAGE_CAP = 8ull << 20 };
enum { CONTAINER_MAX_DEPTH = 2 };

// 1 when the last part of path is named like a disk image or archive
// (.st, .msa, .stx, .zip, .lzh, .lha in any letter case).
int IsContainerName(const std::string& path);

struct ContainerItem {
    std::string inner;    // the path inside the outermost container, '/' between parts
    uint64_t size;        // as the container gives it
    int isContainer;      // 1: an image or archive inside, opened; its files follow it
    std::string failure;  // non-empty: it is refused or cannot be read, and why
};

struct ContainerListing {
    std::string description;            // what the outermost container is
    std::vector<ContainerItem> items;   // in the container's own order
    std::vector<std::string> problems;  // damage found, each naming the container and the place
};

// Lists the files in the container file at path, those of the containers
// inside it too. Returns 1, or 0 when the container cannot be opened at
// all (problems say why; nothing is listed).
int ListContainer(const std::string& path, ContainerListing* listing);

// Reads the file at a path inside a container (see above). Returns 1 with
// the bytes; 0 with *failure; -1 when path lies in no container.
int ReadContainerPath(const std::string& path, std::vector<uint8_t>* bytes, std::string* failure);

// The source of whole files that serves the paths inside containers, for
// SetWholeFileSource.
int ContainerFileSource(const char* path, int anyCase, uint8_t** data, uint32_t* size);

// A short name for a path inside a container, for a reader whose paths
// are short (the loader's current path holds MAX_PATH bytes): a mark and a
// number that stand for the folder, then '/' and the file's name. Reads
// through ReadContainerPath and ContainerFileSource take it, and so reach
// the files beside it too. A path in no container is returned as it is.
std::string ShortContainerName(const std::string& path);

// Where the folder part of a path ends: before the outermost container
// when path lies in one, else at its last '/' (npos: none).
size_t FolderEnd(const std::string& path);

// Closes the containers kept open between reads.
void CloseContainers();
