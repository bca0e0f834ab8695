// PNG files of a picture, through libpng.
#pragma once

#include <stdint.h>

#include <vector>

#include "convert/picture.h"

// Encodes picture as a PNG file into out. An indexed picture becomes a
// palette PNG of the colours its pixels show (entries of equal colour
// merged, unused ones left out) at the smallest bit depth that holds them:
// 1, 2, 4 or 8. Other pictures become 8-bit RGB. Returns 1, or 0 when
// libpng fails.
int EncodePng(const Picture& picture, std::vector<uint8_t>* out);
