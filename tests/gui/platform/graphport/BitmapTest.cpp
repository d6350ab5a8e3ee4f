/*
 * Checks when bitmaps read their files and what they draw, with small pictures made by ImageMagick
 * and a port that counts reads. A bitmap is constructed from a path, loads on first use, and loses
 * its surface on a restore, after which the next use reads the file again. The colour key tests
 * draw over a coloured surface or inspect the loaded surface, also after stretching.
 */
#include <gtest/gtest.h>

#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/graphport/GraphPortTestSupport.h"
#include "gui/platform/image/ImageTestTools.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using GraphPortTest::TGraphPortFixture;

class BitmapTest : public TGraphPortFixture {
 protected:
  // The base must run first, since it creates the folder and the port. A skip in SetUp keeps the
  // test body from running.
  void SetUp() override {
    TGraphPortFixture::SetUp();
    if (!ImageTest::HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  // A 4 x 2 picture: red on the left half, the key colour (0, 255, 0) on
  // the right.
  std::string KeyedPicture(const std::string& name) {
    const std::string path = mFolder + name;
    // The whole picture starts in the key colour, then red is painted over it. The rectangle's
    // corners are inclusive, so 0,0 to 1,1 covers two columns and both rows. The prefix before the
    // path sets the format, whatever the extension's letter case.
    EXPECT_EQ(ImageTest::Convert({"-size", "4x2", "xc:rgb(0,255,0)", "-fill", "rgb(255,0,0)",
                                  "-draw", "rectangle 0,0 1,1", "BMP3:" + path}),
              0);
    return path;
  }
};

TEST_F(BitmapTest, AMissingRelativePathIsReportedOnceThenFailsOnLoad) {
  // The path contains the test's name, so that no other test has used up its one report.
  const std::string name =
      "Missing/" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
      ".png";
  const std::string first =
      VelmoraTest::ThrownText([&] { TBitmap bitmap(ImageTest::ToPath(name)); });
  EXPECT_NE(first.find("Failed to load the resource file: '"), std::string::npos);
  EXPECT_NE(first.find(name + "'.\n\nPlease reinstall the application"), std::string::npos);

  // The same path again: now the constructor passes and the failure shows only on Load.
  TPtr<TBitmap> second(new TBitmap(ImageTest::ToPath(name)));
  EXPECT_NE(VelmoraTest::ThrownText([&] { second->Load(); }), "");
  EXPECT_FALSE(second->IsLoaded());
}

TEST_F(BitmapTest, UpperCaseBmpDrawsWithItsColourKey) {
  const std::string path = KeyedPicture("KEYED.BMP");
  TPtr<TBitmap> bitmap(new TBitmap(ImageTest::ToPath(path)));
  bitmap->SetColorKey(true, TColor{0, 255, 0});
  const TPtr<TSurface> target = Port().CreateLockedOffscreenSurface(TSurfaceSize{4, 2}, {});
  // This colour occurs nowhere in the picture, so a pixel that keeps it was skipped by the
  // drawing.
  target->Fill(TColor{0, 0, 200});
  bitmap->DrawWhole(target.Get(), TPoint{0, 0}, 1.0f);
  // Without a mask, only the colour key can have left the right half undrawn.
  EXPECT_EQ(bitmap->LoadedSurface()->AlphaMask(), nullptr);
  EXPECT_EQ(target->Pixel(TPoint{0, 0}), (TColor{255, 0, 0}));
  EXPECT_EQ(target->Pixel(TPoint{3, 1}), (TColor{0, 0, 200}));
}

TEST_F(BitmapTest, ARestoreDropsTheSurfaceAndTheNextUseLoadsAgain) {
  const std::string path = KeyedPicture("restored.bmp");
  TPtr<TBitmap> bitmap(new TBitmap(ImageTest::ToPath(path)));
  EXPECT_EQ(bitmap->Size(), (TSurfaceSize{4, 2}));
  // Two steps are taken: the port's restore and the one for all surfaces.
  Port().RestoreSurfaces();
  TSurfaceImpl::RestoreAll();
  EXPECT_FALSE(bitmap->IsLoaded());
  EXPECT_EQ(bitmap->Size(), (TSurfaceSize{4, 2}));
  // One read for each Size call. A picture of 8 pixels is small enough for the port's cache, so
  // the second read shows that the cached copy was dropped too.
  EXPECT_EQ(Port().mReads[path], 2);

  // Drawing an unloaded bitmap loads it.
  Port().RestoreSurfaces();
  TSurfaceImpl::RestoreAll();
  // Created after the restore, so that the restore does not touch it.
  const TPtr<TSurface> target = Port().CreateLockedOffscreenSurface(TSurfaceSize{4, 2}, {});
  bitmap->Draw(target.Get(), TPoint{0, 0}, TRect{0, 0, 4, 2}, 1.0f);
  EXPECT_EQ(target->Pixel(TPoint{1, 1}), (TColor{255, 0, 0}));
}

TEST_F(BitmapTest, AStretchedBitmapKeepsItsColourKey) {
  const std::string path = KeyedPicture("stretched.bmp");
  TPtr<TStretchableBitmap> bitmap(
      new TStretchableBitmap(ImageTest::ToPath(path), TSurfaceSize{8, 4}));
  bitmap->SetColorKey(true, TColor{0, 255, 0});
  // The source size stays that of the file, while the loaded surface has the requested size.
  EXPECT_EQ(bitmap->SourceSize(), (TSurfaceSize{4, 2}));
  EXPECT_EQ(bitmap->LoadedSurface()->Size(), (TSurfaceSize{8, 4}));
  EXPECT_TRUE(bitmap->LoadedSurface()->HasColorKey());
  EXPECT_EQ(bitmap->LoadedSurface()->ColorKey(), (TColor{0, 255, 0}));

  // Already of the requested size: kept, and the source size is that size.
  TPtr<TStretchableBitmap> same(
      new TStretchableBitmap(ImageTest::ToPath(path), TSurfaceSize{4, 2}));
  EXPECT_EQ(same->SourceSize(), (TSurfaceSize{4, 2}));
}

TEST_F(BitmapTest, ACustomBitmapIsBlack) {
  TPtr<TCustomBitmap> bitmap(new TCustomBitmap(TSurfaceSize{3, 2}));
  EXPECT_EQ(bitmap->Size(), (TSurfaceSize{3, 2}));
  // The last pixel of a 3 x 2 surface.
  EXPECT_EQ(bitmap->Surface()->Pixel(TPoint{2, 1}), (TColor{0, 0, 0}));
}

}  // namespace

}  // namespace velmora
