/*
 * Turns a device's bit count and channel masks into a description of shifts, widths and a format
 * id, then packs and unpacks colours with it. Building a packer fills one 256-entry table per
 * channel, so packing is three lookups ORed together, while unpacking works from the masks and
 * shifts. The tables and the stored description must come from the same build, or the two
 * directions would disagree.
 */
#include "gui/platform/surface/PixelFormat.h"

namespace velmora {

namespace {

// The index of the lowest set bit (32 for an empty mask) and the run of set
// bits from there, counted as at least 1.
void MaskShiftAndBits(uint32_t mask, int32_t& shift, int32_t& bits) {
  // The shift bound comes first in the condition, since shifting a 32-bit value by 32 is
  // undefined. Mask 0x07E0 gives shift 5 and 6 bits; an empty mask gives shift 32 and 1 bit, which
  // the channel helpers answer with 0.
  shift = 0;
  while (shift < 32 && (mask & (1u << shift)) == 0) ++shift;
  bits = 1;
  while (shift + bits < 32 && (mask & (1u << (shift + bits))) != 0) ++bits;
}

// The bits of an 8-bit channel value in the format, its top `bits` bits.
uint32_t ChannelBits(int value, int32_t shift, int32_t bits) {
  if (shift >= 32) return 0;
  // With 5 bits, 200 becomes 200 >> 3 = 25. A channel wider than 8 bits is shifted up instead,
  // leaving its extra low bits 0.
  const uint32_t top = bits >= 8 ? static_cast<uint32_t>(value) << (bits - 8)
                                 : static_cast<uint32_t>(value) >> (8 - bits);
  return top << shift;
}

int UnpackChannel(uint32_t pixel, uint32_t mask, int32_t shift, int32_t bits) {
  if (shift >= 32) return 0;
  const uint32_t value = (pixel & mask) >> shift;
  // The low bits lost in packing come back as 0: in 5 bits, 255 packs to 31 and unpacks to 248,
  // not 255.
  return static_cast<int>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

}  // namespace

TPixelFormatDescription DescribePixelFormat(int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                                            uint32_t blueMask) {
  TPixelFormatDescription format;
  format.mBitsPerPixel = bitsPerPixel;
  format.mAlphaMask = bitsPerPixel == 32 ? 0xFF000000u : 0u;
  format.mRedMask = redMask;
  format.mGreenMask = greenMask;
  format.mBlueMask = blueMask;
  MaskShiftAndBits(redMask, format.mRedShift, format.mRedBits);
  MaskShiftAndBits(greenMask, format.mGreenShift, format.mGreenBits);
  MaskShiftAndBits(blueMask, format.mBlueShift, format.mBlueBits);
  if (bitsPerPixel == 24) {
    format.mFormatId = TPixelFormatId::kBgr24;
  } else if (bitsPerPixel == 32) {
    format.mFormatId = TPixelFormatId::kBgra32;
  } else {
    // Both 16-bit layouts share a bit count, so the width of green tells them apart. Bit counts
    // other than 24 and 32 also end here.
    format.mFormatId = format.mGreenBits == 6 ? TPixelFormatId::kRgb565 : TPixelFormatId::kRgb555;
  }
  return format;
}

TPixelFormatDescription StandardPixelFormat(TPixelFormatId id) {
  switch (id) {
    case TPixelFormatId::kRgb555: return DescribePixelFormat(16, 0x7C00, 0x03E0, 0x001F);
    case TPixelFormatId::kRgb565: return DescribePixelFormat(16, 0xF800, 0x07E0, 0x001F);
    case TPixelFormatId::kBgr24: return DescribePixelFormat(24, 0xFF0000, 0x00FF00, 0x0000FF);
    case TPixelFormatId::kBgra32: break;
  }
  // The 32-bit format leaves the switch to arrive here, as does a value outside the enum.
  return DescribePixelFormat(32, 0xFF0000, 0x00FF00, 0x0000FF);
}

void TColorPacking::Build(const TPixelFormatDescription& format) {
  mFormat = format;
  for (int v = 0; v < 256; ++v) {
    mRedTable[v] = ChannelBits(v, format.mRedShift, format.mRedBits);
    mGreenTable[v] = ChannelBits(v, format.mGreenShift, format.mGreenBits);
    mBlueTable[v] = ChannelBits(v, format.mBlueShift, format.mBlueBits);
  }
}

TColor TColorPacking::Unpack(uint32_t pixel) const {
  return TColor(UnpackChannel(pixel, mFormat.mRedMask, mFormat.mRedShift, mFormat.mRedBits),
                UnpackChannel(pixel, mFormat.mGreenMask, mFormat.mGreenShift, mFormat.mGreenBits),
                UnpackChannel(pixel, mFormat.mBlueMask, mFormat.mBlueShift, mFormat.mBlueBits));
}

}  // namespace velmora
