#pragma once

#include <cstdint>

#include "foundation/system/Colour.h"

namespace velmora {

// The four pixel layouts a surface can hold (little-endian memory).
enum class TPixelFormatId : int32_t {
  kRgb555 = 0,  // 16 bits, red 10..14, green 5..9, blue 0..4, bit 15 unused
  kRgb565 = 1,  // 16 bits, red 11..15, green 5..10, blue 0..4
  kBgr24 = 2,   // bytes blue, green, red
  kBgra32 = 3   // bytes blue, green, red and a fourth without colour
};

// A device's pixel format as its masks give it. An underived description
// has every field 0 and the 32-bit format id.
struct TPixelFormatDescription {
  int32_t mBitsPerPixel = 0;
  uint32_t mAlphaMask = 0;
  uint32_t mRedMask = 0;
  uint32_t mGreenMask = 0;
  uint32_t mBlueMask = 0;
  int32_t mRedShift = 0;
  int32_t mGreenShift = 0;
  int32_t mBlueShift = 0;
  int32_t mRedBits = 0;
  int32_t mGreenBits = 0;
  int32_t mBlueBits = 0;
  TPixelFormatId mFormatId = TPixelFormatId::kBgra32;
};

// Derives the description from a device's bit count and channel masks.
TPixelFormatDescription DescribePixelFormat(int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                                            uint32_t blueMask);

// The description of one of the four formats with its usual masks.
TPixelFormatDescription StandardPixelFormat(TPixelFormatId id);

// The device's conversion between colours and packed pixels: each 8-bit
// channel keeps its top bits, and unpacking puts them back at the top.
class TColorPacking {
 public:
  TColorPacking() = default;
  explicit TColorPacking(const TPixelFormatDescription& format) { Build(format); }

  void Build(const TPixelFormatDescription& format);

  uint32_t Pack(const TColor& color) const {
    return mRedTable[color.mRed & 0xFF] | mGreenTable[color.mGreen & 0xFF] |
           mBlueTable[color.mBlue & 0xFF];
  }
  TColor Unpack(uint32_t pixel) const;

 private:
  TPixelFormatDescription mFormat;
  uint32_t mRedTable[256] = {};
  uint32_t mGreenTable[256] = {};
  uint32_t mBlueTable[256] = {};
};

}  // namespace velmora
