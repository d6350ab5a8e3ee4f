#pragma once

#include <cstdint>
#include <vector>

#include "foundation/text/String.h"

namespace velmora {

// One cursor picture: straight (not premultiplied) ARGB pixels, rows top
// down, and the hot spot.
struct TCursorImage {
  int mWidth = 0;
  int mHeight = 0;
  int mHotSpotX = 0;
  int mHotSpotY = 0;
  std::vector<uint32_t> mPixels;
};

// Reads a Windows cursor file (".cur"): of its pictures the one nearest
// the standard 32 pixels, stored as a 32-bit or 1-bit DIB with its AND
// mask, or as PNG. False when the bytes are no such file.
bool ReadCursorImage(const std::vector<uint8_t>& bytes, TCursorImage& image);
// The file at the path; false when it cannot be read or is no cursor.
bool ReadCursorFile(const TString& path, TCursorImage& image);

}  // namespace velmora
