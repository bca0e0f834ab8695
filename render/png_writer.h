// PNG files of a picture, through libpng and libdeflate.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/picture.h"

// Encodes picture as a PNG file into out. An indexed picture becomes a
// palette PNG of the colours its pixels show (entries of equal colour
// merged, unused ones left out) at the smallest bit depth that holds them:
// 1, 2, 4 or 8; so does an RGB picture of at most 256 colours (in the order
// they first appear). Other pictures become 8-bit RGB. Returns 1, or 0
// when libpng fails.
int EncodePng(const Picture& picture, std::vector<uint8_t>* out);
// The same pixels deflated at libdeflate's fastest level: for files that
// are a cache (thumbnails), written often and kept while they serve, where
// the time matters more than some tenths more bytes.
int EncodeQuickPng(const Picture& picture, std::vector<uint8_t>* out);

// The same PNG of the display image at its own size, straight from its
// rows. Returns 0 when it is not a 1- or 4-bit picture (use EncodePng of
// its rendering) or libpng fails.
int EncodeDisplayPng(std::vector<uint8_t>* out);

// The PNG that EncodePng writes of the display image rendered at scale
// (the same pixels), made straight from its rows, with the zoom applied as
// each row is written and no copy of the whole picture: what a picture
// needs beyond its display image is its PNG, a few rows, and, while its
// filtered rows take at most 32 MiB, those rows and their deflate. Returns
// 1, or 0 when there are no pixels the writer takes or libpng fails.
int EncodeDisplayImagePng(const PictureScale& scale, std::vector<uint8_t>* out);
