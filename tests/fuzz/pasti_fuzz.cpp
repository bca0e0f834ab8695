// Fuzz target: the Pasti reader on arbitrary bytes, then the FAT12 reader on
// the sectors it took out, every file read by its chain.
// Format file: containers/pasti.cpp
#include <stddef.h>
#include <stdint.h>

#include "containers/fat12.h"
#include "containers/pasti.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PastiHeader header;
    SectorImage image;
    std::vector<std::string> problems;
    if (!UnpackPasti(data, size, &header, &image, &problems)) return 0;
    if (image.bytes.size() != image.held.size() * SECTOR_BLOCK) __builtin_trap();
    FatVolume volume;
    if (!OpenFatVolume(&image, &volume)) return 0;
    std::vector<uint8_t> bytes;
    std::string problem;
    for (const FatFile& file : volume.files) ReadFatFile(volume, file, &bytes, &problem);
    return 0;
}
