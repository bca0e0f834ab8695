// Repair of GEM Images whose CR bytes a text-mode transfer dropped.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "image/byte_reader.h"
#include "image/win_types.h"

// The layout of a planar GEM Image's scan lines.
struct GemPlanarShape {
    uint32_t width;   // pixels
    uint32_t height;  // scan lines
    int planes;       // 1-8
    int patternLength;
};

// The items of a planar picture (data: the items after the header) with
// the CR bytes a transfer dropped put back, when the data hold no 0D byte
// and a reading that puts some back comes out even; returns 1 and fills
// repaired, else 0. colours: of the 2^planes pixel values.
int RepairGemLostCrs(ByteReader data, const GemPlanarShape& shape, const RGBQUAD* colours,
                     std::vector<uint8_t>* repaired);
