/*
 * Saves memory surfaces to image files and decodes the files again to compare format, size,
 * colours and opacities with the surface. Further tests check that saving leaves the lock as it
 * found it, accepts paths beyond ASCII and reports failures by an exception. MakePicture supplies
 * the same smooth picture in the wanted pixel format, and the files go to the fixture's mFolder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/system/SharedLibraries.h"
#include "gui/platform/image/FreeImageLibrary.h"
#include "gui/platform/image/ImageTestTools.h"
#include "gui/platform/surface/SurfaceTestSupport.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 10;

// A smooth picture, so that JPEG stays close, with an alpha mask when asked.
TPtr<TMemorySurface> MakePicture(TPixelFormatId format, bool withMask) {
  auto s = MakeLockedSurface(kWidth, kHeight, format);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) s->SetPixel({x, y}, {x * 12, 200 - y * 10, 90}, 1.0f);
  }
  if (withMask) {
    s->CreateAlphaMask(1.0f);
    for (int y = 0; y < kHeight; ++y) {
      // The largest sum is 15 + 9 = 24, so opacities run from 0 to 0.8 and none has to be capped.
      for (int x = 0; x < kWidth; ++x) s->AlphaMask()->SetAlpha({x, y}, (x + y) / 30.0f);
    }
  }
  return s;
}

}  // namespace

class SurfaceFilesTest : public ImageTest::TFixture {
 protected:
  SurfaceFilesTest() : TFixture("save-") {}
};

TEST_F(SurfaceFilesTest, SavesEveryFormatAndReadsBack) {
  struct TCase {
    int mFormat;
    const char* mName;  // as ImageMagick names it
    // Lossless files must give back each colour and opacity exactly; the others are held to a
    // tolerance, and their opacities are not compared.
    bool mLossless;
  };
  // JPEG has no alpha: a masked surface saves its colours there.
  const TCase cases[] = {
      {0, "BMP", true},  {1, "TIFF", true},  {2, "PNG", true},
      {3, "PNG", false}, {4, "JPEG", false}, {7, "BMP", true},
  };
  // Smaller than the 16 x 10 picture and off its corner, so that a save ignoring the offset or the
  // size would show.
  const TRect rect{2, 1, 12, 8};
  for (const TPixelFormatId pixels : {TPixelFormatId::kBgra32, TPixelFormatId::kRgb565}) {
    for (const bool withMask : {false, true}) {
      auto s = MakePicture(pixels, withMask);
      for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mFormat << (withMask ? " masked" : "") << " in "
                                        << static_cast<int>(pixels));
        // Format, mask and pixel format go into the name, so the cases do not overwrite one
        // another. The ending is the same for all of them: the type has to come from the argument.
        const std::string path = mFolder + std::to_string(c.mFormat) + (withMask ? "m" : "") +
                                 std::to_string(static_cast<int>(pixels)) + ".img";
        s->SaveRectToFile(ImageTest::ToPath(path), rect, static_cast<TImageFileFormat>(c.mFormat));
        const ImageTest::TDecoded image = ImageTest::Decode(path);
        // ImageMagick calls a BMP with a plain info header "BMP3".
        ASSERT_EQ(image.mFormat.rfind(c.mName, 0), 0u) << image.mFormat;
        ASSERT_EQ(image.mWidth, rect.mWidth);
        ASSERT_EQ(image.mHeight, rect.mHeight);
        // Byte 28 of a BMP holds the low part of its bits per pixel: 32 with opacities, 24
        // without.
        const std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(path);
        if (std::string(c.mName) == "BMP") {
          EXPECT_EQ(bytes.at(28), withMask ? 32 : 24);
        }
        if (c.mFormat == 2) {
          // PNG colour type 6 is true colour with alpha and 2 without; type 3, expected below, is
          // a palette.
          EXPECT_EQ(ImageTest::ReadPngChunks(path).mColorType, withMask ? 6 : 2);
        }
        if (c.mFormat == 3) {
          EXPECT_EQ(ImageTest::ReadPngChunks(path).mColorType, 3);
        }
        int worst = 0;
        for (int y = 0; y < rect.mHeight; ++y) {
          for (int x = 0; x < rect.mWidth; ++x) {
            const TPoint at{rect.mX + x, rect.mY + y};
            // Read back from the surface and not from the formula in MakePicture, so a 16-bit
            // picture is compared with the colours it really stores.
            const TColor want = s->Pixel(at);
            const uint8_t* got = &image.mRgba[(y * rect.mWidth + x) * 4];
            worst = std::max({worst, std::abs(got[0] - want.mRed), std::abs(got[1] - want.mGreen),
                              std::abs(got[2] - want.mBlue)});
            if (c.mLossless) {
              // The opacity is truncated to a byte: 0.5 gives 127.
              const int alpha =
                  withMask ? static_cast<int>(s->AlphaMask()->AlphaAt(at) * 255.0f) : 255;
              EXPECT_EQ(got[3], alpha) << x << "," << y;
            }
          }
        }
        // A palette learnt from 96 pixels is coarse.
        EXPECT_LE(worst, c.mLossless ? 0 : (c.mFormat == 3 ? 48 : 16));
      }
    }
  }
}

TEST_F(SurfaceFilesTest, LocksOnlyWhenUnlocked) {
  auto s = MakePicture(TPixelFormatId::kBgr24, false);
  // MakePicture hands the surface over locked, so the first save finds a lock it must neither
  // repeat nor release.
  const int locks = s->LockCount();
  s->SaveToFile(ImageTest::ToPath(mFolder + "locked.png"), TImageFileFormat::kPng);
  EXPECT_TRUE(s->IsLocked());
  EXPECT_EQ(s->LockCount(), locks);

  s->Unlock();
  s->SaveToFile(ImageTest::ToPath(mFolder + "unlocked.png"), TImageFileFormat::kPng);
  EXPECT_FALSE(s->IsLocked());
  // The count tells how many locks were taken so far and does not fall on Unlock: the save took
  // one lock and gave it back.
  EXPECT_EQ(s->LockCount(), locks + 1);
  EXPECT_EQ(VelmoraTest::ReadFileBytes(mFolder + "locked.png"),
            VelmoraTest::ReadFileBytes(mFolder + "unlocked.png"));
}

TEST_F(SurfaceFilesTest, WritesUtf8PathsAndReportsFailures) {
  auto s = MakePicture(TPixelFormatId::kBgra32, false);
  // The umlauts and the euro sign are spelt as UTF-8 bytes, so the name does not depend on the
  // encoding of the source.
  const std::string named = mFolder + "Bild-\xC3\xA4\xC3\xB6-\xE2\x82\xAC.bmp";
  s->SaveToFile(ImageTest::ToPath(named), TImageFileFormat::kBmp);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(named)));

  // The surface is unlocked first, so a lock left behind by the failing save would show.
  s->Unlock();
  EXPECT_EQ(VelmoraTest::ThrownText([&] {
              s->SaveToFile(ImageTest::ToPath(mFolder + "no-such-folder/x.png"),
                            TImageFileFormat::kPng);
            }),
            "Failed to save a bitmap.");
  EXPECT_FALSE(s->IsLocked());

  // Without FreeImage nothing is written and the surface stays as it was.
  {
    const TScopedLibraryRefusal refusal(kFreeImageLibrary);
    EXPECT_EQ(VelmoraTest::ThrownText([&] {
                s->SaveToFile(ImageTest::ToPath(mFolder + "refused.png"), TImageFileFormat::kPng);
              }),
              "This image file needs libfreeimage.so.3, which could not be loaded: libfreeimage.so.3: "
              "cannot open shared object file");
  }
  EXPECT_FALSE(std::filesystem::exists(mFolder + "refused.png"));
  EXPECT_FALSE(s->IsLocked());
}

}  // namespace velmora
