/*
 * Checks how a pixel format is derived from its bit count and channel masks, and how colours are
 * packed and unpacked with the result. Both tests run tables of cases worked out by hand.
 */
#include <gtest/gtest.h>

#include "gui/platform/surface/PixelFormat.h"

namespace velmora {

namespace {

// One set of masks with the description expected from it; the arrays hold red, green and blue in
// that order.
struct TFormatCase {
  int mBits;
  uint32_t mRed, mGreen, mBlue;
  int mShifts[3];
  int mChannelBits[3];
  uint32_t mAlphaMask;
  TPixelFormatId mId;
};

}  // namespace

TEST(PixelFormatTest, DescriptionsFollowTheMasks) {
  const TFormatCase cases[] = {
      {16, 0x7C00, 0x03E0, 0x001F, {10, 5, 0}, {5, 5, 5}, 0, TPixelFormatId::kRgb555},
      {16, 0xF800, 0x07E0, 0x001F, {11, 5, 0}, {5, 6, 5}, 0, TPixelFormatId::kRgb565},
      {24, 0xFF0000, 0xFF00, 0xFF, {16, 8, 0}, {8, 8, 8}, 0, TPixelFormatId::kBgr24},
      {32, 0xFF0000, 0xFF00, 0xFF, {16, 8, 0}, {8, 8, 8}, 0xFF000000u, TPixelFormatId::kBgra32},
  };
  for (const TFormatCase& c : cases) {
    SCOPED_TRACE(c.mBits);
    // A shift is the position of a mask's lowest set bit and the bits are its length: 0x07E0 gives
    // 5 and 6. The two 16-bit cases differ only in their masks, so the count alone cannot choose
    // the format.
    const TPixelFormatDescription d = DescribePixelFormat(c.mBits, c.mRed, c.mGreen, c.mBlue);
    EXPECT_EQ(d.mBitsPerPixel, c.mBits);
    EXPECT_EQ(d.mRedShift, c.mShifts[0]);
    EXPECT_EQ(d.mGreenShift, c.mShifts[1]);
    EXPECT_EQ(d.mBlueShift, c.mShifts[2]);
    EXPECT_EQ(d.mRedBits, c.mChannelBits[0]);
    EXPECT_EQ(d.mGreenBits, c.mChannelBits[1]);
    EXPECT_EQ(d.mBlueBits, c.mChannelBits[2]);
    EXPECT_EQ(d.mAlphaMask, c.mAlphaMask);
    EXPECT_EQ(d.mFormatId, c.mId);
  }
  // A description nobody derived still carries the id kBgra32, so a bit count of 0 is what tells
  // it apart.
  const TPixelFormatDescription underived;
  EXPECT_EQ(underived.mBitsPerPixel, 0);
  EXPECT_EQ(underived.mRedMask | underived.mGreenMask | underived.mBlueMask | underived.mAlphaMask,
            0u);
  EXPECT_EQ(underived.mRedShift + underived.mRedBits + underived.mGreenBits + underived.mBlueBits,
            0);
  EXPECT_EQ(underived.mFormatId, TPixelFormatId::kBgra32);
}

TEST(PixelFormatTest, PackingKeepsTheTopBitsOfEachChannel) {
  struct TCase {
    TPixelFormatId mFormat;
    TColor mColor;
    uint32_t mPacked;
    TColor mUnpacked;
  };
  const TCase cases[] = {
      {TPixelFormatId::kRgb565, {8, 4, 8}, 0x0821, {8, 4, 8}},
      {TPixelFormatId::kRgb565, {255, 255, 255}, 0xFFFF, {248, 252, 248}},
      {TPixelFormatId::kRgb555, {255, 0, 0}, 0x7C00, {248, 0, 0}},
      {TPixelFormatId::kRgb555, {7, 200, 9}, (25u << 5) | 1u, {0, 200, 8}},
      {TPixelFormatId::kBgr24, {1, 2, 3}, 0x010203, {1, 2, 3}},
      {TPixelFormatId::kBgra32, {0x12, 0x34, 0x56}, 0x123456, {0x12, 0x34, 0x56}},
  };
  for (const TCase& c : cases) {
    const TColorPacking packing(StandardPixelFormat(c.mFormat));
    SCOPED_TRACE(static_cast<int>(c.mFormat));
    EXPECT_EQ(packing.Pack(c.mColor), c.mPacked);
    // Dropped low bits come back as zeros: in kRgb555, 7, 200 and 9 are stored as 0, 25 and 1 and
    // return as 0, 200 and 8.
    EXPECT_EQ(packing.Unpack(c.mPacked), c.mUnpacked);
  }
}

}  // namespace velmora
