/*
 * Checks the cursor file reader on generated files, and the cursor object when no X display can be
 * reached. The reader tests build bytes with CursorBytes, pass them to ReadCursorImage and look at
 * the size, hot spot and pixels that come back. The last test changes the process environment and
 * then puts it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include "CursorFixtures.h"

#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/x11/CursorFile.h"
#include "gui/platform/x11/CursorImpl.h"

namespace velmora {
namespace {

using CursorFixtures::CursorBytes;
using CursorFixtures::TPicture;

TEST(CursorFileTest, ReadsEveryPictureKindWithItsTransparencyAndHotSpot) {
  struct TCase {
    const char* mName;
    TPicture mPicture;
    int mSize;
    // Pixels at (0, 5), (5, 0) and (5, 5).
    uint32_t mLeft;
    uint32_t mTop;
    uint32_t mInside;
  } const cases[] = {
      {"32-bit with alpha", TPicture::kDib32, 32, 0x00000000, 0xFFFF0000, 0xFFFF0000},
      {"32-bit with the mask only", TPicture::kDib32MaskOnly, 24, 0x00000000, 0xFFFF0000,
       0xFFFF0000},
      {"1-bit", TPicture::kDib1, 32, 0xFF000000, 0x00000000, 0xFF000000},
      {"PNG", TPicture::kPng, 16, 0x800000FF, 0x800000FF, 0x800000FF},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TCursorImage image;
    // Asserted, as is the pixel count below, because the later checks index into mPixels and would
    // read past the end of a short list.
    ASSERT_TRUE(ReadCursorImage(CursorBytes(c.mPicture, c.mSize, 3, 7), image));
    EXPECT_EQ(image.mWidth, c.mSize);
    EXPECT_EQ(image.mHeight, c.mSize);
    EXPECT_EQ(image.mHotSpotX, 3);
    EXPECT_EQ(image.mHotSpotY, 7);
    ASSERT_EQ(image.mPixels.size(), static_cast<size_t>(c.mSize * c.mSize));
    // Pixels lie row by row, so (x, y) is at y * size + x: for size 32, (0, 5) is 160 and (5, 5)
    // is 165.
    EXPECT_EQ(image.mPixels[static_cast<size_t>(5 * c.mSize)], c.mLeft);
    EXPECT_EQ(image.mPixels[5], c.mTop);
    EXPECT_EQ(image.mPixels[static_cast<size_t>(5 * c.mSize + 5)], c.mInside);
  }
}

TEST(CursorFileTest, RefusesWhatIsNoCursor) {
  // The binary cases are copies of this readable file with one thing changed, so a refusal can be
  // put down to that change.
  const std::vector<uint8_t> good = CursorBytes(TPicture::kDib32, 32, 0, 0);
  std::vector<uint8_t> icon = good;
  icon[2] = 1;  // an icon file
  // Keeps the headers but cuts the pixels short: 32 by 32 at four bytes each needs 4096 bytes.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 200);
  std::vector<uint8_t> noPictures = good;
  noPictures[4] = 0;
  std::vector<uint8_t> outside = good;
  outside[18] = 0xFF;  // the picture's offset beyond the end
  std::vector<uint8_t> eightBit = good;
  // The bitmap header follows 6 bytes of file header and a 16-byte directory entry, hence 22; its
  // bit count is 14 bytes in.
  eightBit[22 + 14] = 8;
  const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'c', 'u', 'r'};
  for (const auto& bytes : {icon, truncated, noPictures, outside, eightBit, text}) {
    TCursorImage image;
    EXPECT_FALSE(ReadCursorImage(bytes, image));
    EXPECT_TRUE(image.mPixels.empty());
  }
}

TEST(CursorFileTest, HotSpotsOutsideThePictureStayOnIt) {
  TCursorImage image;
  ASSERT_TRUE(ReadCursorImage(CursorBytes(TPicture::kDib1, 32, 40, 90), image));
  // Both 40 and 90 are beyond a 32-pixel picture and come back as its last index, 31.
  EXPECT_EQ(image.mHotSpotX, 31);
  EXPECT_EQ(image.mHotSpotY, 31);
}

TEST(CursorImplTest, AnInstanceWithoutADisplayStartsAndKeepsItsIds) {
  const char* display = std::getenv("DISPLAY");
  // Copied, because unsetenv may invalidate the pointer getenv returned.
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  {
    TTestPluginInstance instance;
    TCursorImpl::CreateInstance();
    TCursor* cursor = TCursor::Instance();
    ASSERT_NE(cursor, nullptr);
    cursor->SetCursor(12);
    EXPECT_EQ(cursor->CurrentCursor(), 12);
    EXPECT_EQ(cursor->MousePosition(), (TPoint{0, 0}));
    EXPECT_FALSE(cursor->IsLeftButtonDown());
    TCursorImpl::DestroyInstance();
    EXPECT_EQ(TCursor::Instance(), nullptr);
  }
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace velmora
