/*
 * Exercises the pixel copiers of the four formats: opaque and translucent fills, scaled, keyed and
 * plain copies, and single packed pixels. Each case draws through the copier of a locked memory
 * surface, then checks the raw bytes or the packed values read back. New surfaces start zeroed,
 * which is what lets the tests tell untouched pixels from written ones.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gui/platform/surface/PixelCopy.h"
#include "gui/platform/surface/SurfaceTestSupport.h"

namespace velmora {

namespace {

// The reference of the 24- and 32-bit translucent fill: every byte scaled
// by 1 - a with rounding, then the premultiplied colour added, saturated.
uint8_t ExpectedBlendByte(int d, int colorByte, int a) {
  // Divides by 255 with shifts alone. For d = 255 and a = 63, t = 48960 and t >> 8 = 191, so the
  // result is 49152 >> 8 = 192, where a bare t >> 8 would lose one step.
  const int t = d * (255 - a);
  const int scaled = (t + (t >> 8) + 1) >> 8;
  // The colour's share is only shifted by 8, so it falls a little short: 63 * 255 >> 8 = 62. White
  // over white at a = 63 therefore ends at 192 + 62 = 254.
  return static_cast<uint8_t>(std::min(scaled + ((a * colorByte) >> 8), 255));
}

}  // namespace

TEST(PixelCopyTest, OpaqueFillsStoreThePackedValue) {
  auto surface = MakeLockedSurface(3, 2, TPixelFormatId::kBgra32);
  surface->PixelCopy()->FillRect({1, 1, 2, 1}, 0x123456);
  // Skips one row and one 4-byte pixel to the fill's first pixel. The bytes lie blue first, and
  // the fourth becomes 0xFF although the packed value has 0 there.
  const uint8_t* p = surface->Buffer() + surface->BufferPitch() + 4;
  EXPECT_EQ(std::vector<uint8_t>(p, p + 8),
            (std::vector<uint8_t>{0x56, 0x34, 0x12, 0xFF, 0x56, 0x34, 0x12, 0xFF}));
  EXPECT_EQ(surface->Buffer()[0], 0);

  auto bytes = MakeLockedSurface(2, 1, TPixelFormatId::kBgr24);
  // Three bytes are stored per pixel, so the top byte 0xFF of the value is dropped.
  bytes->PixelCopy()->FillRect({0, 0, 2, 1}, 0xFFAABBCC);
  EXPECT_EQ(std::vector<uint8_t>(bytes->Buffer(), bytes->Buffer() + 6),
            (std::vector<uint8_t>{0xCC, 0xBB, 0xAA, 0xCC, 0xBB, 0xAA}));
}

TEST(PixelCopyTest, SixteenBitTranslucentFillsUseTheirOwnFormulas) {
  auto rgb565 = MakeLockedSurface(2, 1, TPixelFormatId::kRgb565);
  rgb565->PixelCopy()->BlendFillRect({0, 0, 2, 1}, 0xFFFF, 0.5f);
  // White at half opacity over black: 0x7BEF holds 15, 31 and 15, half of the full 31, 63 and 31
  // rounded down.
  EXPECT_EQ(rgb565->PackedPixel({0, 0}), 0x7BEFu);
  EXPECT_EQ(rgb565->PackedPixel({1, 0}), 0x7BEFu);

  auto rgb555 = MakeLockedSurface(1, 1, TPixelFormatId::kRgb555);
  // White with the unused bit 15 set as well; the blend has to clear that bit.
  rgb555->PixelCopy()->SetPackedPixel({0, 0}, 0xFFFF);
  rgb555->PixelCopy()->BlendFillRect({0, 0, 1, 1}, 0x7FFF, 0.5f);
  const uint32_t v = rgb555->PackedPixel({0, 0});
  EXPECT_EQ(v & 0x8000u, 0u);
  // a = 127: (248 * 128 + 248 * 127) >> 8 = 247, stored as 240 >> 3 = 30.
  EXPECT_EQ(v, (30u << 10) | (30u << 5) | 30u);
}

TEST(PixelCopyTest, ByteTranslucentFillsMatchTheTwoPassFormulaForEveryByte) {
  for (const TPixelFormatId format : {TPixelFormatId::kBgr24, TPixelFormatId::kBgra32}) {
    const int bytesPerPixel = format == TPixelFormatId::kBgr24 ? 3 : 4;
    auto surface = MakeLockedSurface(256, 1, format);
    // Pixel x has each of its bytes set to x, so one row of 256 pixels offers every possible
    // destination byte.
    for (int x = 0; x < 256; ++x)
      std::memset(surface->Buffer() + x * bytesPerPixel, x, bytesPerPixel);
    for (const float opacity : {0.25f, 0.5f, 0.9f}) {
      // A fresh copy for each opacity, so that no blend starts from the result of the one before.
      auto work = MakeLockedSurface(256, 1, format);
      std::memcpy(work->Buffer(), surface->Buffer(), surface->BufferBytes());
      const uint32_t color = 0x20C0FF;
      work->PixelCopy()->BlendFillRect({0, 0, 256, 1}, color, opacity);
      // The opacity is cut to a byte as the copier must do it: 0.25 gives 63, 0.5 gives 127 and
      // 0.9 gives 229.
      const int a = static_cast<int>(opacity * 255.0f);
      for (int x = 0; x < 256; ++x) {
        const uint8_t* p = work->Buffer() + x * bytesPerPixel;
        ASSERT_EQ(p[0], ExpectedBlendByte(x, 0xFF, a)) << x;
        ASSERT_EQ(p[1], ExpectedBlendByte(x, 0xC0, a)) << x;
        ASSERT_EQ(p[2], ExpectedBlendByte(x, 0x20, a)) << x;
        // The fourth byte is not blended: it ends at 255 whatever x it started from.
        if (bytesPerPixel == 4) {
          ASSERT_EQ(p[3], 255) << x;
        }
      }
    }
  }
}

TEST(PixelCopyTest, ScaledCopiesPickTheirSourceColumnsAndRows) {
  // 16 and 32 bits round the stepped position; 24 bits steps in 16.16.
  struct TCase {
    TPixelFormatId mFormat;
    TSurfaceSize mSource;
    TSurfaceSize mDest;
    std::vector<int> mPicks;  // source column (or row) of each destination one
    bool mRows;
  };
  // From 2 to 5 columns the step is 0.4: 0, 0.4, 0.8, 1.2, 1.6 round to 0, 0, 1, 1, 2, and the
  // last is held at column 1. From 3 to 4 in 24 bits the step is 0.75: 0, 0.75, 1.5, 2.25 are cut
  // to 0, 0, 1, 2, where rounding would give 1 for the second.
  const TCase cases[] = {
      {TPixelFormatId::kRgb565, {2, 1}, {5, 1}, {0, 0, 1, 1, 1}, false},
      {TPixelFormatId::kBgra32, {2, 1}, {5, 1}, {0, 0, 1, 1, 1}, false},
      {TPixelFormatId::kBgr24, {1, 2}, {1, 4}, {0, 0, 1, 1}, true},
      {TPixelFormatId::kBgr24, {3, 1}, {4, 1}, {0, 0, 1, 2}, false},
  };
  for (const TCase& c : cases) {
    auto source = MakeLockedSurface(c.mSource.mWidth, c.mSource.mHeight, c.mFormat);
    const int count = c.mRows ? c.mSource.mHeight : c.mSource.mWidth;
    for (int i = 0; i < count; ++i) {
      // Gives 0x107, 0x207, 0x307: distinct, never the zero of a cleared destination, and small
      // enough for 16 bits.
      source->PixelCopy()->SetPackedPixel(c.mRows ? TPoint{0, i} : TPoint{i, 0},
                                          0x100u * (i + 1) + 7);
    }
    auto dest = MakeLockedSurface(c.mDest.mWidth, c.mDest.mHeight, c.mFormat);
    dest->PixelCopy()->ScaledCopy({0, 0, c.mDest.mWidth, c.mDest.mHeight}, *source,
                                  {0, 0, c.mSource.mWidth, c.mSource.mHeight});
    for (size_t i = 0; i < c.mPicks.size(); ++i) {
      const int k = static_cast<int>(i);
      EXPECT_EQ(dest->PackedPixel(c.mRows ? TPoint{0, k} : TPoint{k, 0}),
                0x100u * (c.mPicks[i] + 1) + 7)
          << static_cast<int>(c.mFormat) << " at " << i;
    }
  }
}

TEST(PixelCopyTest, KeyedCopiesSkipTheSourceKey) {
  const TColor key(255, 0, 255);
  for (const TPixelFormatId format : kAllPixelFormats) {
    auto source = MakeLockedSurface(2, 1, format);
    // The key is set on the source; the destination has none, so the copy must take it from there.
    source->SetColorKey(key);
    uint32_t keyed = source->PackColor(key);
    // The 32-bit copier ignores the fourth byte.
    if (format == TPixelFormatId::kBgra32) keyed |= 0x7F000000u;
    source->PixelCopy()->SetPackedPixel({0, 0}, keyed);
    source->PixelCopy()->SetPackedPixel({1, 0}, source->PackColor({0, 255, 0}));
    auto dest = MakeLockedSurface(2, 1, format);
    dest->Fill({0, 0, 255});
    // Read back rather than packed from the colour, as a fill may store a fourth byte that packing
    // leaves at 0.
    const uint32_t blue = dest->PackedPixel({0, 0});
    dest->PixelCopy()->KeyedCopy({0, 0}, *source, {0, 0, 2, 1});
    EXPECT_EQ(dest->PackedPixel({0, 0}), blue) << static_cast<int>(format);
    EXPECT_EQ(dest->PackedPixel({1, 0}), source->PackedPixel({1, 0}));
  }
}

TEST(PixelCopyTest, CopiesMoveRowsBetweenPitches) {
  for (const TPixelFormatId format : kAllPixelFormats) {
    // Four pixels need at most 16 bytes, so a pitch of 40 leaves padding after each row. The
    // destination's pitch of 64 differs, so a copy that used one pitch for both would go wrong
    // from the second row on.
    auto source = MakeLockedSurface(4, 3, format, 40);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x)
        source->PixelCopy()->SetPackedPixel({x, y}, 0x0101u * (y * 4 + x + 1));
    }
    auto dest = MakeLockedSurface(5, 4, format, 64);
    dest->PixelCopy()->Copy({2, 1}, *source, {1, 1, 3, 2});
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(dest->PackedPixel({2 + x, 1 + y}), source->PackedPixel({1 + x, 1 + y}));
      }
    }
    // Left of the copied block and just below it, the cleared zeros must survive.
    EXPECT_EQ(dest->PackedPixel({1, 1}), 0u);
    EXPECT_EQ(dest->PackedPixel({2, 3}), 0u);
  }
}

TEST(PixelCopyTest, TheLastByteTriplePixelReadsOnlyItsBytes) {
  // The buffer ends right after the last pixel; the sanitizer build
  // catches any read past it.
  auto surface = MakeLockedSurface(3, 2, TPixelFormatId::kBgr24);
  ASSERT_EQ(surface->BufferBytes(), 18u);
  surface->PixelCopy()->SetPackedPixel({2, 1}, 0xABCDEF);
  EXPECT_EQ(surface->PackedPixel({2, 1}), 0xABCDEFu);
  // Byte 17 is row 1 * 9 + column 2 * 3 + 2, the red byte and the last of the buffer.
  EXPECT_EQ(surface->Buffer()[17], 0xAB);
}

TEST(PixelCopyTest, CopierFollowsTheBitCount) {
  uint8_t buffer[64] = {};
  TPixelFormatDescription format = StandardPixelFormat(TPixelFormatId::kRgb565);
  // The masks still describe 16 bits, but the count of 8 decides: such a format gets the copier
  // with two bytes per pixel.
  format.mBitsPerPixel = 8;
  TPtr<TPixelCopy> copier = CreatePixelCopy(format, buffer, 20);
  // That copier counts its pitch in pixels: 20 bytes are 10 of them. Pixel (1, 1) then starts at
  // byte 20 + 2 = 22, low byte first.
  EXPECT_EQ(copier->Pitch(), 10);
  copier->SetPackedPixel({1, 1}, 0x1234);
  EXPECT_EQ(buffer[22], 0x34);
  EXPECT_EQ(buffer[23], 0x12);
  // With 24 bits the pitch stays in bytes, as a row need not hold a whole number of 3-byte pixels;
  // with 32 bits it is 20 / 4 = 5.
  EXPECT_EQ(CreatePixelCopy(StandardPixelFormat(TPixelFormatId::kBgr24), buffer, 20)->Pitch(), 20);
  EXPECT_EQ(CreatePixelCopy(StandardPixelFormat(TPixelFormatId::kBgra32), buffer, 20)->Pitch(), 5);
}

}  // namespace velmora
